/*
 * Implements the integer colour conversions and the two cached colour tables of the depth
 * displays. hsvToRgb and rgbToHsv work on a 0..255 hue in six sectors. channelFactors repeats
 * hsvToRgb's arithmetic without the final multiplication by the value, so Shading::learn can store
 * per-colour factors that reproduce hsvToRgb for any later value. rampTable is built from
 * rampColor on its first call and only read after that.
 */
#include "DepthColors.h"

#include <algorithm>

namespace DepthColors {

Rgb hsvToRgb(Hsv hsv) {
    const uint32_t h = hsv.hue, s = hsv.saturation, v = hsv.value;
    const auto byte = [](uint32_t x) { return static_cast<uint8_t>(x); };
    if (s == 0)
        return {byte(v), byte(v), byte(v)};
    const uint32_t sector = h / 43;
    // rem is the position inside the sector, scaled to 0..252. Example: hue 50, saturation 255 and
    // value 200 give sector 1, rem 42, p 0, q 167 and t 33, so the result is {167, 200, 0}.
    const uint32_t rem = (h - sector * 43) * 6;
    const uint8_t p = byte(((255 - s) * v) >> 8);
    const uint8_t q = byte(((255 - ((s * rem) >> 8)) * v) >> 8);
    const uint8_t t = byte(((255 - ((s * (255 - rem)) >> 8)) * v) >> 8);
    switch (sector) {
    case 0:
        return {byte(v), t, p};
    case 1:
        return {q, byte(v), p};
    case 2:
        return {p, byte(v), t};
    case 3:
        return {p, q, byte(v)};
    case 4:
        return {t, p, byte(v)};
    default:
        return {byte(v), p, q};
    }
}

Hsv rgbToHsv(Rgb rgb) {
    const int r = rgb.red, g = rgb.green, b = rgb.blue;
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    if (max == 0)
        return {0, 0, 0};
    // max is at least 1 here, so the division is defined. s is 0 only when all three channels are
    // equal, which also keeps span from being 0 below.
    const int s = 255 * (max - min) / max;
    if (s == 0)
        return {0, 0, static_cast<uint8_t>(max)};
    const int span = max - min;
    int h;
    // Example: {200, 100, 0} gives s 255, span 200 and h = 43 x 100 / 200 = 21, so the result is
    // {21, 255, 200}.
    if (max == r)
        h = 43 * (g - b) / span;
    else if (max == g)
        h = 85 + 43 * (b - r) / span;
    else
        h = 171 + 43 * (r - g) / span;
    // A negative hue wraps round the circle.
    return {static_cast<uint8_t>(h), static_cast<uint8_t>(s), static_cast<uint8_t>(max)};
}

const RampTable& rampTable() {
    // A function-local static, so C++ builds it once, on the first call, and concurrent first
    // callers wait for it.
    static const RampTable table = [] {
        RampTable colors{};
        // Codes 1 to 63 share the colour of code 1; code 0 alone is black.
        for (size_t i = 0; i < kRampBlack; ++i)
            colors[i] = rampColor(i == 0 ? 1 : static_cast<int64_t>(i << 6));
        colors[kRampBlack] = rampColor(0);
        colors[kRampBlue] = rampColor(-1);
        return colors;
    }();
    return table;
}

namespace {

// Channel factors of hsvToRgb for a hue and saturation: a channel is (factor x value) >> 8,
// with 256 for the channels that are the value itself.
std::array<uint16_t, 3> channelFactors(Hsv hsv) {
    const uint32_t h = hsv.hue, s = hsv.saturation;
    if (s == 0)
        return {256, 256, 256};
    const uint32_t sector = h / 43;
    const uint32_t rem = (h - sector * 43) * 6;
    const auto factor = [](uint32_t x) { return static_cast<uint16_t>(x); };
    // v is 256 so that (256 x value) >> 8 gives value exactly. p, q and t are hsvToRgb's terms
    // before they are multiplied by the value.
    const uint16_t v = 256, p = factor(255 - s), q = factor(255 - ((s * rem) >> 8)),
                   t = factor(255 - ((s * (255 - rem)) >> 8));
    switch (sector) {
    case 0:
        return {v, t, p};
    case 1:
        return {q, v, p};
    case 2:
        return {p, v, t};
    case 3:
        return {p, q, v};
    case 4:
        return {t, p, v};
    default:
        return {v, p, q};
    }
}

}  // namespace

void Shading::learn(Entry& entry, uint32_t key, Rgb rgb) {
    entry.key = key;
    // Overwrites whichever colour held the slot, so two colours that hash alike evict each other
    // and are learned again.
    entry.factors = channelFactors(rgbToHsv(rgb));
}

}  // namespace DepthColors
