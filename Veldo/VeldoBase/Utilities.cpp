/*
 * Text helpers built on std::string and returned as gcstring: hex encoding and decoding, token and
 * key-value parsing, trimming, space encoding, file loading and environment descriptions. The
 * buffer-based HexEncode and HexDecode report the needed size when given no buffer or too little
 * room, and the gcstring HexEncode overload calls its buffer form once to size and once to fill.
 * Key-value parsing first splits on runs of delimiter characters with Split, then on '=' with
 * SplitPair. Allocation failures during parsing and encoding become BadAllocException.
 */
#include "Utilities.h"

#include "Environment.h"

#include <GenICam/GCException.h>
#include <GenICam/GCUtilities.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace Veldo {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Accepts both letter cases; -1 marks a non-hex character, which the decoder skips.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Runs of any of the separator characters split the text; no empty parts.
std::vector<std::string> Split(const std::string& text, const std::string& separators) {
    std::vector<std::string> parts;
    size_t position = text.find_first_not_of(separators);
    while (position != std::string::npos) {
        const size_t end = text.find_first_of(separators, position);
        parts.push_back(text.substr(position, end == std::string::npos ? std::string::npos : end - position));
        position = end == std::string::npos ? end : text.find_first_not_of(separators, end);
    }
    return parts;
}

// Key and value of a token; false when it holds only '='.
bool SplitPair(const std::string& token, std::string& key, std::string& value) {
    // Because Split drops empty parts, "a=b=c" yields key "a" and value "b" with the rest ignored,
    // and "=v" yields key "v" with an empty value.
    const std::vector<std::string> parts = Split(token, "=");
    if (parts.empty())
        return false;
    key = Trim(parts[0]);
    value = parts.size() > 1 ? Trim(parts[1]) : std::string();
    return true;
}

}  // namespace

size_t HexEncode(const void* bytes, size_t count, char* buffer, size_t size, const char* separator) {
    if (!bytes || count == 0)
        return 0;
    const size_t s = separator ? std::strlen(separator) : 0;
    // Each byte takes two digits and each gap between bytes one separator; 3 bytes with ":" need
    // 3*3-1+1 = 9 characters, "ab:cd:ef" plus the zero.
    const size_t needed = count * (s + 2) - s + 1;
    if (!buffer || size < needed)
        return needed;
    const auto* in = static_cast<const unsigned char*>(bytes);
    char* out = buffer;
    for (size_t i = 0; i < count; ++i) {
        if (i && s) {
            std::memcpy(out, separator, s);
            out += s;
        }
        *out++ = kHexDigits[in[i] >> 4];
        *out++ = kHexDigits[in[i] & 0xF];
    }
    *out = '\0';
    // Success counts the characters without the zero, 8 in the example above, while the size query
    // gave 9.
    return needed - 1;
}

GenICam::gcstring HexEncode(const void* bytes, size_t count, const char* separator) {
    // The first call only sizes, so the vector holds exactly the characters and the terminating
    // zero.
    const size_t needed = HexEncode(bytes, count, nullptr, 0, separator);
    if (needed == 0)
        return GenICam::gcstring();
    try {
        std::vector<char> buffer(needed);
        HexEncode(bytes, count, buffer.data(), buffer.size(), separator);
        return GenICam::gcstring(buffer.data());
    } catch (const std::bad_alloc&) {
        GENICAM_THROW(BadAllocException, "Out of memory when allocating string for hexencoding (cbData = %lu)",
                      static_cast<unsigned long>(count));
    }
}

size_t HexDecode(const char* text, void* buffer, size_t size) {
    if (!text || !*text)
        return 0;
    size_t digits = 0;
    // The first pass counts digits to size the output; "0a:1B" has 4 digits and decodes to the 2
    // bytes 0x0a and 0x1b.
    for (const char* c = text; *c; ++c)
        digits += HexValue(*c) >= 0 ? 1 : 0;
    if (digits % 2 != 0)
        return 0;
    const size_t bytes = digits / 2;
    if (!buffer || size < bytes)
        return bytes;
    auto* out = static_cast<unsigned char*>(buffer);
    int high = -1;
    size_t written = 0;
    // Non-hex characters may even sit between the two digits of one byte: "a-b" gives 0xab.
    for (const char* c = text; *c; ++c) {
        const int value = HexValue(*c);
        if (value < 0)
            continue;
        if (high < 0) {
            high = value;
        } else {
            out[written++] = static_cast<unsigned char>((high << 4) | value);
            high = -1;
        }
    }
    return written;
}

size_t HexDecode(const GenICam::gcstring& text, void* buffer, size_t size) {
    return text.empty() ? 0 : HexDecode(text.c_str(), buffer, size);
}

bool GetToken(GenICam::gcstring& token, const GenICam::gcstring& text, size_t index, const char* delimiter) {
    if (text.empty() || !delimiter || !*delimiter)
        return false;
    const std::string& all = text.str();
    const size_t length = std::strlen(delimiter);
    size_t position = 0;
    // Steps past index delimiters; empty tokens count, so in "a,,b" with "," index 1 is empty and
    // index 2 is "b". With too few delimiters the token is cleared and false returned.
    for (size_t i = 0; i < index; ++i) {
        const size_t found = all.find(delimiter, position);
        if (found == std::string::npos) {
            token = GenICam::gcstring();
            return false;
        }
        position = found + length;
    }
    const size_t end = all.find(delimiter, position);
    token = all.substr(position, end == std::string::npos ? std::string::npos : end - position);
    return true;
}

bool GetKeyValuePair(const char* text, const char* delimiters, size_t index, GenICam::gcstring* key,
                     GenICam::gcstring* value) {
    if (!text || !delimiters || (!key && !value) || std::strlen(text) < 2)
        return false;
    try {
        const std::vector<std::string> tokens = Split(text, delimiters);
        if (index >= tokens.size())
            return false;
        std::string k, v;
        if (!SplitPair(tokens[index], k, v))
            return false;
        if (key)
            *key = k;
        if (value)
            *value = v;
        return true;
    } catch (const std::bad_alloc& e) {
        GENICAM_THROW(BadAllocException, "Out of memory! %s", e.what());
    }
}

bool FindKeyValue(const char* text, const char* delimiters, const GenICam::gcstring& key, GenICam::gcstring* value) {
    if (!text || !delimiters || std::strlen(text) < 2)
        return false;
    try {
        for (const std::string& token : Split(text, delimiters)) {
            std::string k, v;
            // A token made only of '=' ends the search with false, even when the key appears in a
            // later token.
            if (!SplitPair(token, k, v))
                return false;
            // Keys compare exactly and case-sensitively, after trimming.
            if (k == key.str()) {
                if (value)
                    *value = v;
                return true;
            }
        }
        return false;
    } catch (const std::bad_alloc& e) {
        GENICAM_THROW(BadAllocException, "Out of memory! %s", e.what());
    }
}

GenICam::gcstring TrimLeft(const GenICam::gcstring& text) {
    const std::string& s = text.str();
    size_t begin = 0;
    while (begin < s.size() && std::isspace(static_cast<unsigned char>(s[begin])))
        ++begin;
    return s.substr(begin);
}

GenICam::gcstring TrimRight(const GenICam::gcstring& text) {
    const std::string& s = text.str();
    size_t end = s.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(s[end - 1])))
        --end;
    return s.substr(0, end);
}

GenICam::gcstring UIntToString(uint32_t number) { return std::to_string(number); }

GenICam::gcstring EncodeSpaces(const char* text) {
    if (!text)
        GENICAM_THROW(InvalidArgumentException, "Invalid inputstring");
    std::string out;
    for (const char* c = text; *c; ++c) {
        // Only the space character is replaced; tabs and other whitespace pass through.
        if (*c == ' ')
            out += "%20";
        else
            out += *c;
    }
    return out;
}

void LoadTextFile(const GenICam::gcstring& path, GenICam::gcstring& content) {
    // Cleared first, so the caller is left with empty content when an exception leaves.
    content = GenICam::gcstring();
    // Opening at the end lets tellg give the size for the reserve before seeking back to the
    // start.
    std::ifstream file(path.c_str(), std::ios::binary | std::ios::ate);
    if (!file)
        GENICAM_THROW(RuntimeException, "%s",
                      ("Failed to open file " + path.str() + " for content transfer to string.").c_str());
    const std::streamoff size = file.tellg();
    std::string text;
    text.reserve(size > 0 ? static_cast<size_t>(size) + 1 : 1);
    file.seekg(0);
    constexpr size_t kChunk = 3999;
    char chunk[kChunk];
    // Reads until a read comes up short; eof then tells a normal end from a read error.
    while (file) {
        file.read(chunk, kChunk);
        const std::streamsize got = file.gcount();
        // Each chunk counts up to its first zero byte.
        text.append(chunk, strnlen(chunk, static_cast<size_t>(got)));
    }
    if (!file.eof()) {
        GENICAM_THROW(RuntimeException, "%s",
                      ("Failed to read file " + path.str() + " for content transfer to string.").c_str());
    }
    content = text;
}

GenICam::gcstring DescribeEnvironmentVariable(const char* name) {
    if (!name)
        return GenICam::gcstring();
    GenICam::gcstring value;
    if (!GenICam::GetValueOfEnvironmentVariable(name, value))
        value = "<n/a>";
    return GenICam::gcstring(name) + "=" + value;
}

}  // namespace Veldo
