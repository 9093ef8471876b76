// 64-bit node quantities (limits, values, increments, display precisions) in the 32 bits
// that Qt's spin boxes and sliders hold.
#pragma once

#include <cstdint>
#include <limits>

// Values beyond the 32-bit range become its nearest end; all others pass unchanged.
constexpr int32_t saturateToInt32(int64_t value)
{
    return value > std::numeric_limits<int32_t>::max()   ? std::numeric_limits<int32_t>::max()
           : value < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                         : static_cast<int32_t>(value);
}
