// The camera's 44-byte description of compressed image transfer, read from device memory
// at the address that the maker's register directory gives. Devices store it in host
// (little-endian) or big-endian form; the form shows in the version and the
// identification-block length, whose valid values fit in their lowest byte.
#pragma once

#include <cstddef>
#include <cstdint>

// Packed to its wire layout: bind no reference to the 64-bit fields, copy them out.
#pragma pack(push, 4)
struct CompressionRegisterMap {
    uint32_t version;                // 1 to 15
    uint32_t mode;                   // 0 off, 1 or 2 compressed transfer, 3 and above count as off
    uint32_t descriptorLength;       // bytes of the compression descriptor
    uint64_t descriptorAddress;      // device memory address of the descriptor
    uint32_t identificationLength;   // bytes of the descriptor's identification block, 1 to 255
    uint64_t identificationAddress;  // device memory address of the identification block
    uint32_t payloadSize;
    uint32_t decompressedImageSize;
    uint32_t extraChunkDataSize;
};
#pragma pack(pop)

static_assert(sizeof(CompressionRegisterMap) == 44, "the record is 44 bytes on the wire and to callers");

namespace GxImp {

constexpr size_t kCompressionRegisterMapSize = 44;

// The fields as device memory holds them, read in host (little-endian) form.
CompressionRegisterMap DecodeCompressionRegisterMap(const uint8_t (&bytes)[kCompressionRegisterMapSize]);

// -1 host form, +1 big-endian form, 0 invalid.
int CompressionRegisterMapByteOrder(const CompressionRegisterMap& map);
bool CheckCompressionRegisterMap(const CompressionRegisterMap& map);
// Swaps every field at its width; applied to the big-endian form only.
void ConvertCompressionRegisterMap(CompressionRegisterMap& map);
void ResetCompressionRegisterMap(CompressionRegisterMap& map);
bool IsCompressedTransferActive(const CompressionRegisterMap& map);

}  // namespace GxImp
