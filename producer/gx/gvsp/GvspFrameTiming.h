// When the camera's next frame is due where the stream stands: the intervals between the
// starts of the camera's frames in step, and how long a position may stay silent before its
// next frame is overdue. A leap away from the position is the camera's only then: forged
// packets in the camera's pause between two frames never find its stream overdue, however
// slow the camera.
#pragma once

#include <cstdint>

class GvspFrameTiming {
public:
    // The longest a camera's next frame is waited for, however slow it was so far.
    static constexpr uint32_t kLongestWaitMs = 2000;
    // The shortest: the jitter of a camera's frames and of the host's receiving.
    static constexpr uint32_t kShortestWaitMs = 5;

    // A packet in step: the frame it belongs to started then, when it is the first of its block.
    void OnPacketInStep(uint64_t block, uint32_t now, bool extendedIds);
    // How long after its last packet in step the position's next frame is overdue; with no
    // frame interval seen yet, `unknownMs`.
    uint32_t OverdueAfterMs(uint32_t unknownMs) const;
    // The camera's frame interval as the last few show it; 0 while none was seen.
    uint32_t IntervalMs() const;
    void Reset() { *this = GvspFrameTiming{}; }
    // The camera began its ids again: its interval stays, the frame its next interval starts
    // from is the new run's first.
    void BeginNewRun() { block_ = 0; }

private:
    static constexpr int kIntervals = 4;
    uint64_t block_ = 0;  // the block whose first packet came at started_
    uint32_t started_ = 0;
    // The last few intervals between the starts of consecutive blocks. The second longest
    // counts: one interval stretched by a receiver that stalled, or shortened by a forged
    // packet that started a block early, does not set the wait. Blocks read at one moment (a
    // backlog) tell nothing of the camera's interval and are not counted.
    uint32_t intervals_[kIntervals] = {};
    int count_ = 0;
    int next_ = 0;
};
