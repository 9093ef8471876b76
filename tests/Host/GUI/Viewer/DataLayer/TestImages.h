// Small images for the writer tests: given samples row after row, with the row padding
// filled with a marker so that a file showing it would be caught.
#pragma once

#include "Image.h"

#include <cstring>
#include <vector>

namespace writer_tests {

constexpr uint8_t kPaddingMarker = 0xEE;

inline Image makeImage(Image::PixelType type, uint32_t width, uint32_t height, const std::vector<int>& samples)
{
    Image image(type, width, height);
    std::memset(image.getData(), kPaddingMarker, image.byteCount());
    const uint32_t perRow = width * Image::channelCount(type);
    const bool wide = Image::bitsPerChannel(type) == 16;
    for (uint32_t row = 0; row < height; ++row) {
        uint8_t* line = image.getData() + row * image.getStride();
        for (uint32_t i = 0; i < perRow; ++i) {
            const int value = samples.at(size_t{row} * perRow + i);
            if (wide) {
                const auto sample = static_cast<uint16_t>(value);
                std::memcpy(line + i * 2, &sample, 2);
            } else {
                line[i] = static_cast<uint8_t>(value);
            }
        }
    }
    return image;
}

// width x height x channels samples counting up from `first` by `step`, wrapping at `modulo`.
inline std::vector<int> rampSamples(size_t count, int first, int step, int modulo)
{
    std::vector<int> samples(count);
    for (size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<int>((first + static_cast<long long>(step) * static_cast<long long>(i)) % modulo);
    }
    return samples;
}

}  // namespace writer_tests
