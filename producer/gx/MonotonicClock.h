// Milliseconds on the monotonic clock: waits must not stretch or shrink when the wall
// clock is set.
#pragma once

#include <chrono>
#include <cstdint>

namespace GxImp {

inline int64_t MonotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace GxImp
