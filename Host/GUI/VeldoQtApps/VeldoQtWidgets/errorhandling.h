// Error reports for the user: each writes one line to the Qt message log (and so to the
// log file) and posts the message to the asynchronous error queue, which shows it on the
// GUI thread. Safe on any thread; none of them throws.
//
// The caption reaches only the log line; the source also names the error's row in the
// viewer's Message Log. The parent widget is the one the message box is to be parented to;
// the exception reports never pass theirs on.
#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace GenICam {
class GenericException;
}

// Log line "Warning: <source>: <caption> : <message>"; posts a warning.
void showWarningMessage(const QString& caption, const QString& source, const QString& message,
                        const QString& details, QWidget* parent = nullptr) noexcept;
void showWarningMessage(const QString& caption, const QString& source, const QString& message,
                        QWidget* parent = nullptr) noexcept;

// Log line "Critical message: <source> : <caption> : <message> : <details>"; posts a
// critical error.
void showCriticalMessage(const QString& caption, const QString& source, const QString& message,
                         const QString& details, QWidget* parent = nullptr) noexcept;
void showCriticalMessage(const QString& caption, const QString& source, const QString& message,
                         QWidget* parent = nullptr) noexcept;

// Log line "Error message: <source> : <caption> : <message> : <details>"; posts an error:
// an operation that failed, as a refused or failed camera access, where a critical error
// is one the program cannot go on from.
void showErrorMessage(const QString& caption, const QString& source, const QString& message,
                      const QString& details, QWidget* parent = nullptr) noexcept;

// A caught exception as a critical error with the caption "Error". Without a message the
// exception's text is the message; with one, the exception's text becomes the details.
// A GenICam exception's text is its description, without source file and line.
void showGenICamExceptionMessage(const QString& source, const GenICam::GenericException& exception) noexcept;
void showGenICamExceptionMessage(const QString& source, const GenICam::GenericException& exception,
                                 const QString& message, QWidget* parent = nullptr) noexcept;
void showStdExceptionMessage(const QString& source, const std::exception& exception) noexcept;
void showStdExceptionMessage(const QString& source, const std::exception& exception, const QString& message,
                             QWidget* parent = nullptr) noexcept;

// An exception of no known type: a critical error with the caption "Unexpected exception
// occurred" and no details.
void showUnexpectedExceptionMessage(const QString& source, const QString& message, QWidget* parent = nullptr) noexcept;
