// The link speed where it is kept in 32 bits (a property, a register): bytes per second,
// with links faster than 4 GB/s (40 Gbit/s and up) reading as the largest value instead
// of wrapping round to a small one.
#pragma once

#include <cstdint>
#include <limits>

namespace GxImp {

constexpr uint32_t LinkSpeedField(uint64_t bytesPerSecond) {
    return bytesPerSecond > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                  : static_cast<uint32_t>(bytesPerSecond);
}

}  // namespace GxImp
