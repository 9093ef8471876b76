#include "version/VersionNumber.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace ProducerHost {

namespace {

constexpr const char* kInvalidText = "0.0.0.0";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// End of the run of digits that starts at `from` (== from when there is none).
size_t digitRunEnd(const std::string& text, size_t from) {
    while (from < text.size() && isDigit(text[from]))
        ++from;
    return from;
}

// Whether a "." at `at` continues a version text: a dot followed by a digit.
bool dotThenDigit(const std::string& text, size_t at) {
    return at + 1 < text.size() && text[at] == '.' && isDigit(text[at + 1]);
}

// The whole text is runs of digits joined by single dots, at least two runs.
bool isWholeVersionText(const std::string& text) {
    // For example, "1.2" passes; "1" has only one run, and "1..2" and "1.2." each have an empty
    // run, so all three fail.
    size_t runs = 0;
    size_t at = 0;
    for (;;) {
        const size_t end = digitRunEnd(text, at);
        if (end == at)
            return false;
        ++runs;
        if (end == text.size())
            return runs >= 2;
        if (text[end] != '.')
            return false;
        at = end + 1;
    }
}

// Decimal digits as a 64-bit value; false when they do not fit.
bool toUInt64(const std::string& text, size_t begin, size_t end, uint64_t& value) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    value = 0;
    for (size_t i = begin; i < end; ++i) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        // The check comes before multiplying: value * 10 + digit fits only while value <= (max -
        // digit) / 10, so 18446744073709551616 fails.
        if (value > (kMax - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

}  // namespace

// The text starts as the invalid form, and updateText replaces it only when the given components
// make a valid number.
VersionNumber::VersionNumber(std::vector<uint32_t> components) : components_(std::move(components)), text_(kInvalidText) {
    updateText();
}

VersionNumber::VersionNumber(uint32_t major, uint32_t minor) : VersionNumber(std::vector<uint32_t>{major, minor}) {}

VersionNumber::VersionNumber(uint32_t major, uint32_t minor, uint32_t patch)
    : VersionNumber(std::vector<uint32_t>{major, minor, patch}) {}

VersionNumber::VersionNumber(uint32_t major, uint32_t minor, uint32_t patch, uint32_t build)
    : VersionNumber(std::vector<uint32_t>{major, minor, patch, build}) {}

VersionNumber::VersionNumber(uint32_t major, uint32_t minor, uint32_t patch, uint32_t build, uint32_t fifth)
    : VersionNumber(std::vector<uint32_t>{major, minor, patch, build, fifth}) {}

VersionNumber::VersionNumber(const std::string& text) : text_(kInvalidText) {
    parseStrict(text);
    updateText();
}

VersionNumber::VersionNumber(const std::string& text, std::string* prefix, std::string* suffix) : text_(kInvalidText) {
    // The leftmost match of a version text: it can only start where a run of digits
    // starts, and it is as long as dots followed by digits keep it going.
    for (size_t start = 0; start < text.size(); ++start) {
        // A start inside a run of digits is skipped, so "12.3" is matched from the 1, not from the
        // 2.
        if (!isDigit(text[start]) || (start > 0 && isDigit(text[start - 1])))
            continue;
        size_t end = digitRunEnd(text, start);
        // A run with no dot and digit after it is no version, and the search moves on, so "build
        // 7, 1.5" matches 1.5.
        if (!dotThenDigit(text, end))
            continue;
        // Traced on "v1.2.3-rc": the match is "1.2.3", the prefix "v" and the suffix "-rc". When
        // nothing matches, prefix and suffix are left as they were.
        do
            end = digitRunEnd(text, end + 1);
        while (dotThenDigit(text, end));

        parseStrict(text.substr(start, end - start));
        if (prefix)
            *prefix = text.substr(0, start);
        if (suffix)
            *suffix = text.substr(end);
        break;
    }
    updateText();
}

VersionNumber& VersionNumber::operator=(const std::string& text) {
    // The text is parsed into a temporary first, so both members are replaced together.
    VersionNumber parsed(text);
    components_ = std::move(parsed.components_);
    text_ = std::move(parsed.text_);
    return *this;
}

void VersionNumber::parseStrict(const std::string& text) {
    components_.clear();
    if (!isWholeVersionText(text))
        return;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = digitRunEnd(text, at);
        uint64_t value = 0;
        // A component too large for 64 bits empties the whole list rather than keeping the part
        // already parsed.
        if (!toUInt64(text, at, end, value)) {
            components_.clear();
            return;
        }
        // Only the low 32 bits of a component are kept.
        components_.push_back(static_cast<uint32_t>(value));
        // This skips the dot; after the last run it passes the end and ends the loop.
        at = end + 1;
    }
}

void VersionNumber::updateText() {
    if (!isValid()) {
        text_ = kInvalidText;
        return;
    }
    text_.clear();
    for (size_t i = 0; i < components_.size(); ++i) {
        if (i > 0)
            text_ += '.';
        text_ += std::to_string(components_[i]);
    }
}

uint32_t VersionNumber::component(size_t index) const {
    // Indices past the end read as 0, which makes "1.2" compare equal to "1.2.0".
    return index < components_.size() ? components_[index] : 0;
}

int VersionNumber::compare(const VersionNumber& other) const {
    if (!isValid() || !other.isValid())
        throw std::runtime_error("Comparison of invalid version numbers is not defined.");
    const size_t longest = std::max(components_.size(), other.components_.size());
    for (size_t i = 0; i < longest; ++i) {
        const uint32_t mine = component(i);
        const uint32_t theirs = other.component(i);
        if (mine != theirs)
            return mine < theirs ? -1 : 1;
    }
    return 0;
}

std::ostream& operator<<(std::ostream& out, const VersionNumber& version) { return out << version.text(); }

namespace {

// Every relation is false when an operand is invalid, != included.
template <typename Relation>
bool relate(const VersionNumber& left, const VersionNumber& right, Relation relation) {
    return left.isValid() && right.isValid() && relation(left.compare(right));
}

}  // namespace

bool operator==(const VersionNumber& l, const VersionNumber& r) { return relate(l, r, [](int c) { return c == 0; }); }
bool operator!=(const VersionNumber& l, const VersionNumber& r) { return relate(l, r, [](int c) { return c != 0; }); }
bool operator<(const VersionNumber& l, const VersionNumber& r) { return relate(l, r, [](int c) { return c < 0; }); }
bool operator>(const VersionNumber& l, const VersionNumber& r) { return relate(l, r, [](int c) { return c > 0; }); }
bool operator<=(const VersionNumber& l, const VersionNumber& r) { return relate(l, r, [](int c) { return c <= 0; }); }
bool operator>=(const VersionNumber& l, const VersionNumber& r) { return relate(l, r, [](int c) { return c >= 0; }); }

// The string side is parsed strictly, so a text such as "v1.2" is invalid and every relation with
// it is false.
bool operator==(const VersionNumber& l, const std::string& r) { return l == VersionNumber(r); }
bool operator!=(const VersionNumber& l, const std::string& r) { return l != VersionNumber(r); }
bool operator<(const VersionNumber& l, const std::string& r) { return l < VersionNumber(r); }
bool operator>(const VersionNumber& l, const std::string& r) { return l > VersionNumber(r); }
bool operator<=(const VersionNumber& l, const std::string& r) { return l <= VersionNumber(r); }
bool operator>=(const VersionNumber& l, const std::string& r) { return l >= VersionNumber(r); }

bool operator==(const std::string& l, const VersionNumber& r) { return VersionNumber(l) == r; }
bool operator!=(const std::string& l, const VersionNumber& r) { return VersionNumber(l) != r; }
bool operator<(const std::string& l, const VersionNumber& r) { return VersionNumber(l) < r; }
bool operator>(const std::string& l, const VersionNumber& r) { return VersionNumber(l) > r; }
bool operator<=(const std::string& l, const VersionNumber& r) { return VersionNumber(l) <= r; }
bool operator>=(const std::string& l, const VersionNumber& r) { return VersionNumber(l) >= r; }

}  // namespace ProducerHost
