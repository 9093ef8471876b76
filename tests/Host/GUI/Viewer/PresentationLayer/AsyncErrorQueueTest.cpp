/*
 * Checks the process-wide error queue through its displayError signal. Entries posted from any
 * thread arrive on the GUI thread with every field intact, entries waiting together arrive newest
 * first, clear drops undelivered entries, a destroyed parent arrives as null, and a queue first
 * created on a worker still lives on the GUI thread. The fixture cases clear the queue in SetUp,
 * watch deliveries with a QSignalSpy, and force them with sendPostedEvents on the queue.
 */
#include "AsyncErrorQueue.h"

#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>
#include <QWidget>

#include <memory>
#include <thread>

using testing_support::processEventsUntil;

namespace {

// The queue is one per process; every case starts with it empty and leaves no connection.
class AsyncErrorQueueTest : public ::testing::Test {
protected:
    // Clearing drops entries left by an earlier case, which would otherwise reach this case's spy.
    void SetUp() override { queue->clear(); }

    // Lets every delivery scheduled so far run.
    static void deliverScheduled() { QCoreApplication::sendPostedEvents(queue); }

    // The second signal argument is the message.
    static QString messageAt(const QSignalSpy& spy, int index) { return spy.at(index).at(1).toString(); }

    // One queue shared by every case.
    static inline AsyncErrorQueue* queue = AsyncErrorQueue::instance();
    // Connections made with this context end with the fixture, so no lambda with dangling captures
    // outlives its case.
    QObject connections;  // context of the test's own connections
};

TEST_F(AsyncErrorQueueTest, PostFromWorkerArrivesOnceOnGuiThreadWithItsFields)
{
    QSignalSpy spy(queue, &AsyncErrorQueue::displayError);
    QThread* deliveredOn = nullptr;
    QObject::connect(queue, &AsyncErrorQueue::displayError, &connections,
                     [&] { deliveredOn = QThread::currentThread(); });
    QWidget parent;

    std::thread worker(
        [&] { queue->post(AsyncErrorQueue::Warning, "Exposure too long", "Details here", &parent, "Camera"); });
    worker.join();
    // Waits for the delivery, then runs anything else scheduled, so a duplicate delivery would
    // fail the count of exactly one.
    ASSERT_TRUE(processEventsUntil([&] { return spy.count() == 1; }));
    deliverScheduled();

    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<AsyncErrorQueue::ErrorSeverity>(), AsyncErrorQueue::Warning);
    EXPECT_EQ(messageAt(spy, 0), "Exposure too long");
    EXPECT_EQ(spy.at(0).at(2).toString(), "Details here");
    EXPECT_EQ(spy.at(0).at(3).value<QWidget*>(), &parent);
    EXPECT_EQ(spy.at(0).at(4).toString(), "Camera");
    // Set by the lambda connected above; the worker posted the entry, but delivery happens on the
    // GUI thread.
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(queue->pendingCount(), 0);
}

TEST_F(AsyncErrorQueueTest, EntriesWaitingTogetherArriveNewestFirst)
{
    QSignalSpy spy(queue, &AsyncErrorQueue::displayError);
    std::thread worker([] {
        for (const char* message : {"A", "B", "C"}) {
            queue->post(AsyncErrorQueue::Error, message, QString(), nullptr);
        }
    });
    worker.join();
    // All three still wait, since no event loop has run since they were posted.
    EXPECT_EQ(queue->pendingCount(), 3);
    deliverScheduled();

    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(messageAt(spy, 0), "C");
    EXPECT_EQ(messageAt(spy, 1), "B");
    EXPECT_EQ(messageAt(spy, 2), "A");
}

TEST_F(AsyncErrorQueueTest, ClearBeforeDeliveryLeavesNothingToShow)
{
    QSignalSpy spy(queue, &AsyncErrorQueue::displayError);
    queue->post(AsyncErrorQueue::Critical, "A", QString(), nullptr);
    queue->post(AsyncErrorQueue::Critical, "B", QString(), nullptr);
    // Clearing removes both entries before their scheduled deliveries run, so those deliveries
    // find nothing.
    queue->clear();
    deliverScheduled();
    EXPECT_EQ(spy.count(), 0);

    // The deliveries scheduled for the dropped entries do not take later ones.
    queue->post(AsyncErrorQueue::Info, "after", QString(), nullptr);
    deliverScheduled();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(messageAt(spy, 0), "after");
}

TEST_F(AsyncErrorQueueTest, ParentDestroyedBeforeDeliveryArrivesAsNull)
{
    QSignalSpy spy(queue, &AsyncErrorQueue::displayError);
    auto parent = std::make_unique<QWidget>();
    queue->post(AsyncErrorQueue::Error, "camera gone", QString(), parent.get());
    // The parent is destroyed while the entry still waits.
    parent.reset();
    deliverScheduled();
    ASSERT_EQ(spy.count(), 1);
    // It arrives as null rather than as the freed pointer.
    EXPECT_EQ(spy.at(0).at(3).value<QWidget*>(), nullptr);
}

// Runs in a process of its own, so the worker is the first to ask for the queue.
TEST(AsyncErrorQueueFirstUse, QueueCreatedByWorkerStillDeliversOnGuiThread)
{
    AsyncErrorQueue* created = nullptr;
    std::thread worker([&] {
        created = AsyncErrorQueue::instance();
        created->post(AsyncErrorQueue::Error, "from the grab thread", QString(), nullptr);
    });
    worker.join();
    // The queue belongs to the GUI thread even though the worker created it.
    ASSERT_EQ(created->thread(), QCoreApplication::instance()->thread());

    QSignalSpy spy(created, &AsyncErrorQueue::displayError);
    ASSERT_TRUE(processEventsUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(1).toString(), "from the grab thread");
}

}  // namespace
