#include "ViewerLog.h"

#include "LogWindow.h"
#include "LogWindowRegistration.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace {

struct PendingRow {
    VeldoViewer::LogLevel level;
    QDateTime timestamp;
    QString source;
    QString message;
    int id;
    int existingID;
};

// The current window, and the rows posted to it that the GUI thread has not added yet,
// oldest first. Guarded together, so a window that is being destroyed on the GUI thread
// never receives a post from another thread, and what a calling thread hands over is
// visible to the GUI thread that takes it.
struct LogWindowRegistry {
    std::mutex mutex;
    LogWindow* window = nullptr;
    std::deque<PendingRow> pending;
};

LogWindowRegistry& registry()
{
    static LogWindowRegistry instance;
    return instance;
}

std::atomic<int> nextMessageId{1};

// Runs on the GUI thread, once for each post, in the order of the posts.
void addNextRow()
{
    LogWindowRegistry& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (r.pending.empty() || r.window == nullptr) {
        return;
    }
    const PendingRow row = std::move(r.pending.front());
    r.pending.pop_front();
    LogWindow* window = r.window;
    lock.unlock();
    window->onLogMessage(row.level, row.timestamp, row.source, row.message, row.id, row.existingID);
}

int post(VeldoViewer::LogLevel level, const QString& source, const QString& message, int existingID,
         const QDateTime* timestamp)
{
    // The calling thread takes the instant only; the window shows it in local time. A
    // local-time conversion here would cost the caller a look at the time-zone file.
    const QDateTime time = timestamp != nullptr ? *timestamp : QDateTime::currentDateTimeUtc();
    LogWindowRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.window == nullptr) {
        return 0;
    }
    const int id = nextMessageId.fetch_add(1);
    r.pending.push_back({level, time, source, message, id, existingID});
    // Queued also on the GUI thread itself: the row is added when its event loop next runs.
    // A call scheduled for a window that is destroyed meanwhile is dropped with the window.
    QMetaObject::invokeMethod(r.window, [] { addNextRow(); }, Qt::QueuedConnection);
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
    LogWindowRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Rows posted to an earlier window belong to it alone.
    r.pending.clear();
    r.window = window;
}

void unregisterLogWindow(LogWindow* window)
{
    LogWindowRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.window == window) {
        r.window = nullptr;
        r.pending.clear();
    }
}

}  // namespace VeldoViewer
