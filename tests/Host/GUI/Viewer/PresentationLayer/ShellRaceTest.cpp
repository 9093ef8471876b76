// Log calls and error posts from many threads while the GUI thread builds and destroys the
// log window and delivers errors. Run under ThreadSanitizer too.
#include "AsyncErrorQueue.h"
#include "LogWindow.h"
#include "ViewerLog.h"

#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using testing_support::processEventsUntil;

namespace {

constexpr int kWorkers = 4;

TEST(ShellRace, LogWindowDestroyedWhileWorkersLog)
{
    std::atomic<bool> stop{false};
    std::atomic<int> generation{0};
    // Per worker: the generation in which it last saw a log call refused (no window).
    std::vector<std::atomic<int>> refusedIn(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        refusedIn[w] = -1;
        workers.emplace_back([&, w] {
            for (int i = 0; !stop.load(); ++i) {
                const int seen = generation.load();
                if (postLogMessage(VeldoViewer::Warning, "Camera", QString("worker %1 call %2").arg(w).arg(i)) == 0) {
                    refusedIn[w] = seen;
                }
                // Paced, so the GUI thread keeps up and the queue of calls stays short.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    }

    for (int round = 0; round < 20; ++round) {
        auto window = std::make_unique<LogWindow>();
        ASSERT_TRUE(processEventsUntil([&] { return window->model()->rowCount() > 10; }));
        // Destroyed while the workers keep logging, with their calls still queued to it.
        window.reset();
        const int destroyedIn = generation.fetch_add(1) + 1;
        ASSERT_TRUE(processEventsUntil([&] {
            for (const auto& refused : refusedIn) {
                if (refused.load() < destroyedIn) {
                    return false;
                }
            }
            return true;
        })) << "every worker finds no window after it is destroyed";
    }
    stop = true;
    for (auto& worker : workers) {
        worker.join();
    }
    QCoreApplication::sendPostedEvents();
}

TEST(ShellRace, ErrorsPostedByManyThreadsAreEachDeliveredOnce)
{
    constexpr int kPostsPerWorker = 250;
    AsyncErrorQueue* queue = AsyncErrorQueue::instance();
    QSignalSpy spy(queue, &AsyncErrorQueue::displayError);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([queue, w] {
            for (int i = 0; i < kPostsPerWorker; ++i) {
                queue->post(AsyncErrorQueue::Error, QString("%1/%2").arg(w).arg(i), "details", nullptr);
            }
        });
    }
    // Delivering while the workers post.
    ASSERT_TRUE(processEventsUntil([&] { return spy.count() == kWorkers * kPostsPerWorker; }));
    for (auto& worker : workers) {
        worker.join();
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(spy.count(), kWorkers * kPostsPerWorker);
    std::set<QString> messages;
    for (const QList<QVariant>& arguments : spy) {
        messages.insert(arguments.at(1).toString());
    }
    EXPECT_EQ(messages.size(), static_cast<size_t>(kWorkers * kPostsPerWorker));
    EXPECT_EQ(queue->pendingCount(), 0);
}

}  // namespace
