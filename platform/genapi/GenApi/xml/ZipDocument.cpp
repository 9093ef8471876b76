/*
 * Reads the first local file header of a ZIP archive, checks its fields against the buffer length
 * and the shared document size bound, and returns that entry's bytes. A stored entry is copied out
 * as it stands; a deflated one goes through Inflate, which runs zlib on raw deflate data in 64 KiB
 * chunks and stops once the output passes the bound. Every failure throws RuntimeException.
 */
#include "GenApi/xml/ZipDocument.h"

#include "GenICam/GCException.h"

#include <zlib.h>

#include <vector>

namespace GenApi {
namespace xml {
namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kFlagsOffset = 6;
constexpr size_t kMethodOffset = 8;
constexpr size_t kCompressedSizeOffset = 18;
constexpr size_t kUncompressedSizeOffset = 22;
constexpr size_t kNameLengthOffset = 26;
constexpr size_t kExtraLengthOffset = 28;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

// Little-endian fields are read byte by byte, so neither alignment nor host byte order matters:
// bytes 0x34, 0x12 give 0x1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return static_cast<uint32_t>(U16(p)) | (static_cast<uint32_t>(U16(p + 2)) << 16); }

std::string Inflate(const uint8_t* data, size_t size, size_t expected) {
    z_stream stream{};
    // A negative window size selects raw deflate data without a zlib header, which is the form a
    // ZIP entry stores.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        GENICAM_THROW(RuntimeException, "The ZIP data cannot be inflated (zlib refused to start).");
    std::string out;
    // With unknown sizes expected is 0 and nothing is reserved; the caller has already bounded any
    // larger figure.
    out.reserve(expected);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    std::vector<char> chunk(64 * 1024);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk.data(), chunk.size() - stream.avail_out);
        // The bound is checked after each chunk, so no more than one chunk past the limit is ever
        // held.
        if (out.size() > kMaxDocumentBytes) {
            // zlib's state is released before throwing, since nothing else frees it.
            inflateEnd(&stream);
            GENICAM_THROW(RuntimeException, "The zipped document is larger than %zu bytes.", kMaxDocumentBytes);
        }
        // Input used up without the end of the stream means truncated data; after the loop the
        // status is not Z_STREAM_END, so this throws.
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        GENICAM_THROW(RuntimeException, "The ZIP data is corrupt or truncated (inflate status %d).", status);
    return out;
}

}  // namespace

std::string UnzipFirstFile(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Null data, or too few bytes for even a local header, is rejected before any field is read.
    if (!bytes || size < kLocalHeaderSize || U32(bytes) != kLocalHeaderSignature)
        GENICAM_THROW(RuntimeException, "The data is no ZIP archive.");
    const uint16_t flags = U16(bytes + kFlagsOffset);
    const uint16_t method = U16(bytes + kMethodOffset);
    const uint32_t compressed = U32(bytes + kCompressedSizeOffset);
    const uint32_t uncompressed = U32(bytes + kUncompressedSizeOffset);
    // The data starts after the fixed header, the file name and the extra field: a 12-byte name
    // and no extra field give offset 42.
    const size_t start = kLocalHeaderSize + U16(bytes + kNameLengthOffset) + U16(bytes + kExtraLengthOffset);
    if (flags & kFlagEncrypted)
        GENICAM_THROW(RuntimeException, "The ZIP entry is encrypted.");
    if (start > size)
        GENICAM_THROW(RuntimeException, "The ZIP entry's header is truncated.");
    // This bound is checked before anything is allocated.
    if (uncompressed > kMaxDocumentBytes)
        GENICAM_THROW(RuntimeException, "The zipped document is larger than %zu bytes.", kMaxDocumentBytes);
    const size_t available = size - start;
    // With a data descriptor the header's sizes are not used; the data runs to the end of the
    // buffer and inflate finds where the stream ends.
    const bool sizesKnown = !(flags & kFlagDataDescriptor);
    if (sizesKnown && compressed > available)
        GENICAM_THROW(RuntimeException, "The ZIP entry claims %u bytes, but only %zu follow.", compressed, available);
    const size_t length = sizesKnown ? compressed : available;
    if (method == kMethodStored) {
        if (!sizesKnown)
            GENICAM_THROW(RuntimeException, "A stored ZIP entry needs its sizes in the header.");
        if (compressed != uncompressed)
            GENICAM_THROW(RuntimeException, "A stored ZIP entry's sizes disagree.");
        return std::string(reinterpret_cast<const char*>(bytes + start), length);
    }
    if (method != kMethodDeflated)
        GENICAM_THROW(RuntimeException, "ZIP compression method %u is not supported.", method);
    std::string document = Inflate(bytes + start, length, sizesKnown ? uncompressed : 0);
    // With a data descriptor there is no size to compare against, so only the inflated length is
    // taken.
    if (sizesKnown && document.size() != uncompressed)
        GENICAM_THROW(RuntimeException, "The ZIP entry inflates to %zu bytes, not %u.", document.size(), uncompressed);
    return document;
}

}  // namespace xml
}  // namespace GenApi
