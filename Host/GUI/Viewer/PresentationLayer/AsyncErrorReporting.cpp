#include "AsyncErrorReporting.h"

#include "AsyncErrorQueue.h"

#include <GenICam/GCException.h>

namespace {

void post(AsyncErrorQueue::ErrorSeverity severity, const QString& message, const QString& details,
          QWidget* parent) noexcept
{
    try {
        if (AsyncErrorQueue* queue = AsyncErrorQueue::instance()) {
            queue->post(severity, message, details, parent);
        }
    } catch (...) {
        // Out of memory while reporting: nothing left to tell the user with.
    }
}

void postException(const QString& exceptionText, const QString& message, bool critical) noexcept
{
    const auto severity = critical ? AsyncErrorQueue::Critical : AsyncErrorQueue::Error;
    if (message.isEmpty()) {
        post(severity, exceptionText, QString(), nullptr);
    } else {
        post(severity, message, exceptionText, nullptr);
    }
}

}  // namespace

void showWarningMessageAsync(const QString& /*source*/, const QString& /*function*/, const QString& message,
                             const QString& details, QWidget* parent) noexcept
{
    post(AsyncErrorQueue::Warning, message, details, parent);
}

void showErrorMessageAsync(const QString& /*source*/, const QString& /*function*/, const QString& message,
                           const QString& details, QWidget* parent) noexcept
{
    post(AsyncErrorQueue::Error, message, details, parent);
}

void showCriticalMessageAsync(const QString& /*source*/, const QString& /*function*/, const QString& message,
                              const QString& details, QWidget* parent) noexcept
{
    post(AsyncErrorQueue::Critical, message, details, parent);
}

void showCriticalTextAsync(const QString& /*source*/, const QString& message) noexcept
{
    post(AsyncErrorQueue::Critical, message, QString(), nullptr);
}

void showExceptionMessageAsync(const QString& /*source*/, const std::exception& exception,
                               const QString& /*function*/, const QString& message, bool critical) noexcept
{
    try {
        postException(QString::fromLatin1(exception.what()), message, critical);
    } catch (...) {
    }
}

void showGenICamExceptionMessageAsync(const QString& /*source*/, const GenICam::GenericException& exception,
                                      const QString& /*function*/, const QString& message, bool critical) noexcept
{
    try {
        postException(QString::fromLatin1(exception.GetDescription()), message, critical);
    } catch (...) {
    }
}
