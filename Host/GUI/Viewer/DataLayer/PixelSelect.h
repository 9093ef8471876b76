// Choices between a valid and an invalid pixel made with bit masks instead of branches:
// where valid and invalid pixels are mixed at random, a branch on the validity would be
// mispredicted for every other pixel, which costs more than the work it skips.
#pragma once

#include <cstdint>

namespace PixelSelect {

// All ones for an index-map entry of -1 (no point), else 0.
inline uint32_t invalidMask(int32_t entry) { return static_cast<uint32_t>(entry >> 31); }

// The slot a pixel's value goes to: its entry, or `scratch` for a pixel without a point.
inline uint32_t slotOf(int32_t entry, uint32_t scratch) {
    const uint32_t invalid = invalidMask(entry);
    return (static_cast<uint32_t>(entry) & ~invalid) | (scratch & invalid);
}

// `value` for a pixel with a point, `background` for one without.
template <typename T>
T valueOrBackground(int32_t entry, T value, T background) {
    const auto invalid = static_cast<T>(invalidMask(entry));
    return static_cast<T>((value & ~invalid) | (background & invalid));
}

}  // namespace PixelSelect
