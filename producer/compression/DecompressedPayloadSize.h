// How large a compressed transfer's payload becomes once decompressed: the image rounded
// up to whole 32-bit words, the 48-byte image chunk and the camera's extra chunk data.
#pragma once

#include <cstdint>

namespace Compression {

constexpr uint64_t kDecompressedImageChunkBytes = 48;

constexpr uint64_t ComputeDecompressedPayloadSize(uint32_t decompressedImageSize, uint32_t extraChunkDataSize) {
    return ((uint64_t{decompressedImageSize} + 3) & ~uint64_t{3}) + kDecompressedImageChunkBytes +
           extraChunkDataSize;
}

}  // namespace Compression
