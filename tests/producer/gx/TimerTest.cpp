// Timers are checked by what they do and in which order, never by how exactly they keep
// time: a test waits for an event with a generous bound and asserts only lower bounds.
#include "gx/AsyncCallback.h"
#include "gx/PeriodicTimer.h"
#include "gx/PosixThread.h"
#include "gx/RetriggerableTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = 10s;  // only ever reached when something is broken

// Records ticks with the time and thread they came on.
class TickLog {
public:
    void Add() {
        std::lock_guard<std::mutex> lock(mutex_);
        times_.push_back(Clock::now());
        threads_.push_back(std::this_thread::get_id());
        changed_.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return times_.size() >= count; });
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_.size();
    }
    Clock::time_point Time(size_t i) {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_.at(i);
    }
    std::thread::id Thread(size_t i) {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_.at(i);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> times_;
    std::vector<std::thread::id> threads_;
};

class LoggingTimer : public GxImp::Posix::CRetriggerableTimer {
public:
    explicit LoggingTimer(TickLog& log) : log_(log) {}
    ~LoggingTimer() override { Shutdown(); }
    using CRetriggerableTimer::TickMutex;

protected:
    void Tick() override { log_.Add(); }

private:
    TickLog& log_;
};

TEST(RetriggerableTimer, TicksOnlyAfterAWholeQuietPeriod) {
    TickLog log;
    LoggingTimer timer(log);
    const auto created = Clock::now();
    ASSERT_EQ(timer.Create(30), GX_S_OK);
    EXPECT_TRUE(timer.IsRunning());
    ASSERT_TRUE(log.WaitFor(3));
    EXPECT_GE(log.Time(0) - created, 30ms);
    EXPECT_GE(log.Time(1) - log.Time(0), 30ms);
    EXPECT_GE(log.Time(2) - log.Time(1), 30ms);
    EXPECT_NE(log.Thread(0), std::this_thread::get_id());
}

TEST(RetriggerableTimer, RetriggeringKeepsItSilent) {
    constexpr auto kPeriod = 400ms;
    // Silence is owed only while each retrigger lands within a period of the one before.
    // A machine that holds this thread back longer rightly gets a tick, so such an
    // attempt proves nothing and runs again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        TickLog log;
        LoggingTimer timer(log);
        Clock::time_point previous = Clock::now();
        ASSERT_EQ(timer.Create(400), GX_S_OK);
        // Retrigger far more often than the period for three whole periods.
        const auto until = Clock::now() + 3 * kPeriod;
        Clock::time_point lastRetrigger;
        bool heldBack = false;
        while (Clock::now() < until) {
            lastRetrigger = Clock::now();
            ASSERT_EQ(timer.Retrigger(400), GX_S_OK);
            heldBack = heldBack || Clock::now() - previous >= kPeriod;
            previous = lastRetrigger;
            std::this_thread::sleep_for(20ms);
        }
        if (heldBack)
            continue;
        // The first tick comes only once left alone, a full period after the last retrigger.
        ASSERT_TRUE(log.WaitFor(1));
        EXPECT_GE(log.Time(0) - lastRetrigger, kPeriod);
        return;
    }
    FAIL() << "every attempt was held back for a whole period";
}

TEST(RetriggerableTimer, RetriggerChangesThePeriod) {
    TickLog log;
    LoggingTimer timer(log);
    ASSERT_EQ(timer.Create(60000), GX_S_OK);
    const auto retriggered = Clock::now();
    ASSERT_EQ(timer.Retrigger(20), GX_S_OK);
    ASSERT_TRUE(log.WaitFor(2));
    EXPECT_GE(log.Time(0) - retriggered, 20ms);
}

TEST(RetriggerableTimer, StopEndsTheThreadAtOnceAndForever) {
    TickLog log;
    LoggingTimer timer(log);
    ASSERT_EQ(timer.Create(60000), GX_S_OK);
    EXPECT_EQ(timer.Stop(), GX_S_OK);
    // The thread leaves its wait without waiting out the minute.
    const auto stopped = Clock::now();
    EXPECT_EQ(timer.Shutdown(), GX_S_OK);
    EXPECT_LT(Clock::now() - stopped, kPatience);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(timer.Create(10), GX_E_INTERNAL);
}

TEST(RetriggerableTimer, CreateWorksOnceAndNeedsAPeriod) {
    TickLog log;
    LoggingTimer timer(log);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(timer.Create(0), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(timer.Create(-1), GX_E_INVALID_PARAMETER);
    ASSERT_EQ(timer.Create(60000), GX_S_OK);
    EXPECT_EQ(timer.Create(60000), GX_E_INTERNAL);
    EXPECT_EQ(timer.Stop(), GX_S_OK);
    EXPECT_EQ(timer.Create(60000), GX_E_INTERNAL);
}

TEST(RetriggerableTimer, NoTickWhileTheTickMutexIsHeldAndNoneAfterStop) {
    TickLog log;
    LoggingTimer timer(log);
    {
        std::lock_guard<std::recursive_mutex> hold(timer.TickMutex());
        ASSERT_EQ(timer.Create(10), GX_S_OK);
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(log.Count(), 0u);
        // Stop takes no lock a tick holds, so it returns while the mutex is held here.
        EXPECT_EQ(timer.Stop(), GX_S_OK);
    }
    EXPECT_EQ(timer.Shutdown(), GX_S_OK);
    EXPECT_EQ(log.Count(), 0u);
}

class EventLog : public Gx::PeriodicTimer::TimerEvent {
public:
    void OnTimerEvent(uint32_t timerId) override {
        {
            // The caller's event and the timer thread's may overlap.
            std::lock_guard<std::mutex> lock(idsMutex);
            ids.push_back(timerId);
        }
        ticks.Add();
    }
    std::mutex idsMutex;
    std::vector<uint32_t> ids;
    TickLog ticks;
};

TEST(PeriodicTimer, StartFiresAtOnceOnTheCallerThenOnTheTimerThread) {
    EventLog events;
    std::unique_ptr<Gx::PeriodicTimer> timer;
    ASSERT_EQ(GxCreatePeriodicTimer(&events, 0x5EC, &timer), GX_S_OK);
    EXPECT_FALSE(timer->IsRunning());
    ASSERT_EQ(timer->SetInterval(20), GX_S_OK);
    // The interval runs from the timer's creation inside Start, before the first event.
    const auto started = Clock::now();
    ASSERT_EQ(timer->Start(), GX_S_OK);
    // Exactly one event on the caller, within Start. The timer thread's first one comes
    // before it only when the caller is held back for a whole interval.
    const size_t atStart = events.ticks.Count();
    size_t onCaller = 0;
    for (size_t i = 0; i < atStart; ++i)
        onCaller += events.ticks.Thread(i) == std::this_thread::get_id() ? 1 : 0;
    EXPECT_EQ(onCaller, 1u);
    EXPECT_TRUE(timer->IsRunning());
    ASSERT_TRUE(events.ticks.WaitFor(atStart + 2));
    EXPECT_EQ(timer->Stop(), GX_S_OK);
    EXPECT_FALSE(timer->IsRunning());
    const size_t afterStop = events.ticks.Count();
    for (size_t i = 0; i < afterStop; ++i) {
        if (events.ticks.Thread(i) != std::this_thread::get_id()) {
            EXPECT_GE(events.ticks.Time(i) - started, 20ms) << "timer thread event " << i;
        }
    }
    EXPECT_GE(afterStop - onCaller, 2u) << "events on the timer thread";
    {
        std::lock_guard<std::mutex> lock(events.idsMutex);
        for (size_t i = 0; i < afterStop; ++i)
            EXPECT_EQ(events.ids[i], 0x5ECu);
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(events.ticks.Count(), afterStop);
}

// Counts events that run at the same time. The first event waits for a second one to start
// (or for a window to pass): with an interval far below that window, a tick running
// alongside the first event shows at once.
class OverlapProbe : public Gx::PeriodicTimer::TimerEvent {
public:
    void OnTimerEvent(uint32_t) override {
        std::unique_lock<std::mutex> lock(mutex_);
        const int event = ++started_;
        maxInside_ = std::max(maxInside_, ++inside_);
        changed_.notify_all();
        if (event == 1)
            changed_.wait_for(lock, 200ms, [&] { return started_ > 1; });
        --inside_;
    }
    bool WaitForStarts(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return started_ >= count; });
    }
    int MaxInside() {
        std::lock_guard<std::mutex> lock(mutex_);
        return maxInside_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int inside_ = 0;
    int maxInside_ = 0;
};

TEST(PeriodicTimer, TheFirstEventNeverRunsAlongsideTheNextTick) {
    OverlapProbe probe;
    Gx::CPeriodicTimer timer(&probe, 7);
    ASSERT_EQ(timer.SetInterval(1), GX_S_OK);
    ASSERT_EQ(timer.Start(), GX_S_OK);
    ASSERT_TRUE(probe.WaitForStarts(3));
    EXPECT_EQ(timer.Stop(), GX_S_OK);
    EXPECT_EQ(probe.MaxInside(), 1);
}

TEST(PeriodicTimer, IntervalRulesWhileRunning) {
    EventLog events;
    Gx::CPeriodicTimer timer(&events, 1);
    EXPECT_EQ(timer.Start(), GX_S_OK);  // interval 0: nothing happens
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(events.ticks.Count(), 0u);
    EXPECT_EQ(timer.Stop(), GX_S_OK);
    ASSERT_EQ(timer.SetInterval(10000), GX_S_OK);
    ASSERT_EQ(timer.Start(), GX_S_OK);
    EXPECT_EQ(events.ticks.Count(), 1u);
    EXPECT_EQ(timer.SetInterval(500), GX_E_DEVICE_BUSY);
    EXPECT_EQ(timer.Start(), GX_E_DEVICE_BUSY);
    EXPECT_EQ(timer.Stop(), GX_S_OK);
    EXPECT_EQ(timer.SetInterval(500), GX_S_OK);
    // A restart makes a new timer and fires again at once.
    ASSERT_EQ(timer.Start(), GX_S_OK);
    EXPECT_EQ(events.ticks.Count(), 2u);
}

TEST(PeriodicTimer, CreationNeedsCallbackAndOutput) {
    EventLog events;
    std::unique_ptr<Gx::PeriodicTimer> timer;
    EXPECT_EQ(GxCreatePeriodicTimer(nullptr, 1, &timer), GX_E_INTERNAL);
    EXPECT_EQ(GxCreatePeriodicTimer(&events, 1, nullptr), GX_E_INTERNAL);
    EXPECT_EQ(timer, nullptr);
}

class StatusThread : public GxImp::Posix::CThread {
public:
    explicit StatusThread(GxStatus result) : result_(result) {}
    ~StatusThread() override { Join(); }
    std::atomic<bool> ran{false};

protected:
    GxStatus Run() override {
        ran = true;
        return result_;
    }

private:
    GxStatus result_;
};

TEST(PosixThread, StartRunsOnceAndJoinClearsIt) {
    for (GxStatus result : {GX_S_OK, GX_E_TIMEOUT}) {
        StatusThread thread(result);
        EXPECT_FALSE(thread.IsStarted());
        EXPECT_EQ(thread.Join(), GX_S_OK);
        ASSERT_EQ(thread.Start(), GX_S_OK);
        EXPECT_TRUE(thread.IsStarted());
        EXPECT_EQ(thread.Start(), GX_E_INTERNAL);
        EXPECT_EQ(thread.Join(), GX_S_OK);
        EXPECT_TRUE(thread.ran);
        EXPECT_FALSE(thread.IsStarted());
    }
}

class Notifier : public GxImp::Posix::CAsyncCallback {
public:
    ~Notifier() override { WaitUntilFinished(); }
    std::mutex gate;
    std::atomic<int> runs{0};
    std::thread::id ranOn;

protected:
    void Procedure() override {
        std::lock_guard<std::mutex> lock(gate);
        ranOn = std::this_thread::get_id();
        ++runs;
    }
};

TEST(AsyncCallback, RunsDetachedAndCanBeWaitedFor) {
    Notifier notifier;
    {
        std::lock_guard<std::mutex> hold(notifier.gate);
        // The caller goes on while the procedure is held up.
        ASSERT_EQ(notifier.Start(), GX_S_OK);
        ASSERT_EQ(notifier.Start(), GX_S_OK);
        EXPECT_EQ(notifier.runs, 0);
    }
    notifier.WaitUntilFinished();
    EXPECT_EQ(notifier.runs, 2);
    EXPECT_NE(notifier.ranOn, std::this_thread::get_id());
}

}  // namespace
