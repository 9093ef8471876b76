#include "gev/DeviceUrl.h"

#include <cctype>

namespace Gev {
namespace {

constexpr const char* kLocalScheme = "local";
constexpr size_t kLocalSchemeLength = 5;

bool IsLocalScheme(const std::string& scheme) {
    if (scheme.size() < kLocalSchemeLength)
        return false;
    for (size_t i = 0; i < kLocalSchemeLength; ++i)
        if (std::tolower(static_cast<unsigned char>(scheme[i])) != kLocalScheme[i])
            return false;
    return true;
}

// A 32-bit hexadecimal number filling the whole text, "0x" allowed in front.
bool ParseHex32(const std::string& text, uint32_t& value) {
    size_t at = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        at = 2;
    if (at == text.size())
        return false;
    uint64_t result = 0;
    for (; at < text.size(); ++at) {
        const unsigned char digit = static_cast<unsigned char>(text[at]);
        if (!std::isxdigit(digit))
            return false;
        result = result * 16 + static_cast<uint64_t>(std::isdigit(digit) ? digit - '0' : std::tolower(digit) - 'a' + 10);
        if (result > UINT32_MAX)
            return false;
    }
    value = static_cast<uint32_t>(result);
    return true;
}

}  // namespace

bool ParseDeviceUrl(const std::string& text, DeviceUrl& url) {
    const size_t colon = text.find(':');
    const std::string scheme = colon == std::string::npos ? std::string() : text.substr(0, colon);
    if (!IsLocalScheme(scheme))
        return false;
    std::string location = text.substr(colon + 1);
    // A query such as "?SchemaVersion=1.0.0" is no part of the file's name or numbers; its
    // dots would otherwise be taken for the extension's.
    location = location.substr(0, location.find('?'));

    const size_t firstSemicolon = location.find(';');
    if (firstSemicolon == std::string::npos)
        return false;
    const std::string fileName = location.substr(0, firstSemicolon);
    // The extension belongs to the file name, never to the numbers behind it.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return false;

    const std::string numbers = location.substr(firstSemicolon + 1);
    const size_t secondSemicolon = numbers.find(';');
    if (secondSemicolon == std::string::npos)
        return false;
    DeviceUrl parsed;
    if (!ParseHex32(numbers.substr(0, secondSemicolon), parsed.address) ||
        !ParseHex32(numbers.substr(secondSemicolon + 1), parsed.length))
        return false;
    parsed.fileName = fileName;
    parsed.extension = fileName.substr(dot);
    url = parsed;
    return true;
}

}  // namespace Gev
