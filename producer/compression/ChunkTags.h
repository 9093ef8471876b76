// GigE Vision chunk payloads: each chunk is its data followed by an 8-byte tag (id, then
// data length), packed from the first byte to the last, so a payload is read from its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Compression {

enum ChunkTagEndianness : uint32_t {
    ChunkTagLittleEndian = 0,
    ChunkTagBigEndian = 1,
    ChunkTagDetect = 2,  // host order first, then the other (the static readers only)
};

constexpr uint32_t CompressedChunkId = 0x2F909AEA;  // compressed image in; info chunk out
constexpr uint32_t ImageChunkId = 0x617D18DB;       // plain image out
constexpr size_t ChunkTagSize = 8;

struct ChunkEntry {
    uint32_t id = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
};

uint32_t GetHostChunkTagEndianness();

void ReadChunkTag(const uint8_t* tag, bool swap, uint32_t* id, uint32_t* length);
void WriteChunkTag(uint8_t* tag, uint32_t id, uint32_t length, bool bigEndian);

// The chunks in payload order; false when the tags do not fill the payload exactly.
bool ParseChunks(std::vector<ChunkEntry>* chunks, const uint8_t* payload, size_t size, bool swap);
// As ParseChunks, and true only when a chunk is a compressed one.
bool ParseChunksFindCompressed(std::vector<ChunkEntry>* chunks, const uint8_t* payload, size_t size, bool swap);
// Parses in the given endianness, or for ChunkTagDetect in the first one that yields a
// compressed chunk, which it then stores.
bool ParseChunkList(std::vector<ChunkEntry>* chunks, const uint8_t* payload, size_t size,
                    uint32_t* endianness);

constexpr uint64_t GetPaddingToFour(uint64_t size) { return (4 - size % 4) % 4; }

}  // namespace Compression
