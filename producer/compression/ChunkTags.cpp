/*
 * Reads and writes 8-byte chunk tags and splits a payload into its chunks by walking tags back
 * from the end. ParseChunks reads the last tag, takes the length bytes before it as that chunk's
 * data, and then moves to the tag in front of the data. It repeats this until the data reaches the
 * first payload byte exactly; any mismatch clears the list and returns false. ParseChunkList
 * derives a byte swap from a declared endianness and the host's. In detect mode it tries
 * unswapped, then swapped parsing, and accepts the first result that contains a compressed chunk.
 */
#include "compression/ChunkTags.h"

#include "compression/ByteOrder.h"
#include "compression/CompressionExceptions.h"

#include <algorithm>

namespace Compression {

uint32_t GetHostChunkTagEndianness() {
    // Both sides are compile-time constants, so the static holds the same value on every call.
    static const uint32_t host =
        __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ChunkTagLittleEndian : ChunkTagBigEndian;
    return host;
}

void ReadChunkTag(const uint8_t* tag, bool swap, uint32_t* id, uint32_t* length) {
    if (!tag || !id || !length)
        throw InvalidArgumentException("No data passed.");
    uint32_t first = LoadLE32(tag);
    uint32_t second = LoadLE32(tag + 4);
    // LoadLE32 reads in host order, so swapping reverses the bytes when the tags' order differs
    // from the host's.
    if (swap) {
        first = __builtin_bswap32(first);
        second = __builtin_bswap32(second);
    }
    *id = first;
    *length = second;
}

void WriteChunkTag(uint8_t* tag, uint32_t id, uint32_t length, bool bigEndian) {
    if (!tag)
        throw InvalidArgumentException("No data passed.");
    if (bigEndian) {
        StoreBE32(tag, id);
        StoreBE32(tag + 4, length);
    } else {
        StoreLE32(tag, id);
        StoreLE32(tag + 4, length);
    }
}

bool ParseChunks(std::vector<ChunkEntry>* chunks, const uint8_t* payload, size_t size, bool swap) {
    if (!chunks)
        throw InvalidArgumentException("No chunk list passed.");
    // An empty payload throws, while sizes 1 to 7 return false with the list cleared.
    if (size == 0)
        throw InvalidArgumentException("Invalid payload size passed.");
    if (!payload)
        throw InvalidArgumentException("No grab buffer passed.");
    chunks->clear();
    if (size < ChunkTagSize)
        return false;
    // Bytes in front of the chunk being looked at.
    size_t remainder = size - ChunkTagSize;
    for (;;) {
        ChunkEntry entry;
        ReadChunkTag(payload + remainder, swap, &entry.id, &entry.length);
        // The chunk's data would start before the payload.
        if (entry.length > remainder) {
            chunks->clear();
            return false;
        }
        entry.data = payload + remainder - entry.length;
        chunks->push_back(entry);
        if (entry.length == remainder)
            break;
        // Fewer bytes are left in front than another tag needs, so the tags cannot fill the
        // payload.
        if (remainder - entry.length < ChunkTagSize) {
            chunks->clear();
            return false;
        }
        // Cannot wrap, because the check above ensured remainder exceeds length by at least one
        // tag.
        remainder -= entry.length + ChunkTagSize;
    }
    // Chunks were collected last to first.
    std::reverse(chunks->begin(), chunks->end());
    return true;
}

bool ParseChunksFindCompressed(std::vector<ChunkEntry>* chunks, const uint8_t* payload, size_t size, bool swap) {
    // On a failed parse, chunks has already been cleared by ParseChunks.
    return ParseChunks(chunks, payload, size, swap) &&
           std::any_of(chunks->begin(), chunks->end(),
                       [](const ChunkEntry& chunk) { return chunk.id == CompressedChunkId; });
}

bool ParseChunkList(std::vector<ChunkEntry>* chunks, const uint8_t* payload, size_t size,
                    uint32_t* endianness) {
    if (!chunks)
        throw InvalidArgumentException("No chunk list passed.");
    if (!endianness)
        throw InvalidArgumentException("No chunk tag endianness passed.");
    const uint32_t host = GetHostChunkTagEndianness();
    switch (*endianness) {
    case ChunkTagLittleEndian:
    case ChunkTagBigEndian:
        // A swap is needed only when the declared order differs from the host's.
        return ParseChunks(chunks, payload, size, *endianness != host);
    case ChunkTagDetect:
        if (ParseChunksFindCompressed(chunks, payload, size, false)) {
            *endianness = host;
            return true;
        }
        // This second parse clears the chunks left by the first attempt.
        if (ParseChunksFindCompressed(chunks, payload, size, true)) {
            *endianness = host == ChunkTagLittleEndian ? ChunkTagBigEndian : ChunkTagLittleEndian;
            return true;
        }
        return false;
    // Returns false for an unknown endianness value without touching chunks.
    default:
        return false;
    }
}

}  // namespace Compression
