/*
 * Sizes the receive thread's pause after a batch. BatchGatherPause works from the reported buffer
 * size alone, and BatchGatherPacer works from the charging rates reported after each pause. The
 * pacer is set up with SetCapacity and SetLongestPause, fed by OnFill, and read through Pause.
 * Before the first OnFill, Pause falls back to BatchGatherPause, capped by the longest pause.
 */
#include "gx/BatchGatherPause.h"

#include <algorithm>

namespace GxImp {
namespace {

constexpr uint64_t kFastestStreamBytesPerMicrosecond = 1250;  // 10 Gbit/s
constexpr uint64_t kBufferShareDuringPause = 4;                 // a quarter
constexpr std::chrono::microseconds kLongestPause{1000};
// The fastest rate seen fades by this share per report, so that a slower stream gets
// longer pauses within a few dozen batches while the bursts of one frame keep it up.
constexpr double kFadePerReport = 1.0 / 16;

}  // namespace

// Example: 2097152 reported bytes give 1048576 of room, then 262144, then 209 us, which is kept;
// 1048576 bytes give 104 us, below 200, so 0.
std::chrono::microseconds BatchGatherPause(uint64_t reportedBufferBytes) {
    const uint64_t roomForData = reportedBufferBytes / 2;
    const std::chrono::microseconds fill{static_cast<std::chrono::microseconds::rep>(
        roomForData / kBufferShareDuringPause / kFastestStreamBytesPerMicrosecond)};
    if (fill < kShortestBatchPause)
        return std::chrono::microseconds{0};
    return std::min(fill, kLongestPause);
}

void BatchGatherPacer::SetCapacity(uint64_t capacityBytes) {
    capacity_ = capacityBytes;
}

void BatchGatherPacer::SetLongestPause(std::chrono::microseconds longest) {
    longest_ = longest;
}

void BatchGatherPacer::OnFill(uint64_t chargedBytes, std::chrono::microseconds sinceEmptied) {
    const std::chrono::microseconds previous = Pause();
    const double rate =
        static_cast<double>(chargedBytes) / static_cast<double>(std::max<int64_t>(1, sinceEmptied.count()));
    // For example, a fastest rate of 1000 bytes/us with no faster report fades to 937.5.
    fastestRate_ = measured_ ? std::max(rate, fastestRate_ * (1 - kFadePerReport)) : rate;
    measured_ = true;
    double fill = static_cast<double>(longest_.count());
    // A rate of 0 leaves the pause at longest_.
    if (fastestRate_ > 0)
        fill = std::min(fill, static_cast<double>(capacity_ / kBufferShareDuringPause) / fastestRate_);
    // A previous pause of 0 counts as 200, so the next pause is at most 400 us.
    const double grown = 2.0 * static_cast<double>(std::max(previous, kShortestBatchPause).count());
    pause_ = std::chrono::microseconds{static_cast<std::chrono::microseconds::rep>(std::min(fill, grown))};
}

std::chrono::microseconds BatchGatherPacer::Pause() const {
    if (!measured_)
        return std::min(BatchGatherPause(capacity_), longest_);
    if (pause_ < kShortestBatchPause)
        return std::chrono::microseconds{0};
    return std::min(pause_, longest_);
}

}  // namespace GxImp
