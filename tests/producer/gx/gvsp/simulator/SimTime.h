// Simulated time: microseconds from the start of a scenario. The library reads it as
// milliseconds of its own clock, which a scenario may start anywhere, near the 32-bit
// wrap included.
#pragma once

#include <cstdint>

namespace gvspsim {

using Micros = int64_t;

constexpr Micros kMillisecond = 1000;
constexpr Micros kSecond = 1000 * kMillisecond;

// The library's reading at simulated time `t` when its clock started at `startMs`.
inline uint32_t LibraryMs(uint32_t startMs, Micros t) {
    return startMs + static_cast<uint32_t>(t / kMillisecond);
}

// While one lives, the library's clock is the simulation's; the monotonic clock comes back
// when it goes. One at a time.
class LibraryClock {
public:
    explicit LibraryClock(uint32_t startMs);
    ~LibraryClock();
    LibraryClock(const LibraryClock&) = delete;
    LibraryClock& operator=(const LibraryClock&) = delete;

    void Set(Micros now);
    // The library's reading at simulated time `t`.
    uint32_t Ms(Micros t) const { return LibraryMs(startMs_, t); }

private:
    uint32_t startMs_;
};

}  // namespace gvspsim
