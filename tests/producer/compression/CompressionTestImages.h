// Images and compressed payloads for the decompression tests, made by the test encoder.
#pragma once

#include "CompressionEncoder.h"

#include <cstdint>
#include <vector>

namespace compression_test {

using namespace CompressionEncoder;

// Holds matching inputs from one encode: the descriptor, its serialized bytes for constructing
// CDecompressor, the region-to-table mapping, the source image and the compressed chunk made from
// them.
struct EncodedImageCase {
    Descriptor descriptor;
    std::vector<uint8_t> descriptorBytes;
    std::vector<uint8_t> mapping;
    Image image;
    CompressedChunk chunk;
};

// Tables fitted to the image, regions dealt round-robin to `tableCount` tables.
inline EncodedImageCase EncodeCase(const CoderShape& shape, uint32_t pixelFormat, uint32_t width, uint32_t height,
                                   size_t tableCount, uint32_t seed = 1, bool bigEndianTags = false) {
    EncodedImageCase c;
    c.image = SyntheticImage(pixelFormat, width, height, shape.symbolBits, seed);
    c.descriptor.shape = shape;
    // Only the descriptor records the tag order here; PayloadOf must be given the same order
    // separately.
    c.descriptor.flags = bigEndianTags ? 1 : 0;
    const size_t regions = size_t{shape.columns} * shape.rows;
    for (size_t region = 0; region < regions; ++region)
        c.mapping.push_back(static_cast<uint8_t>((regions - 1 - region) % tableCount));
    c.descriptor.tables = TablesForImage(shape, c.mapping, tableCount, c.image);
    c.descriptorBytes = c.descriptor.Serialize();
    c.chunk = EncodeImage(c.descriptor, c.mapping, c.image);
    return c;
}

inline std::vector<uint8_t> PayloadOf(const CompressedChunk& chunk, bool bigEndianTags = false,
                                      const std::vector<Chunk>& after = {}) {
    // The compressed chunk is always placed first, ahead of any `after` chunks, as the
    // decompressor requires.
    std::vector<Chunk> chunks{Chunk{CompressedChunkId, chunk.Serialize()}};
    chunks.insert(chunks.end(), after.begin(), after.end());
    return BuildChunkPayload(chunks, bigEndianTags);
}

}  // namespace compression_test
