/*
 * Reads the first local file header of a ZIP archive and inflates its raw deflate data with the
 * Boost.Iostreams zlib decompressor. CheckHeader validates the fixed fields and bounds and is
 * shared by three entry points, so GetZipEntryInfo, InflateZipEntry and IsZipEntry accept exactly
 * the same headers. DeclaredZipEntrySize checks only the signature. InflateZipEntry returns the
 * required capacity when given too small a buffer, so it can be called once to size the buffer and
 * once to fill it.
 */
#include "host/ZipEntry.h"

#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/filter/zlib.hpp>
#include <boost/iostreams/filtering_streambuf.hpp>

#include <algorithm>
#include <cstring>
#include <optional>

namespace ProducerHost {
namespace {

// Local file header (little-endian).
constexpr size_t kHeaderSize = 30;
// Byte offsets of the fields within the 30-byte local header, as the ZIP format lays them out.
constexpr size_t kSignatureOffset = 0;
constexpr size_t kVersionOffset = 4;
constexpr size_t kFlagsOffset = 6;
constexpr size_t kMethodOffset = 8;
constexpr size_t kCompressedSizeOffset = 18;
constexpr size_t kUncompressedSizeOffset = 22;
constexpr size_t kNameLengthOffset = 26;
constexpr size_t kExtraLengthOffset = 28;

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;  // "PK\3\4"
// Version 2.0, stored as 20 in the header's version field.
constexpr uint16_t kMinVersionNeeded = 20;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kMaxFlags = 0x3;  // bit 3 (sizes in a trailing data descriptor) and the rest refused

constexpr std::streamsize kCopyBlockSize = 4096;
constexpr int kRawDeflateWindowBits = 15;

uint16_t ReadU16(const uint8_t* p) {
    // Little-endian: p[0] is the low byte.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

struct LocalHeader {
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t nameLength;
    size_t dataOffset;  // of the compressed data, after the name and the extra field
};

std::optional<LocalHeader> CheckHeader(const uint8_t* data, size_t size) {
    if (data == nullptr || size < kHeaderSize)
        return std::nullopt;
    if (ReadU32(data + kSignatureOffset) != kLocalHeaderSignature || ReadU16(data + kVersionOffset) < kMinVersionNeeded ||
        ReadU16(data + kMethodOffset) != kMethodDeflate || ReadU16(data + kFlagsOffset) > kMaxFlags)
        return std::nullopt;
    LocalHeader header;
    header.compressedSize = ReadU32(data + kCompressedSizeOffset);
    header.uncompressedSize = ReadU32(data + kUncompressedSizeOffset);
    header.nameLength = ReadU16(data + kNameLengthOffset);
    // At most 30 + 65535 + 65535, so the sum cannot overflow size_t.
    header.dataOffset = kHeaderSize + header.nameLength + ReadU16(data + kExtraLengthOffset);
    // The fields come from the camera: everything they describe must lie in what was read.
    if (header.uncompressedSize > kMaxZipEntrySize || header.dataOffset > size ||
        header.compressedSize > size - header.dataOffset)
        return std::nullopt;
    return header;
}

uint32_t SizePlusOne(const LocalHeader& header) {
    return header.uncompressedSize + 1;  // cannot wrap: the size is capped
}

}  // namespace

uint32_t GetZipEntryInfo(const uint8_t* data, size_t size, char* nameBuffer, size_t nameCapacity,
                         uint32_t* requiredSize) {
    const std::optional<LocalHeader> header = CheckHeader(data, size);
    if (!header)
        return 0;
    // A name of length n needs n + 1 bytes of capacity for its terminating zero. Reading it from
    // data + 30 stays within size because dataOffset <= size.
    if (nameBuffer != nullptr && header->nameLength < nameCapacity) {
        std::memcpy(nameBuffer, data + kHeaderSize, header->nameLength);
        nameBuffer[header->nameLength] = '\0';
    }
    if (requiredSize != nullptr)
        *requiredSize = SizePlusOne(*header);
    // Returned whether or not the name was copied, so the caller can size a name buffer from it.
    return static_cast<uint32_t>(header->nameLength) + 1;
}

uint32_t InflateZipEntry(const uint8_t* data, size_t size, uint8_t* output, size_t outputCapacity) {
    const std::optional<LocalHeader> header = CheckHeader(data, size);
    if (!header)
        return 0;
    // Returns the required capacity without inflating anything.
    if (output == nullptr || outputCapacity < header->uncompressedSize)
        return SizePlusOne(*header);
    try {
        namespace io = boost::iostreams;
        io::zlib_params params;
        params.noheader = true;  // raw deflate: no zlib header or trailer
        params.window_bits = kRawDeflateWindowBits;
        params.calculate_crc = false;
        io::filtering_istreambuf inflated;
        inflated.push(io::zlib_decompressor(params, kCopyBlockSize));
        const char* compressed = reinterpret_cast<const char*>(data + header->dataOffset);
        inflated.push(io::array_source(compressed, header->compressedSize));

        // The zero byte needs room too: output that fills the whole capacity is refused, and
        // so is output beyond the size cap, whatever room the caller offers.
        const size_t capacity = std::min<size_t>(outputCapacity, size_t{kMaxZipEntrySize} + 1);
        size_t produced = 0;
        // Reads in blocks of at most 4096 bytes. An sgetn result of 0 or less means the inflated
        // stream has ended.
        while (produced < capacity) {
            const std::streamsize block =
                static_cast<std::streamsize>(std::min<size_t>(kCopyBlockSize, capacity - produced));
            const std::streamsize got = inflated.sgetn(reinterpret_cast<char*>(output + produced), block);
            if (got <= 0)
                break;
            produced += static_cast<size_t>(got);
        }
        // Reaching capacity means either no room is left for the zero byte or the output exceeds
        // the cap; both cases are refused.
        if (produced >= capacity)
            return 0;
        output[produced] = 0;
        return static_cast<uint32_t>(produced) + 1;
    } catch (...) {  // corrupt deflate data
        return 0;
    }
}

bool IsZipEntry(const uint8_t* data, size_t size) {
    return CheckHeader(data, size).has_value();
}

uint32_t DeclaredZipEntrySize(const uint8_t* data, size_t size) {
    // Only the size and the signature are checked, so a header refused for its size, method or
    // flags still reports its declared size.
    if (data == nullptr || size < kHeaderSize || ReadU32(data + kSignatureOffset) != kLocalHeaderSignature)
        return 0;
    return ReadU32(data + kUncompressedSizeOffset);
}

}  // namespace ProducerHost
