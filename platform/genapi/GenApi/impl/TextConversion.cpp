/*
 * Parses and formats the text forms of node values. Each parser returns nullopt instead of
 * throwing, and the nodes' FromString turns that into InvalidArgumentException.
 */
#include "GenApi/impl/TextConversion.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace GenApi {
namespace text {

std::optional<int64_t> ParseInteger(const std::string& text) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    bool negative = false;
    if (begin != end && (*begin == '-' || *begin == '+')) {
        negative = *begin == '-';
        ++begin;
    }
    int base = 10;
    // The prefix needs a digit after it, so "0x" alone stays decimal and fails at the "x".
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    if (begin == end)
        return std::nullopt;
    uint64_t magnitude = 0;
    const auto [stop, error] = std::from_chars(begin, end, magnitude, base);
    // Whitespace, a second sign, trailing characters and magnitudes past 64 bits all fail here.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    if (negative) {
        // A negative magnitude may reach 2^63, so "-9223372036854775808" gives INT64_MIN through
        // unsigned negation.
        if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1)
            return std::nullopt;
        return static_cast<int64_t>(0 - magnitude);
    }
    // Hexadecimal texts may spell the full 64-bit pattern, as register values do.
    if (magnitude > static_cast<uint64_t>(INT64_MAX) && base == 10)
        return std::nullopt;
    // A hex magnitude above INT64_MAX wraps to its two's-complement value, so "0xFFFFFFFFFFFFFFFF"
    // gives -1.
    return static_cast<int64_t>(magnitude);
}

std::optional<double> ParseFloat(const std::string& text) {
    // strtod would skip leading spaces, so they are rejected here.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    char* stop = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &stop);
    // The whole text must be consumed, and ERANGE rejects results outside the range of double.
    if (stop != text.c_str() + text.size() || errno == ERANGE)
        return std::nullopt;
    return value;
}

std::optional<bool> ParseBoolean(const std::string& text) {
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Matching ignores case but nothing else: "TRUE" reads as true, " 1" does not.
    if (lower == "1" || lower == "true")
        return true;
    if (lower == "0" || lower == "false")
        return false;
    return std::nullopt;
}

std::string FormatFloat(double value) {
    char buffer[64];
    // std::to_chars without a format gives the shortest text that parses back to the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatBytes(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // High nibble first, in uppercase: the bytes 0x0A, 0xFF give "0AFF".
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

std::optional<std::string> ParseBytes(const std::string& text) {
    // Each byte takes two digits, so an odd length fails, while an empty text gives no bytes.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t value = 0;
        const auto [stop, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // Both characters must be hex digits; a pair like "1G" stops after one and fails.
        if (error != std::errc() || stop != text.data() + i + 2)
            return std::nullopt;
        bytes += static_cast<char>(value);
    }
    return bytes;
}

}  // namespace text
}  // namespace GenApi
