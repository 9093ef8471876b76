#include "host/LocalUrl.h"

#include <boost/algorithm/string/predicate.hpp>

#include <cstdlib>
#include <exception>
#include <vector>

namespace ProducerHost {
namespace {

constexpr size_t kTokenCount = 5;
enum Token { kScheme, kFileName, kExtension, kAddress, kLength };

bool IsSeparator(char c) {
    return c == '.' || c == ':' || c == ';';
}

// Zero bytes, blanks and slashes stay inside the pieces: only the three separators split.
std::vector<std::string> SplitUrl(const std::string& url) {
    std::vector<std::string> tokens;
    size_t begin = 0;
    while (begin < url.size()) {
        while (begin < url.size() && IsSeparator(url[begin]))
            ++begin;
        size_t end = begin;
        while (end < url.size() && !IsSeparator(url[end]))
            ++end;
        if (end > begin)
            tokens.emplace_back(url, begin, end - begin);
        begin = end;
    }
    return tokens;
}

// The standard base-16 conversion: leading blanks and a "0x" are accepted, and the number
// ends at the first character that is not a hexadecimal digit (the register's trailing
// zero bytes end the last one).
bool ParseHex(const std::string& token, unsigned long& value) {
    try {
        value = std::stoul(token, nullptr, 16);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool parseLocalUrl(const std::string& url, uint32_t& address, uint64_t& length, bool& zipped) noexcept {
    try {
        const std::vector<std::string> tokens = SplitUrl(url);
        if (tokens.size() != kTokenCount || !boost::algorithm::iequals(tokens[kScheme], "local"))
            return false;
        zipped = boost::algorithm::iequals(tokens[kExtension], "zip");
        unsigned long value = 0;
        if (!ParseHex(tokens[kAddress], value))
            return false;
        address = static_cast<uint32_t>(value);
        if (!ParseHex(tokens[kLength], value))
            return false;
        length = value;
        return true;
    } catch (const std::exception&) {  // only an allocation failure of the split gets here
        return false;
    }
}

}  // namespace ProducerHost
