#include "gx/BatchGatherPause.h"

#include <algorithm>

namespace GxImp {
namespace {

constexpr uint64_t kFastestStreamBytesPerMicrosecond = 1250;  // 10 Gbit/s
constexpr uint64_t kBufferShareDuringPause = 4;                 // a quarter
constexpr std::chrono::microseconds kLongestPause{1000};
// A sleep overshoots by about the timer slack (50 us); shorter pauses save no wake-ups.
constexpr std::chrono::microseconds kShortestPause{200};

}  // namespace

std::chrono::microseconds BatchGatherPause(uint64_t reportedBufferBytes) {
    const uint64_t roomForData = reportedBufferBytes / 2;
    const std::chrono::microseconds fill{static_cast<std::chrono::microseconds::rep>(
        roomForData / kBufferShareDuringPause / kFastestStreamBytesPerMicrosecond)};
    if (fill < kShortestPause)
        return std::chrono::microseconds{0};
    return std::min(fill, kLongestPause);
}

}  // namespace GxImp
