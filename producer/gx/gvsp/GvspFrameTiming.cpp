#include "gx/gvsp/GvspFrameTiming.h"

#include "gx/gvsp/GvspBlockOrder.h"

#include <algorithm>

void GvspFrameTiming::OnPacketInStep(uint64_t block, uint32_t now, bool extendedIds) {
    if (block == block_)
        return;
    if (block_ != 0 && block == GvspImp::NextBlock(block_, extendedIds) && now != started_) {
        intervals_[next_] = now - started_;
        next_ = (next_ + 1) % kIntervals;
        count_ = count_ < kIntervals ? count_ + 1 : kIntervals;
    }
    block_ = block;
    started_ = now;
}

uint32_t GvspFrameTiming::IntervalMs() const {
    uint32_t longest = 0;
    uint32_t second = 0;
    for (int i = 0; i < count_; ++i) {
        if (intervals_[i] > longest) {
            second = longest;
            longest = intervals_[i];
        } else if (intervals_[i] > second) {
            second = intervals_[i];
        }
    }
    // With one interval, that one: a receiver's stall only makes it longer.
    return count_ > 1 ? second : longest;
}

uint32_t GvspFrameTiming::OverdueAfterMs(uint32_t unknownMs) const {
    if (count_ == 0)
        return unknownMs;
    const uint32_t interval = IntervalMs();
    // Half an interval more: a frame a little late is not a stream that left.
    return std::clamp(interval + interval / 2, kShortestWaitMs, kLongestWaitMs);
}
