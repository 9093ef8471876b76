// A compressed chunk payload and its rewrite into the payload the camera would have sent
// uncompressed.
//
// Compressed chunk data: the rANS word stream followed by the final coder states (E bytes
// together), padding to 4, the raw last lines (padded to 4), the packed mapping table
// (padded to 4) and a 36-byte little-endian info record: E, then the 32 info bytes that
// travel on in the info chunk of the rewritten payload.
#pragma once

#include "compression/ANSDecoder.h"
#include "compression/CompressedImageInfo.h"

#include <cstddef>
#include <cstdint>

namespace Compression {

constexpr size_t CompressedInfoSize = 32;
constexpr size_t CompressedRecordSize = 36;  // the compressed length E, then the info
// Offsets within the 32 info bytes.
constexpr size_t InfoPixelFormat = 0;
constexpr size_t InfoWidth = 4;
constexpr size_t InfoHeight = 8;
constexpr size_t InfoOffsetX = 12;
constexpr size_t InfoOffsetY = 16;
constexpr size_t InfoPaddingX = 20;
constexpr size_t InfoPaddingY = 22;
constexpr size_t InfoDescriptorHash = 24;
constexpr size_t InfoStatus = 28;
constexpr uint32_t StatusCodeMask = 0xFF;
constexpr uint32_t StatusCompressionType = 1u << 8;
constexpr uint32_t StatusCompressedDataPresent = 1u << 9;
// Image chunk tag, info chunk, info chunk tag.
constexpr size_t DecompressedTrailerSize = 8 + CompressedInfoSize + 8;

// What a decompression uses of its decompressor, read under its shared lock.
struct DecompressionSetup {
    const CANSDecoder* decoder;
    uint64_t symbolBits;
    uint64_t columns;
    uint64_t rows;
    uint64_t multipliers;
    uint64_t codingStateBytes;
    uint64_t mappingTableBytes;
    const uint8_t* hash;  // 4 bytes
    size_t hashSize;
    uint32_t endianness;
};

CompressedImageInfo DecompressPayload(const DecompressionSetup& setup, void* output, size_t* outputSize,
                                      const void* payload, size_t payloadSize, bool imageOnly);

bool ReadCompressedImageInfo(CompressedImageInfo* info, const void* payload, size_t payloadSize,
                             uint32_t endianness);

void ReadCompressedImageDescriptorHash(void* buffer, size_t* size, const void* payload, size_t payloadSize,
                                       uint32_t endianness);

}  // namespace Compression
