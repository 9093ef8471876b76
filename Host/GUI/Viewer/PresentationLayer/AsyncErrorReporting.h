// Reports that only post to the asynchronous error queue (nothing goes to the Qt message
// log). Any thread; none of them throws.
//
// The source (the caller's log source name, such as "Camera") says where a report comes
// from: the Message Log's row of the error names it. The function (the name of the reporting
// operation, such as "configureInitially") only tells the call apart; neither reaches the
// message box.
#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace GenICam {
class GenericException;
}

void showWarningMessageAsync(const QString& source, const QString& function, const QString& message,
                             const QString& details = QString(), QWidget* parent = nullptr) noexcept;
void showErrorMessageAsync(const QString& source, const QString& function, const QString& message,
                           const QString& details = QString(), QWidget* parent = nullptr) noexcept;
void showCriticalMessageAsync(const QString& source, const QString& function, const QString& message,
                              const QString& details = QString(), QWidget* parent = nullptr) noexcept;
void showCriticalTextAsync(const QString& source, const QString& message) noexcept;

// A caught exception, critical or as an error. With a message the exception's text is the
// details; without one it is the message. A standard exception's text is `what()`, a
// GenICam exception's its description (without source file and line); both as Latin-1.
void showExceptionMessageAsync(const QString& source, const std::exception& exception, const QString& function,
                               const QString& message, bool critical) noexcept;
void showGenICamExceptionMessageAsync(const QString& source, const GenICam::GenericException& exception,
                                      const QString& function, const QString& message, bool critical) noexcept;
