// The reassembly library's one source of time: milliseconds of the monotonic clock held
// as 32-bit values, so comparisons go through the signed difference and survive the wrap.
// Tests install their own clock and drive time instead of sleeping.
#pragma once

#include <cstdint>

using GvspClockFunction = uint32_t (*)();

// Replaces the clock for every stream of the process; null restores the monotonic clock.
void GvspSetClock(GvspClockFunction now);

namespace GvspImp {

uint32_t Now();

// Whether t1 lies before t2.
inline bool TimeBefore(uint32_t t1, uint32_t t2) {
    return static_cast<int32_t>(t1 - t2) < 0;
}

// Whether `duration` ms after `start` lies before `now`: the start is more than the
// duration ago. Durations are signed: the parameters they come from are stored unchecked.
inline bool Elapsed(uint32_t start, int32_t duration, uint32_t now) {
    return TimeBefore(start + static_cast<uint32_t>(duration), now);
}

// Whether the start is at least the duration ago. For a wait the receiver measures itself: a
// receive that timed out after the packet time-out, read on the millisecond clock, may show
// the silence a fraction short, and waiting for "more" would wait a whole time-out again.
inline bool Reached(uint32_t start, int32_t duration, uint32_t now) {
    return !TimeBefore(now, start + static_cast<uint32_t>(duration));
}

}  // namespace GvspImp
