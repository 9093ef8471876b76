// A register address or value as the documents and the request log write it: "0x" and
// upper-case hex digits without leading zeros.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace camsim {

inline std::string HexText(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace camsim
