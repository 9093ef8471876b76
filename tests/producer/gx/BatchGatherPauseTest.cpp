#include "gx/BatchGatherPause.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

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

}  // namespace
