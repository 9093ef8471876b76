/*
 * Returns milliseconds from a process-wide replaceable clock, by default CLOCK_MONOTONIC truncated
 * to 32 bits.
 */
#include "gx/gvsp/GvspClock.h"

#include <atomic>
#include <ctime>

namespace {

uint32_t MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Truncation wraps the value about every 49.7 days, which the signed-difference comparisons
    // tolerate.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

std::atomic<GvspClockFunction> g_clock{&MonotonicMilliseconds};

}  // namespace

void GvspSetClock(GvspClockFunction now) {
    g_clock.store(now ? now : &MonotonicMilliseconds, std::memory_order_release);
}

namespace GvspImp {

uint32_t Now() {
    return g_clock.load(std::memory_order_acquire)();
}

}  // namespace GvspImp
