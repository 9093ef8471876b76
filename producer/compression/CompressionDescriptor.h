// The compression descriptor: the block in the camera's memory that describes its coder.
// A 20-byte header of little-endian 16-bit words, then the coding tables as 4-bit
// exponents, two to a byte with the even symbol in the high nibble.
#pragma once

#include "compression/ANSDecoder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Compression {

constexpr size_t DescriptorHeaderSize = 20;
constexpr size_t DescriptorParameterOffset = 4;
constexpr uint16_t DescriptorType = 1;
constexpr uint16_t DescriptorVersion = 1;
constexpr uint16_t DescriptorMethod = 1;
constexpr uint64_t MaxCodingTables = 16;  // the per-image mapping table holds 4-bit indexes
constexpr uint16_t DescriptorFlagBigEndianTags = 0x0001;

// The eight parameter words that follow type and version.
enum DescriptorWord : size_t {
    WordMethod,
    WordFlags,
    WordSymbolBits,
    WordRangeBits,
    WordColumns,
    WordRows,
    WordMultipliers,
    WordTableCount,
    DescriptorWordCount
};

struct DescriptorContents {
    std::array<uint16_t, DescriptorWordCount> words{};
    // Per table 2^symbolBits frequencies; empty for a symbol width no decoder takes.
    std::vector<std::vector<uint16_t>> tables;
};

// Checks the header and the tables' extent and expands the tables. The coding
// parameters themselves are the decoder's to judge (MakeCodingParameters).
DescriptorContents ParseCompressionDescriptor(const uint8_t* descriptor, size_t size);

// The decoder's view of parsed contents; `tablePointers` receives the table array the
// result points into and must outlive it.
CodingParameters MakeCodingParameters(const DescriptorContents& contents,
                                      std::vector<const uint16_t*>& tablePointers);

}  // namespace Compression
