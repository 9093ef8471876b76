// The pixel formats a compressed image may have, with what the coder sees of them.
#pragma once

#include <cstdint>

namespace Compression {

struct CompressedPixelLayout {
    uint32_t components;     // samples per pixel
    uint32_t bitsPerSample;  // must equal the descriptor's symbol bits
};

// False for a format that is never compressed.
bool LookupCompressedPixelFormat(uint32_t pixelFormat, CompressedPixelLayout* layout);

// Bits 16 to 23 of a PFNC value: the bits one pixel occupies.
constexpr uint32_t BitsPerPixel(uint32_t pixelFormat) { return (pixelFormat >> 16) & 0xFF; }

}  // namespace Compression
