/*
 * Decompresses a chunked payload whose first chunk holds a compressed image, and reads such a
 * payload's info record without decoding it. DecompressPayload parses the chunks and checks the
 * compressed chunk against the setup: descriptor hash, padding, status, pixel format and exact
 * piece sizes. It locates the encoded words, coding states, last lines and packed mapping table.
 * It then decodes the image to the start of the output and, unless only the image is wanted,
 * appends an image tag, a copy of the info record with its data-present bit cleared, and every
 * other chunk with its tag. ReadCompressedImageInfo and ReadCompressedImageDescriptorHash reuse
 * the same parsing but only copy fields from the record.
 */
#include "compression/CompressedPayload.h"

#include "compression/ByteOrder.h"
#include "compression/ChunkTags.h"
#include "compression/CompressedPixelFormats.h"
#include "compression/CompressionExceptions.h"

#include <cstring>
#include <limits>
#include <vector>

namespace Compression {

namespace {

// Example: 10 becomes 12, and 12 stays 12.
constexpr uint64_t RoundUpToFour(uint64_t size) { return size + GetPaddingToFour(size); }

// Only the masked code is passed in: 0 maps to Ok, 1 to Failed, and anything else to Unknown.
CompressionStatus StatusFromCode(uint32_t code) {
    if (code == 0)
        return CompressionStatus::Ok;
    return code == 1 ? CompressionStatus::Failed : CompressionStatus::Unknown;
}

// ceil(bitsPerPixel x width x height / 8), or false when it does not fit a size_t.
bool ComputeImageSize(uint32_t pixelFormat, uint64_t width, uint64_t height, uint64_t* imageSize) {
    // Width and height come from 32-bit fields, so the product fits the 128-bit type. Example: 12
    // bits times 3 times 1 is 36 bits, which rounds up to 5 bytes.
    const unsigned __int128 bits =
        static_cast<unsigned __int128>(BitsPerPixel(pixelFormat)) * width * height;  // below 2^72
    const unsigned __int128 bytes = (bits + 7) / 8;
    if (bytes > std::numeric_limits<size_t>::max())
        return false;
    *imageSize = static_cast<uint64_t>(bytes);
    return true;
}

// Image padded to four, both trailers and the other chunks; false on overflow.
bool ComputePayloadSize(uint64_t imageSize, uint64_t otherChunksSize, uint64_t* payloadSize) {
    uint64_t size = 0;
    // Each builtin returns true when the sum wraps, which rejects the size.
    if (__builtin_add_overflow(RoundUpToFour(imageSize), DecompressedTrailerSize, &size) ||
        __builtin_add_overflow(size, otherChunksSize, &size) || size > std::numeric_limits<size_t>::max())
        return false;
    *payloadSize = size;
    return true;
}

// The info record is the last CompressedInfoSize bytes of the chunk; callers check the chunk
// length first.
const uint8_t* InfoOf(const ChunkEntry& chunk) { return chunk.data + chunk.length - CompressedInfoSize; }

void FillFromInfo(const uint8_t* info, CompressedImageInfo* result) {
    result->pixelFormat = LoadLE32(info + InfoPixelFormat);
    result->width = LoadLE32(info + InfoWidth);
    result->height = LoadLE32(info + InfoHeight);
    result->offsetX = LoadLE32(info + InfoOffsetX);
    result->offsetY = LoadLE32(info + InfoOffsetY);
}

// Where a decode finds its pieces within the compressed chunk.
struct ChunkLayout {
    std::vector<uint64_t> mappingTable;
    EncodedImage encoded;
    uint64_t imageSize = 0;
};

// Checks one compressed chunk against the decompressor and locates its pieces.
ChunkLayout ReadCompressedChunk(const DecompressionSetup& setup, const ChunkEntry& chunk,
                                CompressedImageInfo* result) {
    if (chunk.length < CompressedInfoSize)
        throw RuntimeException("Compressed image seems to be corrupt.");
    const uint8_t* info = InfoOf(chunk);
    // A setup whose hash is not 4 bytes never matches, so every such image is rejected.
    if (setup.hashSize != 4 || std::memcmp(setup.hash, info + InfoDescriptorHash, 4) != 0)
        throw RuntimeException("Image was compressed with a different compression descriptor.");
    if (LoadLE16(info + InfoPaddingX) != 0 || LoadLE16(info + InfoPaddingY) != 0)
        throw RuntimeException("Decompression of padded images is not supported by the decompressor yet.");
    FillFromInfo(info, result);
    // Both were checked to be zero above.
    result->paddingX = 0;
    result->paddingY = 0;
    const uint32_t status = LoadLE32(info + InfoStatus);
    // The low code bits give the status; the compression type and data-present flags are separate
    // bits of the same word.
    result->status = StatusFromCode(status & StatusCodeMask);
    if (result->status != CompressionStatus::Ok)
        throw RuntimeException("Image was not compressed successfully.");
    result->compressionType = (status & StatusCompressionType) != 0;
    result->hasCompressedData = (status & StatusCompressedDataPresent) != 0;
    if (!result->hasCompressedData)
        throw RuntimeException("No compressed data is present in this image.");
    CompressedPixelLayout pixel{};
    if (!LookupCompressedPixelFormat(result->pixelFormat, &pixel))
        throw RuntimeException("Incompatible pixel format found in compressed image.");
    if (pixel.bitsPerSample != setup.symbolBits)
        throw RuntimeException("Compression descriptor is not consistent with pixel format.");
    // The whole record, which ends with the info, must fit, because the encoded length is read
    // from its start.
    if (chunk.length < CompressedRecordSize)
        throw RuntimeException("Compressed image seems to be corrupt.");
    // encodedLength counts the encoded words followed by the coding states, so it cannot be
    // smaller than the states alone.
    const uint64_t encodedLength = LoadLE32(chunk.data + chunk.length - CompressedRecordSize);
    if (encodedLength < setup.codingStateBytes)
        throw RuntimeException("Invalid compressed data length found.");
    // Below 2^56 and 2^33: none of these sums can overflow.
    const uint64_t bitsPerPixel = BitsPerPixel(result->pixelFormat);
    // Holds rows lines of width pixels, bit-packed and padded to four. Example: width 100, 2 rows
    // and 12 bits give 2400 bits, which is 300 bytes.
    const uint64_t lastLinesSize = RoundUpToFour((result->width * setup.rows * bitsPerPixel + 7) / 8);
    const uint64_t lastLinesOffset = RoundUpToFour(encodedLength);
    const uint64_t mappingOffset = lastLinesOffset + lastLinesSize;
    // The pieces must fill the chunk exactly: encoded data padded to four, then last lines, then
    // the mapping table padded to four, then the record.
    if (chunk.length - CompressedRecordSize != mappingOffset + RoundUpToFour(setup.mappingTableBytes))
        throw RuntimeException("Invalid size of compressed data found.");

    ChunkLayout layout;
    if (!ComputeImageSize(result->pixelFormat, result->width, result->height, &layout.imageSize))
        throw RuntimeException("Compressed image seems to be corrupt.");
    const uint64_t regions = setup.columns * setup.rows;
    const uint8_t* packed = chunk.data + mappingOffset;
    layout.mappingTable.resize(regions);
    // Table numbers are 4 bits, two per byte, with the high nibble first. Example: byte 0x3A gives
    // region 0 table 3 and region 1 table 10.
    for (uint64_t region = 0; region < regions; ++region) {
        const uint8_t byte = packed[region / 2];
        layout.mappingTable[region] = region % 2 == 0 ? byte >> 4 : byte & 0x0F;
    }
    // Counts samples, not pixels, so multi-component formats multiply the width.
    layout.encoded.lineLength = result->width * pixel.components;
    layout.encoded.height = result->height;
    layout.encoded.mappingTable = layout.mappingTable.data();
    layout.encoded.encodedSize = encodedLength - setup.codingStateBytes;
    layout.encoded.encoded = chunk.data;
    // The coding states sit directly after the encoded words, at the end of the encodedLength
    // bytes.
    layout.encoded.codingStates = chunk.data + layout.encoded.encodedSize;
    layout.encoded.lastLines = chunk.data + lastLinesOffset;
    return layout;
}

// The single compressed chunk, which must come first; null when there is none.
// Throws for a second one or one in another place, and for one too short for its info.
const ChunkEntry* FindCompressedChunk(const std::vector<ChunkEntry>& chunks) {
    const ChunkEntry* compressed = nullptr;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].id != CompressedChunkId)
            continue;
        if (compressed)
            throw RuntimeException("Multiple compressed chunks found. Compressed image seems to be corrupt.");
        if (i != 0)
            throw RuntimeException("Compressed chunk is not the first chunk. Compressed image seems to be corrupt.");
        // Unlike DecompressPayload's loop, this also checks the length here, because its callers
        // read the info record straight away.
        if (chunks[i].length < CompressedInfoSize)
            throw RuntimeException("Compressed image seems to be corrupt.");
        compressed = &chunks[i];
    }
    return compressed;
}

uint64_t OtherChunksSize(const std::vector<ChunkEntry>& chunks) {
    uint64_t size = 0;  // bounded by the payload size
    for (const ChunkEntry& chunk : chunks)
        if (chunk.id != CompressedChunkId)
            size += chunk.length + ChunkTagSize;
    return size;
}

}  // namespace

CompressedImageInfo DecompressPayload(const DecompressionSetup& setup, void* output, size_t* outputSize,
                                      const void* payload, size_t payloadSize, bool imageOnly) {
    std::vector<ChunkEntry> chunks;
    // A local copy, so that detection does not alter the setup; the written tags below still
    // follow setup.endianness.
    uint32_t endianness = setup.endianness;
    if (!ParseChunkList(&chunks, static_cast<const uint8_t*>(payload), payloadSize, &endianness))
        throw RuntimeException("Could not parse chunk data.");
    CompressedImageInfo result;
    const ChunkEntry* compressed = nullptr;
    ChunkLayout layout;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].id != CompressedChunkId)
            continue;
        if (compressed)
            throw RuntimeException("Multiple compressed chunks found. Compressed image seems to be corrupt.");
        if (i != 0)
            throw RuntimeException("Compressed chunk is not the first chunk. Compressed image seems to be corrupt.");
        compressed = &chunks[i];
        // A second compressed chunk throws on the next matching pass, before layout could be
        // overwritten.
        layout = ReadCompressedChunk(setup, chunks[i], &result);
    }
    if (!compressed)
        throw RuntimeException("No compressed data is present in this image.");

    const uint64_t imageSize = layout.imageSize;
    const uint64_t paddedImageSize = RoundUpToFour(imageSize);
    uint64_t payloadOut = 0;
    if (!ComputePayloadSize(imageSize, OtherChunksSize(chunks), &payloadOut))
        throw RuntimeException("Compressed image seems to be corrupt.");
    result.decompressedImageSize = imageSize;
    result.decompressedPayloadSize = payloadOut;
    // The capacity is checked before anything is written to output.
    if (*outputSize < (imageOnly ? imageSize : payloadOut))
        throw InvalidArgumentException("Insufficient output buffer size passed.");
    // The image chunk's length is a 32-bit tag field.
    if (!imageOnly && paddedImageSize > std::numeric_limits<uint32_t>::max())
        throw RuntimeException("Compressed image seems to be corrupt.");

    // The decoded image goes to the start of output, as the payload's first chunk.
    setup.decoder->Decode(DecodedImage{static_cast<size_t>(imageSize), output}, layout.encoded);
    if (imageOnly) {
        *outputSize = static_cast<size_t>(imageSize);
        return result;
    }

    // Tags are written big-endian only when the setup names big-endian; any other setting,
    // including detection, writes little-endian.
    const bool bigEndian = setup.endianness == ChunkTagBigEndian;
    auto* out = static_cast<uint8_t*>(output);
    // The tag follows the padded image; the padding bytes themselves are not written here.
    size_t position = static_cast<size_t>(paddedImageSize);
    WriteChunkTag(out + position, ImageChunkId, static_cast<uint32_t>(paddedImageSize), bigEndian);
    position += ChunkTagSize;
    std::memcpy(out + position, InfoOf(*compressed), CompressedInfoSize);
    // The copied record no longer claims compressed data, because the output carries the plain
    // image instead.
    StoreLE32(out + position + InfoStatus,
              LoadLE32(out + position + InfoStatus) & ~StatusCompressedDataPresent);
    position += CompressedInfoSize;
    WriteChunkTag(out + position, CompressedChunkId, CompressedInfoSize, bigEndian);
    position += ChunkTagSize;
    for (const ChunkEntry& chunk : chunks) {
        if (chunk.id == CompressedChunkId)
            continue;
        // memmove stays defined even when the source chunk and the destination overlap.
        std::memmove(out + position, chunk.data, chunk.length);
        position += chunk.length;
        WriteChunkTag(out + position, chunk.id, chunk.length, bigEndian);
        position += ChunkTagSize;
    }
    *outputSize = position;
    return result;
}

bool ReadCompressedImageInfo(CompressedImageInfo* info, const void* payload, size_t payloadSize,
                             uint32_t endianness) {
    if (!payload)
        throw InvalidArgumentException("No grab buffer passed.");
    if (payloadSize == 0)
        throw InvalidArgumentException("Invalid payload size passed.");
    if (!info)
        throw InvalidArgumentException("No compressed image info passed.");
    std::vector<ChunkEntry> chunks;
    if (!ParseChunkList(&chunks, static_cast<const uint8_t*>(payload), payloadSize, &endianness))
        return false;
    const ChunkEntry* compressed = nullptr;
    // Misplaced or duplicate compressed chunks make this reader return false instead of throwing.
    try {
        compressed = FindCompressedChunk(chunks);
    } catch (const RuntimeException&) {
        return false;
    }
    if (!compressed)
        return false;
    CompressedImageInfo result;
    const uint8_t* record = InfoOf(*compressed);
    FillFromInfo(record, &result);
    result.paddingX = LoadLE16(record + InfoPaddingX);
    result.paddingY = LoadLE16(record + InfoPaddingY);
    const uint32_t status = LoadLE32(record + InfoStatus);
    result.status = StatusFromCode(status & StatusCodeMask);
    result.compressionType = (status & StatusCompressionType) != 0;
    result.hasCompressedData = (status & StatusCompressedDataPresent) != 0;
    // Sizes are computed only when data is present; otherwise they keep their zero defaults.
    if (result.hasCompressedData) {
        // Sizes that do not fit 64 bits come only from a corrupt record.
        if (!ComputeImageSize(result.pixelFormat, result.width, result.height, &result.decompressedImageSize) ||
            !ComputePayloadSize(result.decompressedImageSize, OtherChunksSize(chunks), &result.decompressedPayloadSize))
            return false;
    }
    *info = result;
    return true;
}

void ReadCompressedImageDescriptorHash(void* buffer, size_t* size, const void* payload, size_t payloadSize,
                                       uint32_t endianness) {
    if (!size)
        throw InvalidArgumentException("No hash size passed.");
    if (!payload)
        throw InvalidArgumentException("No grab buffer passed.");
    if (payloadSize == 0)
        throw InvalidArgumentException("Invalid payload size passed.");
    std::vector<ChunkEntry> chunks;
    if (!ParseChunkList(&chunks, static_cast<const uint8_t*>(payload), payloadSize, &endianness))
        throw RuntimeException("Could not parse chunk data.");
    // Unlike ReadCompressedImageInfo, chunk-order errors here propagate as exceptions.
    const ChunkEntry* compressed = FindCompressedChunk(chunks);
    if (!compressed)
        throw RuntimeException("No compressed data is present in this image.");
    // A null buffer asks only for the hash size.
    if (!buffer) {
        *size = 4;
        return;
    }
    if (*size < 4)
        throw InvalidArgumentException("Insufficient hash size passed.");
    std::memcpy(buffer, InfoOf(*compressed) + InfoDescriptorHash, 4);
    *size = 4;
}

}  // namespace Compression
