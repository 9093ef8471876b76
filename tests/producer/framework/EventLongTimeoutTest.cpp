// Waits of up to 0xFFFFFFFE ms are finite: the time-out that reaches poll must never wrap
// into a negative value, which poll takes as "wait for ever". This binary puts its own
// poll in front of the C library's: it records the time-out of every wait and, for a long
// one, answers at once with the event's abort pipe ready, so no test really waits.
#include "framework/NodemapDeliveredEvent.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

constexpr int kLongWaitMs = 60000;

std::mutex recordedLock;
std::vector<int> recordedTimeouts;
std::atomic<bool> recording{false};

}  // namespace

extern "C" int poll(pollfd* entries, nfds_t count, int timeoutMs) {
    using PollFunction = int (*)(pollfd*, nfds_t, int);
    static const auto realPoll = reinterpret_cast<PollFunction>(::dlsym(RTLD_NEXT, "poll"));
    if (recording.load() && count > 1) {
        {
            std::lock_guard<std::mutex> guard(recordedLock);
            recordedTimeouts.push_back(timeoutMs);
        }
        if (timeoutMs < 0 || timeoutMs > kLongWaitMs) {
            for (nfds_t i = 0; i < count; ++i)
                entries[i].revents = 0;
            entries[0].revents = POLLIN;  // entry 0 is the abort pipe
            return 1;
        }
    }
    return realPoll(entries, count, timeoutMs);
}

namespace {

TEST(EventLongTimeout, WaitsBelowTheInfiniteValueHandPollAFiniteTimeout) {
    struct Case {
        uint64_t timeoutMs;
        bool endless;
    };
    const Case cases[] = {
        {0x80000000ull, false},      {0xC0000000ull, false},      {0xFFFFFFFEull, false},
        {0xFFFFFFFFull, true},       {GENTL_INFINITE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeoutMs);
        CNodemapDeliveredEvent event(12);
        ASSERT_EQ(event.CreateSignalPipe(), GC_ERR_SUCCESS);
        {
            std::lock_guard<std::mutex> guard(recordedLock);
            recordedTimeouts.clear();
        }
        recording = true;
        uint8_t record[32];
        size_t size = sizeof record;
        const GC_ERROR status = event.GetData(record, &size, c.timeoutMs);
        recording = false;
        EXPECT_EQ(status, GC_ERR_ABORT);
        std::lock_guard<std::mutex> guard(recordedLock);
        ASSERT_EQ(recordedTimeouts.size(), 1u);
        if (c.endless)
            EXPECT_LT(recordedTimeouts[0], 0);
        else
            EXPECT_GT(recordedTimeouts[0], kLongWaitMs);
    }
}

}  // namespace
