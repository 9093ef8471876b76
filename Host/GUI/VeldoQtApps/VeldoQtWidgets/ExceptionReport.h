// Warnings of the feature tree widgets: Qt's message log, category "default", with the
// operation as the context's function. After an operation's own message, the exception
// report names the operation and the caught exception in a second warning.
#pragma once

#include <GenICam/GCException.h>

#include <QString>

#include <exception>

// The text is an argument of the logger, never its format: node names come from cameras.
void writeWarning(const char* operation, const QString& text) noexcept;

// "<operation> :  Exception occurred:\n <description> \n <source file name> : <source line>"
void reportException(const char* operation, const GenICam::GenericException& exception) noexcept;
// "<operation> :  Exception occurred:\n <what()>"
void reportException(const char* operation, const std::exception& exception) noexcept;
// "<operation>: Unspecified exception occurred."
void reportUnspecifiedException(const char* operation) noexcept;

// Runs `body`. An exception that leaves it is caught (GenICam first, then standard, then
// any other) and written as the warning `message()` followed by the exception report of
// `operation`. Nothing leaves this function.
template <class Body, class Message>
void warnOnException(const char* operation, Body&& body, Message&& message) noexcept;

namespace exception_report_detail {

// The message may itself read a node; a failure there must not hide the first one.
template <class Message>
void writeMessage(const char* operation, Message& message) noexcept
{
    try {
        writeWarning(operation, message());
    } catch (...) {
        writeWarning(operation, QStringLiteral("(the warning's text could not be built)"));
    }
}

}  // namespace exception_report_detail

template <class Body, class Message>
void warnOnException(const char* operation, Body&& body, Message&& message) noexcept
{
    try {
        body();
    } catch (const GenICam::GenericException& exception) {
        exception_report_detail::writeMessage(operation, message);
        reportException(operation, exception);
    } catch (const std::exception& exception) {
        exception_report_detail::writeMessage(operation, message);
        reportException(operation, exception);
    } catch (...) {
        exception_report_detail::writeMessage(operation, message);
        reportUnspecifiedException(operation);
    }
}

// A critical line in the same form as writeWarning's: for calls that break the editors'
// own contract (an entry that is no enumeration entry, a helper without a node).
void writeCritical(const char* operation, const QString& text) noexcept;
