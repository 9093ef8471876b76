// What the info record of one compressed image says, as a decompression reports it.
#pragma once

#include <cstdint>

namespace Compression {

enum class CompressionStatus : uint32_t {
    Ok = 0,
    Failed = 1,   // the camera reported that it could not compress the image
    Unknown = 2,  // any other code, or nothing read yet
};

struct CompressedImageInfo {
    bool hasCompressedData = false;
    CompressionStatus status = CompressionStatus::Unknown;
    bool compressionType = false;
    uint32_t pixelFormat = 0;  // PFNC value
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t offsetX = 0;
    uint64_t offsetY = 0;
    uint64_t paddingX = 0;
    uint64_t paddingY = 0;
    uint64_t decompressedImageSize = 0;    // the plain image alone
    uint64_t decompressedPayloadSize = 0;  // image, its padding and the rewritten chunks
};

}  // namespace Compression
