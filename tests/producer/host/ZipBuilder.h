// A ZIP local file header with its entry, built field by field so a test can lie in any
// field: the archive a camera would deliver for its GenApi document.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace host_test {

// Raw deflate (no zlib header or trailer), as a ZIP entry carries it.
inline std::string RawDeflate(const std::string& text) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

struct ZipEntry {
    uint32_t signature = 0x04034B50;
    uint16_t version = 20;
    uint16_t flags = 0;
    uint16_t method = 8;
    std::string name = "camera.xml";
    std::string extra;
    std::string data;  // what follows the header, name and extra field
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;

    static ZipEntry Deflated(const std::string& text) {
        ZipEntry entry;
        entry.data = RawDeflate(text);
        entry.compressedSize = static_cast<uint32_t>(entry.data.size());
        entry.uncompressedSize = static_cast<uint32_t>(text.size());
        return entry;
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        auto u16 = [&](uint16_t v) {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            u16(static_cast<uint16_t>(v));
            u16(static_cast<uint16_t>(v >> 16));
        };
        u32(signature);
        u16(version);
        u16(flags);
        u16(method);
        u16(0);  // modification time
        u16(0);  // modification date
        u32(0);  // CRC-32, never checked
        u32(compressedSize);
        u32(uncompressedSize);
        u16(static_cast<uint16_t>(name.size()));
        u16(static_cast<uint16_t>(extra.size()));
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), extra.begin(), extra.end());
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

}  // namespace host_test
