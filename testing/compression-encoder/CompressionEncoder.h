// A test encoder for compressed camera images: what a camera with compressed transfer
// sends, written from the format alone. It builds compression descriptors and compressed
// chunk payloads for chosen images, and lets a test take any piece apart before it
// serialises them. Never shipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace CompressionEncoder {

// The coder's shape as a descriptor states it.
struct CoderShape {
    uint16_t symbolBits = 8;
    uint16_t rangeBits = 10;
    uint16_t columns = 2;
    uint16_t rows = 2;
    uint16_t multipliers = 4;
};

// One coding table: per symbol the exponent e (0 to 15) of its frequency 2^e.
using TableExponents = std::vector<uint8_t>;

struct Descriptor {
    uint16_t type = 1;
    uint16_t version = 1;
    uint16_t method = 1;
    uint16_t flags = 0;  // bit 0: big-endian chunk tags
    CoderShape shape;
    std::optional<uint16_t> tableCountOverride;  // what the header claims, when not tables.size()
    std::vector<TableExponents> tables;
    std::vector<uint8_t> trailing;  // bytes after the tables

    std::vector<uint8_t> Serialize() const;
};

// Every symbol the same frequency; needs rangeBits - symbolBits <= 15.
TableExponents UniformTable(const CoderShape& shape);
// Powers of two that follow the counts (one per symbol) and sum to 2^rangeBits.
TableExponents TableForCounts(const std::vector<uint64_t>& counts, const CoderShape& shape);

// The descriptor's 32-bit content identifier: SHA-1, its words folded by exclusive or.
uint32_t DescriptorHash(const std::vector<uint8_t>& descriptor);

struct Image {
    uint32_t pixelFormat = 0x01080001;  // Mono8
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t offsetX = 0;
    uint32_t offsetY = 0;
    std::vector<uint8_t> bytes;  // 8-bit samples, or 16-bit little-endian ones

    uint32_t Components() const;
    size_t SampleBytes() const;
    size_t LineLength() const { return static_cast<size_t>(width) * Components(); }  // samples
    uint32_t Sample(size_t x, size_t y) const;
};

// A smooth gradient with noise, every sample within `symbolBits`: compresses about as
// well as a camera image.
Image SyntheticImage(uint32_t pixelFormat, uint32_t width, uint32_t height, unsigned symbolBits, uint32_t seed);

// The pieces of one compressed chunk, in the order they travel.
struct CompressedChunk {
    std::vector<uint16_t> words;   // the rANS word stream, first emitted first
    std::vector<uint32_t> states;  // the final coder states, by state number
    std::vector<uint8_t> lastLines;
    std::vector<uint8_t> mapping;  // table number per region
    std::optional<uint32_t> encodedLengthOverride;
    uint32_t pixelFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t offsetX = 0;
    uint32_t offsetY = 0;
    uint16_t paddingX = 0;
    uint16_t paddingY = 0;
    uint32_t descriptorHash = 0;
    uint32_t status = 1u << 9;  // success, compressed data present

    std::vector<uint8_t> Serialize() const;
};

// Encodes `image` with the descriptor's tables; `mapping` names a table per region
// (columns x rows entries). Sample values must fit the symbol bits.
CompressedChunk EncodeImage(const Descriptor& descriptor, const std::vector<uint8_t>& mapping, const Image& image);

// Tables fitted to the image's own vertical differences, one per distinct mapping entry.
std::vector<TableExponents> TablesForImage(const CoderShape& shape, const std::vector<uint8_t>& mapping,
                                           size_t tableCount, const Image& image);

struct Chunk {
    uint32_t id = 0;
    std::vector<uint8_t> data;
};
constexpr uint32_t CompressedChunkId = 0x2F909AEA;
constexpr uint32_t ImageChunkId = 0x617D18DB;

// Chunks packed front to back, each followed by its tag (id, length).
std::vector<uint8_t> BuildChunkPayload(const std::vector<Chunk>& chunks, bool bigEndianTags);

}  // namespace CompressionEncoder
