/*
 * Builds the maker register blocks, a directory and a compression map, as byte vectors in the
 * layout's byte order, and parses the control text that changes the compression settings.
 * OrderedWriter lays out every multi-byte field. The number, size and hex parsers feed
 * ApplyCompressionList, which edits a copy and commits it only once every item has parsed.
 * EncodeCompressionMap then turns the resulting settings into the map's bytes.
 */
#include "MakerRegisters.h"

#include <sstream>

namespace camsim {
namespace {

using namespace maker;

class OrderedWriter {
public:
    // Every layout except LittleEndian, Absent included, is written big-endian.
    explicit OrderedWriter(MakerLayout layout) : bigEndian_(layout != MakerLayout::LittleEndian) {}

    void U32(std::uint32_t value) { Put(value, 4); }
    void U64(std::uint64_t value) { Put(value, 8); }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    void Put(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            // For 0x01020304 at width 4, big-endian gives the shifts 24, 16, 8, 0 and so the bytes
            // 01 02 03 04; little-endian gives 04 03 02 01.
            const int shift = 8 * (bigEndian_ ? width - 1 - i : i);
            bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }

    bool bigEndian_;
    std::vector<std::uint8_t> bytes_;
};

bool ParseNumber(const std::string& text, std::uint32_t& value) {
    try {
        std::size_t used = 0;
        // A leading '-' is refused because stoull would accept it and wrap the value. Base 0 takes
        // "0x10" as 16 and "010" as 8. Comparing used with the size refuses trailing text such as
        // "12abc". Text with no digits, or a value past unsigned long long, throws and so returns
        // false.
        if (text.empty() || text[0] == '-') return false;
        const unsigned long long parsed = std::stoull(text, &used, 0);
        if (used != text.size() || parsed > 0xFFFFFFFFull) return false;
        value = static_cast<std::uint32_t>(parsed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseSize(const std::string& text, std::optional<std::uint32_t>& size) {
    // "auto" empties the optional, so EncodeCompressionMap falls back to the current payload size.
    if (text == "auto") {
        size.reset();
        return true;
    }
    std::uint32_t value = 0;
    if (!ParseNumber(text, value)) return false;
    size = value;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& bytes) {
    // "0aFF" gives {0x0A, 0xFF} and an empty string gives an empty vector. On failure `bytes` is
    // left unchanged.
    if (text.size() % 2 != 0) return false;
    std::vector<std::uint8_t> parsed;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        parsed.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    bytes = std::move(parsed);
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeMakerDirectory(MakerLayout layout) {
    OrderedWriter writer(layout);
    writer.U32(kMakerDirectoryTag);
    writer.U32(kMakerDirectoryEntries);
    // One 64-bit address follows per entry, and only the compression map's entry is non-zero.
    for (std::uint32_t entry = 0; entry < kMakerDirectoryEntries; ++entry) {
        writer.U64(entry == kCompressionMapEntry ? kCompressionMapAddress : 0);
    }
    return writer.Take();
}

std::vector<std::uint8_t> EncodeCompressionMap(const CompressionSettings& settings, std::uint32_t currentPayloadSize) {
    const bool hasDescriptor = !settings.descriptor.empty();
    const bool hasIdentification = !settings.identification.empty();
    OrderedWriter writer(settings.layout);
    writer.U32(settings.version);
    writer.U32(settings.mode);
    writer.U32(static_cast<std::uint32_t>(settings.descriptor.size()));
    // An empty descriptor or identification gets a zero length and a zero address.
    writer.U64(hasDescriptor ? kDescriptorAddress : 0);
    writer.U32(static_cast<std::uint32_t>(settings.identification.size()));
    writer.U64(hasIdentification ? kIdentificationAddress : 0);
    // Unset sizes take currentPayloadSize, so an untouched map reports the payload size that is in
    // effect at the time.
    writer.U32(settings.payloadSize.value_or(currentPayloadSize));
    writer.U32(settings.decompressedSize.value_or(currentPayloadSize));
    writer.U32(settings.extraChunkSize);
    return writer.Take();
}

bool ParseMakerLayout(const std::string& text, MakerLayout& layout) {
    if (text == "absent") {
        layout = MakerLayout::Absent;
    } else if (text == "big-endian") {
        layout = MakerLayout::BigEndian;
    } else if (text == "little-endian") {
        layout = MakerLayout::LittleEndian;
    } else {
        return false;
    }
    return true;
}

bool ApplyCompressionList(const std::string& list, CompressionSettings& settings, std::string& error) {
    // Working on a copy means a bad item anywhere leaves `settings` untouched. Empty items are
    // skipped, so "mode=1,,version=2," is accepted, and a later repeat of a name overrides the
    // earlier one.
    CompressionSettings changed = settings;
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item.empty()) continue;
        const auto equals = item.find('=');
        if (equals == std::string::npos) {
            error = "compression field \"" + item + "\" needs a value";
            return false;
        }
        const std::string name = item.substr(0, equals);
        const std::string value = item.substr(equals + 1);
        bool parsed = false;
        if (name == "version") {
            parsed = ParseNumber(value, changed.version);
        } else if (name == "mode") {
            parsed = ParseNumber(value, changed.mode);
        } else if (name == "payload-size") {
            parsed = ParseSize(value, changed.payloadSize);
        } else if (name == "decompressed-size") {
            parsed = ParseSize(value, changed.decompressedSize);
        } else if (name == "extra-chunk-size") {
            parsed = ParseNumber(value, changed.extraChunkSize);
        } else if (name == "id") {
            // The id must also fit in kMaxIdentificationSize bytes.
            parsed = ParseHexBytes(value, changed.identification) &&
                     changed.identification.size() <= kMaxIdentificationSize;
        } else {
            error = "unknown compression field \"" + name + "\"";
            return false;
        }
        if (!parsed) {
            error = "bad compression field \"" + item + "\"";
            return false;
        }
    }
    settings = std::move(changed);
    return true;
}

}  // namespace camsim
