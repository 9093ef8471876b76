// Dotted version values such as "3.0.1" or "4.7.3.0": the camera's firmware version and
// the host software version it requires are checked against them when a camera opens.
//
// A version is valid with at least two components and invalid with none. Comparison is
// component-wise, and a missing component counts as 0, so 4.7.3 equals 4.7.3.0. An
// invalid version prints as "0.0.0.0" but is never equal, unequal, less or greater than
// anything: every comparison operator gives false when an operand is invalid.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace ProducerHost {

class VersionNumber {
public:
    VersionNumber(uint32_t major, uint32_t minor);
    VersionNumber(uint32_t major, uint32_t minor, uint32_t patch);
    VersionNumber(uint32_t major, uint32_t minor, uint32_t patch, uint32_t build);
    VersionNumber(uint32_t major, uint32_t minor, uint32_t patch, uint32_t build, uint32_t fifth);

    // Strict: the whole text must be a version text (digits, single dots between runs,
    // at least two runs); anything else gives an invalid version.
    explicit VersionNumber(const std::string& text);

    // Searching: the version is the first version text found inside `text`. When one is
    // found, `prefix` and `suffix` (either may be null) receive the text before and after
    // it; when none is found the version is invalid and they are left as they were.
    VersionNumber(const std::string& text, std::string* prefix, std::string* suffix);

    // Strict parse, as the one-argument constructor.
    VersionNumber& operator=(const std::string& text);

    bool isValid() const { return components_.size() >= 2; }
    // 0 at or beyond the last component.
    uint32_t component(size_t index) const;
    std::string text() const { return text_; }

    // -1, 0 or +1. Throws std::runtime_error when either side is invalid.
    int compare(const VersionNumber& other) const;

private:
    explicit VersionNumber(std::vector<uint32_t> components);
    void parseStrict(const std::string& text);
    void updateText();

    std::vector<uint32_t> components_;
    std::string text_;
};

std::ostream& operator<<(std::ostream& out, const VersionNumber& version);

bool operator==(const VersionNumber& left, const VersionNumber& right);
bool operator!=(const VersionNumber& left, const VersionNumber& right);
bool operator<(const VersionNumber& left, const VersionNumber& right);
bool operator>(const VersionNumber& left, const VersionNumber& right);
bool operator<=(const VersionNumber& left, const VersionNumber& right);
bool operator>=(const VersionNumber& left, const VersionNumber& right);

// A text operand goes through the strict parse first.
bool operator==(const VersionNumber& left, const std::string& right);
bool operator!=(const VersionNumber& left, const std::string& right);
bool operator<(const VersionNumber& left, const std::string& right);
bool operator>(const VersionNumber& left, const std::string& right);
bool operator<=(const VersionNumber& left, const std::string& right);
bool operator>=(const VersionNumber& left, const std::string& right);

bool operator==(const std::string& left, const VersionNumber& right);
bool operator!=(const std::string& left, const VersionNumber& right);
bool operator<(const std::string& left, const VersionNumber& right);
bool operator>(const std::string& left, const VersionNumber& right);
bool operator<=(const std::string& left, const VersionNumber& right);
bool operator>=(const std::string& left, const VersionNumber& right);

}  // namespace ProducerHost
