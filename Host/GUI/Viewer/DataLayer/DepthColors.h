// The colours of the depth displays: the ramp that turns a 16-bit depth code into a
// colour (black for 0, then red, yellow, green, cyan and blue; blue for anything out of
// range) and the integer HSV conversions that shade a depth colour by the intensity.
#pragma once

#include <array>
#include <cstddef>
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

// The ramp changes colour every 64 codes: its colours by code >> 6, then black and blue,
// so that ramp[rampIndex(t)] is rampColor(t) for every t without a branch on t's segment.
constexpr size_t kRampBlack = 1024;
constexpr size_t kRampBlue = 1025;
using RampTable = std::array<Rgb, 1026>;
const RampTable& rampTable();
inline size_t rampIndex(int64_t t) {
    const size_t inside = t == 0 ? kRampBlack : static_cast<size_t>(t >> 6);
    return t < 0 || t > 65535 ? kRampBlue : inside;
}

// hsvToRgb(rgbToHsv(rgb) with its value replaced), for the many pixels of few colours of a
// depth map. For one colour each channel of the result is the new value times a factor
// that only the hue and saturation decide, so each colour's factors are worked out once
// and kept in a small table.
class Shading {
public:
    Rgb shade(Rgb rgb, uint32_t value) {
        const uint32_t key = rgb.red | rgb.green << 8 | rgb.blue << 16 | 1u << 24;
        Entry& entry = entries[(key * 2654435761u) >> 22];
        if (entry.key != key)
            learn(entry, key, rgb);
        const auto channel = [&](size_t i) { return static_cast<uint8_t>((entry.factors[i] * value) >> 8); };
        return {channel(0), channel(1), channel(2)};
    }

private:
    struct Entry {
        uint32_t key = 0;  // the colour with bit 24 set; 0 for an empty entry
        std::array<uint16_t, 3> factors{};
    };
    static void learn(Entry& entry, uint32_t key, Rgb rgb);

    std::array<Entry, 1024> entries{};
};

}  // namespace DepthColors
