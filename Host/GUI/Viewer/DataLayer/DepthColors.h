// The colours of the depth displays: the ramp that turns a 16-bit depth code into a
// colour (black for 0, then red, yellow, green, cyan and blue; blue for anything out of
// range) and the integer HSV conversions that shade a depth colour by the intensity.
#pragma once

#include <cstdint>

namespace DepthColors {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// Hue 0 to 255 in six sectors of 43.
struct Hsv {
    uint8_t hue = 0;
    uint8_t saturation = 0;
    uint8_t value = 0;
};

inline bool operator==(Rgb a, Rgb b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }
inline bool operator==(Hsv a, Hsv b) {
    return a.hue == b.hue && a.saturation == b.saturation && a.value == b.value;
}

Rgb hsvToRgb(Hsv hsv);
Hsv rgbToHsv(Rgb rgb);

// The ramp's colour of depth code t; 0 is black (the background stays), anything outside
// 0 to 65535 blue.
inline Rgb rampColor(int64_t t) {
    if (t < 0 || t > 65535)
        return {0, 0, 255};
    if (t == 0)
        return {0, 0, 0};
    const auto q = static_cast<uint8_t>(t >> 6);
    const auto rising = q;
    const auto falling = static_cast<uint8_t>(255 - q);
    switch (t >> 14) {
    case 0:
        return {255, rising, 0};
    case 1:
        return {falling, 255, 0};
    case 2:
        return {0, 255, rising};
    default:
        return {0, falling, 255};
    }
}

}  // namespace DepthColors
