/*
 * Reads environment variables through std::getenv and expands references in texts. Both expansion
 * overloads go through the std::string one. It picks ExpandShort for texts under three characters
 * and ExpandLong otherwise, and works on a copy so that a failure leaves the text unchanged.
 */
#include "Environment.h"

#include <cstdlib>
#include <exception>

namespace Veldo {
namespace {

void AppendVariable(std::string& out, const std::string& name) {
    if (const char* value = std::getenv(name.c_str()))
        out += value;
}

// Receives one or two characters, at least one of them '$' or '%', since the caller returned
// earlier otherwise. "%" becomes "%%", "%a" becomes "%%a" and "a%" becomes "a%%". Texts such as
// "%%" and "$" stay as they are.
int32_t ExpandShort(std::string& text) {
    if (text.size() == 1) {
        if (text[0] != '%')
            return 0;
        text = "%%";
        return 1;
    }
    if ((text[0] == '%') == (text[1] == '%'))
        return 0;  // both or neither are '%'
    text.insert(1, "%");
    return 1;
}

int32_t ExpandLong(std::string& text) {
    std::string out;
    out.reserve(text.size());
    int32_t references = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // "$$" gives one '$'. "$(NAME)" with a non-empty name gives the variable's value, or
        // nothing when it is unset. Any other '$' is copied as is, so "$()" stays unchanged.
        if (c == '$') {
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if (next == '$') {
                out += '$';
                i += 2;
                continue;
            }
            if (next == '(') {
                const size_t close = text.find(')', i + 2);
                if (close != std::string::npos && close > i + 2) {
                    AppendVariable(out, text.substr(i + 2, close - i - 2));
                    ++references;
                    i = close + 1;
                    continue;
                }
            }
            out += '$';
            ++i;
            continue;
        }
        if (c == '%') {
            const size_t close = text.find('%', i + 1);
            // A '%' without a closing one and an empty "%%" both come out as "%%". Otherwise the
            // text between the pair is the name, so "a%HOME%b" gives "a", the value, then "b", and
            // counts 1.
            if (close == std::string::npos) {
                out += "%%";
                ++i;
            } else if (close == i + 1) {
                out += "%%";
                i += 2;
            } else {
                AppendVariable(out, text.substr(i + 1, close - i - 1));
                ++references;
                i = close + 1;
            }
            continue;
        }
        out += c;
        ++i;
    }
    text.swap(out);
    return references;
}

}  // namespace

bool GetEnvironmentVariable(const char* name, std::string& value) {
    if (!name || !*name)
        return false;
    const char* found = std::getenv(name);
    if (!found)
        return false;
    value = found;
    return true;
}

bool GetEnvironmentVariable(const char* name, GenICam::gcstring& value) {
    std::string text;
    if (!GetEnvironmentVariable(name, text))
        return false;
    value = text;
    return true;
}

int32_t ExpandEnvironmentVariables(std::string& text) {
    if (text.empty() || text.find_first_of("$%") == std::string::npos)
        return 0;
    try {
        std::string work = text;
        const int32_t result = work.size() < 3 ? ExpandShort(work) : ExpandLong(work);
        text.swap(work);
        return result;
    } catch (const std::exception&) {
        return -1;
    }
}

int32_t ExpandEnvironmentVariables(GenICam::gcstring& text) {
    try {
        std::string work = text.str();
        const int32_t result = ExpandEnvironmentVariables(work);
        if (result >= 0)
            text = work;
        return result;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace Veldo
