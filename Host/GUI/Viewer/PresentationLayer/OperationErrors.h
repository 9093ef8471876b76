// The boundary of every GUI or camera operation: nothing it throws may reach the event loop
// or end a thread unreported. Whatever escapes is reported through the asynchronous error
// queue with the operation's own message, chosen by the exception's type:
//   GenICam BadAllocException, DynamicCastException  critical, details = description
//   any other GenICam exception                      error,    details = description
//   std::bad_alloc                                   critical, details = what()
//   any other std::exception                         error,    details = what()
//   anything else                                    showUnexpectedExceptionMessage
//
//     const bool opened = runReportingExceptions(sources.camera, QStringLiteral("open"),
//                                                tr("Failed to open the camera."), [&] { ... });
#pragma once

#include <QString>

#include <utility>

// Reports the exception being handled; call it only inside a catch block (elsewhere it does
// nothing).
void reportCurrentException(const QString& source, const QString& function, const QString& message) noexcept;

// Runs `operation` and reports what it throws. True when it returned normally.
template <class Operation>
bool runReportingExceptions(const QString& source, const QString& function, const QString& message,
                            Operation&& operation) noexcept
{
    try {
        std::forward<Operation>(operation)();
        return true;
    } catch (...) {
        reportCurrentException(source, function, message);
        return false;
    }
}
