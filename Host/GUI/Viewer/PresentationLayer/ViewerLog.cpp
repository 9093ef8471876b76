#include "ViewerLog.h"

#include "LogWindow.h"
#include "LogWindowRegistration.h"

#include <atomic>
#include <mutex>

namespace {

// The window pointer and the posting to it are guarded together, so a window that is
// being destroyed on the GUI thread never receives a post from another thread.
std::mutex& windowMutex()
{
    static std::mutex mutex;
    return mutex;
}
LogWindow* currentWindow = nullptr;  // guarded by windowMutex()
std::atomic<int> nextMessageId{1};

int post(VeldoViewer::LogLevel level, const QString& source, const QString& message, int existingID,
         const QDateTime* timestamp)
{
    const QDateTime time = timestamp != nullptr ? *timestamp : QDateTime::currentDateTime();
    std::lock_guard<std::mutex> lock(windowMutex());
    if (currentWindow == nullptr) {
        return 0;
    }
    const int id = nextMessageId.fetch_add(1);
    QMetaObject::invokeMethod(currentWindow, "onLogMessage", Qt::QueuedConnection,
                              Q_ARG(VeldoViewer::LogLevel, level), Q_ARG(QDateTime, time),
                              Q_ARG(const QString&, source), Q_ARG(const QString&, message), Q_ARG(int, id),
                              Q_ARG(int, existingID));
    return id;
}

}  // namespace

int postLogMessage(VeldoViewer::LogLevel level, const QString& source, const QString& message,
                   const QDateTime* timestamp)
{
    return post(level, source, message, 0, timestamp);
}

int postLogMessageUpdate(VeldoViewer::LogLevel level, const QString& source, const QString& message,
                         int existingID, const QDateTime* timestamp)
{
    return post(level, source, message, existingID, timestamp);
}

namespace VeldoViewer {

void registerLogWindow(LogWindow* window)
{
    std::lock_guard<std::mutex> lock(windowMutex());
    currentWindow = window;
}

void unregisterLogWindow(LogWindow* window)
{
    std::lock_guard<std::mutex> lock(windowMutex());
    if (currentWindow == window) {
        currentWindow = nullptr;
    }
}

}  // namespace VeldoViewer
