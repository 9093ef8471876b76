/*
 * Turns an arbitrary byte string into one whose bytes are all well-formed UTF-8 sequences.
 * ToValidatedUtf8 walks the input left to right, asking ValidSequenceLength how long a well-formed
 * sequence starts at each position. Such a sequence is copied as it is. Otherwise only the single
 * byte at that position is replaced by AppendEscaped's three-byte encoding of U+DC00 plus the
 * byte, and the scan resumes at the next byte.
 */
#include "gx/Utf8Validation.h"

#include <cstddef>
#include <cstdint>

namespace GxImp {
namespace {

constexpr uint32_t kEscapeBase = 0xDC00;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr uint32_t kSurrogateFirst = 0xD800;
constexpr uint32_t kSurrogateLast = 0xDFFF;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the valid sequence that starts at `position`, or 0 when none starts there.
// Overlong forms, surrogates and code points above U+10FFFF are not valid.
size_t ValidSequenceLength(const std::string& bytes, size_t position) {
    // The caller guarantees position < bytes.size(), so the lead byte is always readable.
    const auto lead = static_cast<unsigned char>(bytes[position]);
    size_t length = 0;
    uint32_t codePoint = 0;
    uint32_t smallest = 0;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        smallest = 0x10000;
    } else {
        // Continuation bytes (10xxxxxx) and leads 0xF8 to 0xFF start no sequence.
        return 0;
    }
    // A sequence cut off by the end of the string is rejected, so each of its bytes is escaped on
    // its own.
    if (bytes.size() - position < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[position + i]);
        if (!IsContinuation(next))
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // The smallest check rejects overlong forms: lead 0xC1 with continuation 0xBF decodes to 0x7F,
    // below 0x80.
    if (codePoint < smallest || codePoint > kMaxCodePoint ||
        (codePoint >= kSurrogateFirst && codePoint <= kSurrogateLast))
        return 0;
    return length;
}

void AppendEscaped(std::string& out, unsigned char byte) {
    // Only bytes 0x80 to 0xFF reach here, since ASCII is always valid, so code points are U+DC80
    // to U+DCFF. For example, 0xFF gives 0xDCFF, written as ED B3 BF.
    const uint32_t codePoint = kEscapeBase + byte;
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
}

}  // namespace

std::string ToValidatedUtf8(const std::string& bytes) {
    std::string out;
    // Output is at least as long as the input and grows by two bytes for each escaped byte.
    out.reserve(bytes.size());
    size_t position = 0;
    while (position < bytes.size()) {
        const size_t length = ValidSequenceLength(bytes, position);
        if (length == 0) {
            AppendEscaped(out, static_cast<unsigned char>(bytes[position]));
            ++position;
        } else {
            out.append(bytes, position, length);
            position += length;
        }
    }
    return out;
}

}  // namespace GxImp
