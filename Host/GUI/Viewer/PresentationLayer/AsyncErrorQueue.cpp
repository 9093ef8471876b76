#include "AsyncErrorQueue.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

AsyncErrorQueue* AsyncErrorQueue::instance()
{
    static AsyncErrorQueue queue;
    return &queue;
}

AsyncErrorQueue::AsyncErrorQueue()
{
    // For receivers in other threads, and for anything that records the signal's arguments.
    qRegisterMetaType<AsyncErrorQueue::ErrorSeverity>("AsyncErrorQueue::ErrorSeverity");
    // The first post may come from a grab thread before the main window exists: in that
    // thread, which runs no event loop, no entry would ever be delivered.
    QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && thread() != application->thread()) {
        moveToThread(application->thread());
    }
}

AsyncErrorQueue::~AsyncErrorQueue()
{
    clear();
}

bool AsyncErrorQueue::post(ErrorSeverity severity, const QString& message, const QString& details, QWidget* parent,
                           const QString& source)
{
    ErrorEntry entry{severity, message, details, parent, source};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(std::move(entry));
    }
    QMetaObject::invokeMethod(this, "asyncSignaler", Qt::QueuedConnection);
    return true;
}

int AsyncErrorQueue::pendingCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(pending_.size());
}

void AsyncErrorQueue::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
}

void AsyncErrorQueue::asyncSignaler()
{
    ErrorEntry entry;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.empty()) {
            return;
        }
        entry = std::move(pending_.back());
        pending_.pop_back();
    }
    emit displayError(entry.severity, entry.message, entry.details, entry.parent.data(), entry.source);
}
