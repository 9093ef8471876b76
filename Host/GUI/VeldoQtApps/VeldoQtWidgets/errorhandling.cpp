/*
 * Reports warnings, critical messages, errors and caught exceptions in two ways: as a log line in
 * Qt's "default" category and as an asynchronous message to the user. Each exception entry point
 * turns the exception into text and ends in showCriticalMessage. Every entry point is noexcept and
 * swallows anything thrown while reporting, so it can be called from inside a catch block.
 */
#include "errorhandling.h"

#include "AsyncErrorReporting.h"

#include <GenICam/GCException.h>

#include <QMessageLogger>
#include <QObject>

namespace {

// The log lines carry their texts as Latin-1: characters outside it become '?'.
QString asLatin1(const QString& text)
{
    return QString::fromLatin1(text.toLatin1());
}

// Texts from outside (file names, camera texts) are an argument of the logger, never its
// format.
void writeLogLine(QtMsgType type, const char* function, const QString& line)
{
    // __FILE__ and __LINE__ name this file for every line; `function` carries the kind of report.
    QMessageLogger logger(__FILE__, __LINE__, function, "default");
    if (type == QtWarningMsg) {
        // qUtf8Printable encodes the Latin-1-filtered text as UTF-8 for the logger.
        logger.warning("%s", qUtf8Printable(line));
    } else {
        logger.critical("%s", qUtf8Printable(line));
    }
}

QString errorCaption()
{
    return QObject::tr("Error");
}

QString textOf(const GenICam::GenericException& exception)
{
    // The description is read as Latin-1, so every byte value maps to some character.
    return QString::fromLatin1(exception.GetDescription());
}

QString textOf(const std::exception& exception)
{
    return QString::fromLatin1(exception.what());
}

}  // namespace

void showWarningMessage(const QString& caption, const QString& source, const QString& message,
                        const QString& details, QWidget* parent) noexcept
{
    try {
        // The warning log line holds the source, caption and message; the details go only to the
        // user.
        writeLogLine(QtWarningMsg, "showWarningMessage",
                     QStringLiteral("Warning: ") + asLatin1(source) + QStringLiteral(": ") + asLatin1(caption) +
                         QStringLiteral(" : ") + asLatin1(message));
        showWarningMessageAsync(source, QString(), message, details, parent);
    } catch (...) {
        // Out of memory while reporting: nothing left to tell the user with.
    }
}

void showWarningMessage(const QString& caption, const QString& source, const QString& message,
                        QWidget* parent) noexcept
{
    // Forwards with empty details.
    showWarningMessage(caption, source, message, QString(), parent);
}

void showCriticalMessage(const QString& caption, const QString& source, const QString& message,
                         const QString& details, QWidget* parent) noexcept
{
    try {
        // Unlike the warning, the critical log line also holds the details, with " : " between all
        // four texts.
        writeLogLine(QtCriticalMsg, "showCriticalMessage",
                     QStringLiteral("Critical message: ") + asLatin1(source) + QStringLiteral(" : ") +
                         asLatin1(caption) + QStringLiteral(" : ") + asLatin1(message) + QStringLiteral(" : ") +
                         asLatin1(details));
        showCriticalMessageAsync(source, QString(), message, details, parent);
    } catch (...) {
        // Out of memory while reporting: nothing left to tell the user with.
    }
}

void showCriticalMessage(const QString& caption, const QString& source, const QString& message,
                         QWidget* parent) noexcept
{
    showCriticalMessage(caption, source, message, QString(), parent);
}

void showErrorMessage(const QString& caption, const QString& source, const QString& message,
                      const QString& details, QWidget* parent) noexcept
{
    try {
        // Also logged at critical level; only the "Error message: " prefix tells it apart in the
        // log.
        writeLogLine(QtCriticalMsg, "showErrorMessage",
                     QStringLiteral("Error message: ") + asLatin1(source) + QStringLiteral(" : ") + asLatin1(caption) +
                         QStringLiteral(" : ") + asLatin1(message) + QStringLiteral(" : ") + asLatin1(details));
        showErrorMessageAsync(source, QString(), message, details, parent);
    } catch (...) {
        // Out of memory while reporting: nothing left to tell the user with.
    }
}

void showGenICamExceptionMessage(const QString& source, const GenICam::GenericException& exception) noexcept
{
    try {
        // The exception's description becomes the message, with no details.
        showCriticalMessage(errorCaption(), source, textOf(exception), QString(), nullptr);
    } catch (...) {
    }
}

void showGenICamExceptionMessage(const QString& source, const GenICam::GenericException& exception,
                                 const QString& message, QWidget* /*parent*/) noexcept
{
    try {
        // Here the caller's message is shown and the description becomes the details; the report
        // is made without a parent widget.
        showCriticalMessage(errorCaption(), source, message, textOf(exception), nullptr);
    } catch (...) {
    }
}

void showStdExceptionMessage(const QString& source, const std::exception& exception) noexcept
{
    try {
        // what() becomes the message, with no details.
        showCriticalMessage(errorCaption(), source, textOf(exception), QString(), nullptr);
    } catch (...) {
    }
}

void showStdExceptionMessage(const QString& source, const std::exception& exception, const QString& message,
                             QWidget* /*parent*/) noexcept
{
    try {
        // As for GenICam exceptions, the caller's message is shown, with what() as the details.
        showCriticalMessage(errorCaption(), source, message, textOf(exception), nullptr);
    } catch (...) {
    }
}

void showUnexpectedExceptionMessage(const QString& source, const QString& message, QWidget* /*parent*/) noexcept
{
    try {
        // No exception text is available, so the caption says the exception was unexpected and the
        // caller's message is the only text.
        showCriticalMessage(QObject::tr("Unexpected exception occurred"), source, message, QString(), nullptr);
    } catch (...) {
    }
}
