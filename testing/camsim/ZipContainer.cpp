/*
 * Builds and reads minimal zip archives with zlib. ZipSingleFile writes one deflated entry as a
 * local header, the compressed data, a one-entry central directory and an end-of-directory record,
 * every field little-endian. UnzipFirstFile reads only the local header at offset 0 and never the
 * central directory. It then copies stored data or inflates deflated data, and checks the CRC-32
 * recorded in that header. Both sides use raw deflate streams with no zlib header or trailer, as
 * zip entries hold.
 */
#include "ZipContainer.h"

#include <zlib.h>

#include <stdexcept>

namespace camsim {
namespace {

// Record signatures, each written as the first little-endian word of its record.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kEndOfDirectorySignature = 0x06054B50;
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
// A fixed time and date instead of the clock, so the archive depends only on the name and the
// content.
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kDosDate = (2024 - 1980) << 9 | 1 << 5 | 1;
// Size of the local header's fixed part; the file name and extra field follow it, then the data.
constexpr std::size_t kLocalHeaderSize = 30;

// Zip fields are little-endian.
void Le16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void Le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Le16(out, static_cast<std::uint16_t>(value));
    Le16(out, static_cast<std::uint16_t>(value >> 16));
}
// Returns false instead of reading past the end, so a truncated archive is refused and never
// overrun.
bool ReadLe16(const std::vector<std::uint8_t>& in, std::size_t at, std::uint16_t& value) {
    if (at + 2 > in.size()) return false;
    value = static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
    return true;
}
bool ReadLe32(const std::vector<std::uint8_t>& in, std::size_t at, std::uint32_t& value) {
    std::uint16_t low = 0, high = 0;
    if (!ReadLe16(in, at, low) || !ReadLe16(in, at + 2, high)) return false;
    // Low half first: bytes 01 02 03 04 at `at` give 0x04030201.
    value = std::uint32_t{low} | std::uint32_t{high} << 16;
    return true;
}

std::vector<std::uint8_t> RawDeflate(const std::string& content) {
    z_stream stream{};
    // Negative window bits select raw deflate, as zip stores it; memory level 8 and the default
    // strategy are zlib's usual settings.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound sizes the output so that one deflate call with Z_FINISH can finish the whole
    // stream.
    std::vector<std::uint8_t> out(deflateBound(&stream, content.size()));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Trims the buffer to the bytes produced; deflateEnd runs before the result check, so the
    // stream is freed on failure too.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return out;
}

// Inflates into a buffer of exactly `expected` bytes. Corrupt data gives nullopt, and so does data
// that inflates to fewer bytes or fills the buffer before the stream ends.
std::optional<std::string> RawInflate(const std::uint8_t* data, std::size_t size, std::size_t expected) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    std::string out(expected, '\0');
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const bool complete = result == Z_STREAM_END && stream.total_out == expected;
    inflateEnd(&stream);
    if (!complete) return std::nullopt;
    return out;
}

}  // namespace

std::vector<std::uint8_t> ZipSingleFile(const std::string& fileName, const std::string& content) {
    const std::vector<std::uint8_t> compressed = RawDeflate(content);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    const auto size = static_cast<std::uint32_t>(content.size());
    const auto packedSize = static_cast<std::uint32_t>(compressed.size());
    // The sizes and name length are cast to the field widths zip uses, 32 and 16 bits.
    const auto nameLength = static_cast<std::uint16_t>(fileName.size());

    std::vector<std::uint8_t> zip;
    Le32(zip, kLocalHeaderSignature);
    Le16(zip, kVersionNeeded);
    Le16(zip, 0);  // flags
    Le16(zip, kMethodDeflate);
    Le16(zip, kDosTime);
    Le16(zip, kDosDate);
    Le32(zip, crc);
    Le32(zip, packedSize);
    Le32(zip, size);
    Le16(zip, nameLength);
    Le16(zip, 0);  // extra field length
    zip.insert(zip.end(), fileName.begin(), fileName.end());
    zip.insert(zip.end(), compressed.begin(), compressed.end());

    // The central directory starts right after the compressed data; its offset and size go into
    // the end record.
    const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
    Le32(zip, kCentralHeaderSignature);
    Le16(zip, kVersionNeeded);  // made by
    Le16(zip, kVersionNeeded);
    Le16(zip, 0);
    Le16(zip, kMethodDeflate);
    Le16(zip, kDosTime);
    Le16(zip, kDosDate);
    Le32(zip, crc);
    Le32(zip, packedSize);
    Le32(zip, size);
    Le16(zip, nameLength);
    Le16(zip, 0);  // extra
    Le16(zip, 0);  // comment
    Le16(zip, 0);  // disk
    Le16(zip, 0);  // internal attributes
    Le32(zip, 0);  // external attributes
    // The local header is at offset 0, since it is the archive's first record.
    Le32(zip, 0);  // offset of the local header
    zip.insert(zip.end(), fileName.begin(), fileName.end());
    const auto directorySize = static_cast<std::uint32_t>(zip.size() - directoryOffset);

    // End record: this disk and the directory's start disk are 0, one entry on this disk and in
    // total, then the directory size, its offset and an empty comment.
    Le32(zip, kEndOfDirectorySignature);
    Le16(zip, 0);
    Le16(zip, 0);
    Le16(zip, 1);
    Le16(zip, 1);
    Le32(zip, directorySize);
    Le32(zip, directoryOffset);
    Le16(zip, 0);
    return zip;
}

std::optional<std::string> UnzipFirstFile(const std::vector<std::uint8_t>& archive) {
    std::uint32_t signature = 0, crc = 0, packedSize = 0, size = 0;
    std::uint16_t method = 0, nameLength = 0, extraLength = 0;
    // Reads only the local header fields, with the method at 8, CRC at 14, sizes at 18 and 22, and
    // name and extra lengths at 26 and 28. A wrong signature or any field past the end refuses the
    // archive.
    if (!ReadLe32(archive, 0, signature) || signature != kLocalHeaderSignature || !ReadLe16(archive, 8, method) ||
        !ReadLe32(archive, 14, crc) || !ReadLe32(archive, 18, packedSize) || !ReadLe32(archive, 22, size) ||
        !ReadLe16(archive, 26, nameLength) || !ReadLe16(archive, 28, extraLength)) {
        return std::nullopt;
    }
    // With a 5-byte name and no extra field the data starts at 30 + 5 + 0 = 35.
    const std::size_t dataOffset = kLocalHeaderSize + nameLength + extraLength;
    // The second test subtracts instead of adding, so dataOffset + packedSize cannot overflow.
    if (dataOffset > archive.size() || archive.size() - dataOffset < packedSize) return std::nullopt;
    std::optional<std::string> content;
    // Stored data must have equal packed and plain sizes. Any other method, or a stored entry
    // whose sizes differ, leaves `content` empty and gives nullopt.
    if (method == kMethodStored && packedSize == size) {
        content = std::string(archive.begin() + static_cast<std::ptrdiff_t>(dataOffset),
                              archive.begin() + static_cast<std::ptrdiff_t>(dataOffset + size));
    } else if (method == kMethodDeflate) {
        content = RawInflate(archive.data() + dataOffset, packedSize, size);
    }
    if (!content) return std::nullopt;
    // The CRC of the recovered content must equal the one in the local header.
    const auto actualCrc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(content->data()), static_cast<uInt>(content->size())));
    if (actualCrc != crc) return std::nullopt;
    return content;
}

}  // namespace camsim
