/*
 * Turns each report into one entry of the asynchronous error queue, passing the arguments in the
 * queue's order: message, details, parent, source. The plain reports fix the severity. The
 * exception reports choose Critical or Error and put the exception's text either in the message or
 * in the details. The function name is accepted but never used.
 */
#include "AsyncErrorReporting.h"

#include "AsyncErrorQueue.h"

#include <GenICam/GCException.h>

namespace {

// Every report ends here. Whatever the queue throws, such as a failed allocation for the entry, is
// swallowed here, because an exception leaving a noexcept function would terminate the program.
void post(AsyncErrorQueue::ErrorSeverity severity, const QString& source, const QString& message,
          const QString& details, QWidget* parent) noexcept
{
    try {
        if (AsyncErrorQueue* queue = AsyncErrorQueue::instance()) {
            queue->post(severity, message, details, parent, source);
        }
    } catch (...) {
        // Out of memory while reporting: nothing left to tell the user with.
    }
}

void postException(const QString& source, const QString& exceptionText, const QString& message,
                   bool critical) noexcept
{
    const auto severity = critical ? AsyncErrorQueue::Critical : AsyncErrorQueue::Error;
    // Without a message, the exception's text becomes the headline. With one, for example "Failed
    // to configure camera" and the text "timeout", the message heads the box and "timeout" becomes
    // its details.
    if (message.isEmpty()) {
        post(severity, source, exceptionText, QString(), nullptr);
    } else {
        post(severity, source, message, exceptionText, nullptr);
    }
}

}  // namespace

void showWarningMessageAsync(const QString& source, const QString& /*function*/, const QString& message,
                             const QString& details, QWidget* parent) noexcept
{
    post(AsyncErrorQueue::Warning, source, message, details, parent);
}

void showErrorMessageAsync(const QString& source, const QString& /*function*/, const QString& message,
                           const QString& details, QWidget* parent) noexcept
{
    post(AsyncErrorQueue::Error, source, message, details, parent);
}

void showCriticalMessageAsync(const QString& source, const QString& /*function*/, const QString& message,
                              const QString& details, QWidget* parent) noexcept
{
    post(AsyncErrorQueue::Critical, source, message, details, parent);
}

void showCriticalTextAsync(const QString& source, const QString& message) noexcept
{
    post(AsyncErrorQueue::Critical, source, message, QString(), nullptr);
}

void showExceptionMessageAsync(const QString& source, const std::exception& exception,
                               const QString& /*function*/, const QString& message, bool critical) noexcept
{
    try {
        // Converting `what()` allocates a QString and so can throw, which is why this has its own
        // catch.
        postException(source, QString::fromLatin1(exception.what()), message, critical);
    } catch (...) {
    }
}

void showGenICamExceptionMessageAsync(const QString& source, const GenICam::GenericException& exception,
                                      const QString& /*function*/, const QString& message, bool critical) noexcept
{
    try {
        // The GenICam description is converted the same way and is guarded for the same reason.
        postException(source, QString::fromLatin1(exception.GetDescription()), message, critical);
    } catch (...) {
    }
}
