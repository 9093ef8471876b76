// The pause the receive thread takes to let its socket gather a batch.
#include "gx/BatchGatherPause.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

TEST(BatchGatherPause, FillsAQuarterOfTheBufferAtTenGigabitAtMostForAMillisecond) {
    struct Case {
        uint64_t reportedBytes;
        int64_t pauseMicroseconds;
    };
    const Case cases[] = {
        {0, 0},
        // The kernel's default limit (212992 bytes, reported twice): 42 us, below the slack.
        {2 * 212992, 0},
        // Just below and at the shortest pause worth sleeping.
        {2 * 999'999, 0},
        {2 * 1'000'000, 200},
        {2 * 2'097'152, 419},
        {2 * 4'194'304, 838},
        {2 * 33'554'432, 1000},
        {std::numeric_limits<uint64_t>::max(), 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GxImp::BatchGatherPause(c.reportedBytes).count(), c.pauseMicroseconds) << c.reportedBytes;
}

using std::chrono::microseconds;

constexpr uint64_t kCapacity = 16u << 20;  // charged bytes: a quarter is 4 MiB
constexpr microseconds kLongest{4000};

GxImp::BatchGatherPacer Pacer(uint64_t capacity = kCapacity) {
    GxImp::BatchGatherPacer pacer;
    pacer.SetCapacity(capacity);
    pacer.SetLongestPause(kLongest);
    return pacer;
}

TEST(BatchGatherPacer, BeforeAnyFillItAssumesTheFastestStream) {
    EXPECT_EQ(Pacer().Pause(), GxImp::BatchGatherPause(kCapacity));
    EXPECT_EQ(Pacer(0).Pause().count(), 0);
    GxImp::BatchGatherPacer shortest = Pacer();
    shortest.SetLongestPause(microseconds{300});
    EXPECT_EQ(shortest.Pause().count(), 300);
}

TEST(BatchGatherPacer, PauseFillsAQuarterAtTheMeasuredRateGrowingAtMostTwofold) {
    struct Case {
        const char* what;
        uint64_t chargedBytes;  // after 1000 us, reported again and again
        std::vector<int64_t> pauses;
    };
    const Case cases[] = {
        // 4 MiB at 1 charged byte per us takes seconds: the pause doubles up to the longest.
        {"slow stream", 1000, {2000, 4000, 4000}},
        // 1 GB/s charged: a quarter of the buffer in 4194 us, so the longest pause holds.
        {"fast stream", 1'000'000, {2000, 4000, 4000}},
        // 4 GB/s charged: 1048 us fill a quarter, and the pause shrinks to that at once.
        {"very fast stream", 4'000'000, {1048, 1048}},
        // Faster than a quarter per 200 us: no pause is worth taking.
        {"flood", 30'000'000, {0, 0}},
    };
    for (const Case& c : cases) {
        GxImp::BatchGatherPacer pacer = Pacer();
        std::vector<int64_t> pauses;
        for (size_t i = 0; i < c.pauses.size(); ++i) {
            pacer.OnFill(c.chargedBytes, microseconds{1000});
            pauses.push_back(pacer.Pause().count());
        }
        EXPECT_EQ(pauses, c.pauses) << c.what;
    }
}

TEST(BatchGatherPacer, FastestRateFadesSoThatASlowerStreamPausesLonger) {
    GxImp::BatchGatherPacer pacer = Pacer();
    pacer.OnFill(4'000'000, microseconds{1000});
    EXPECT_EQ(pacer.Pause().count(), 1048);
    // The next bursts come at a tenth of that: the pause grows, never past the longest.
    pacer.OnFill(400'000, microseconds{1000});
    const int64_t afterOne = pacer.Pause().count();
    EXPECT_GT(afterOne, 1048);
    EXPECT_LT(afterOne, 1200);
    for (int i = 0; i < 100; ++i)
        pacer.OnFill(400'000, microseconds{1000});
    EXPECT_EQ(pacer.Pause(), kLongest);
    // A burst of the first speed brings it back at once.
    pacer.OnFill(4'000'000, microseconds{1000});
    EXPECT_EQ(pacer.Pause().count(), 1048);
}

}  // namespace
