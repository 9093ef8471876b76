// Text type of the GenICam interfaces: a byte string compared byte by byte, case
// sensitively, so maps keyed by it order the way the C library's strcmp does.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace GenICam {

// Keeps its text in a std::string and serves as the interfaces' string type. Null C strings become
// empty text, the value converts implicitly to const char*, and equality, ordering and
// concatenation all run on the wrapped std::string. operator< is the only ordering defined, so
// ordered containers keyed by gcstring use it.
class gcstring {
public:
    gcstring() = default;
    // Null becomes empty text, because building a std::string from a null pointer is undefined.
    gcstring(const char* text) : text_(text ? text : "") {}
    gcstring(std::string text) : text_(std::move(text)) {}
    gcstring(const char* text, size_t length) : text_(text ? std::string(text, length) : std::string()) {}

    const char* c_str() const { return text_.c_str(); }
    size_t size() const { return text_.size(); }
    size_t length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    const std::string& str() const { return text_; }
    // The pointer stays valid only while this object lives unmodified; += may reallocate the text.
    operator const char*() const { return text_.c_str(); }

    gcstring& operator+=(const gcstring& other) {
        text_ += other.text_;
        return *this;
    }
    friend gcstring operator+(gcstring left, const gcstring& right) { return left += right; }
    friend gcstring operator+(gcstring left, const char* right) { return left += gcstring(right); }

    friend bool operator==(const gcstring& a, const gcstring& b) { return a.text_ == b.text_; }
    friend bool operator!=(const gcstring& a, const gcstring& b) { return a.text_ != b.text_; }
    friend bool operator==(const gcstring& a, const char* b) { return a.text_ == (b ? b : ""); }
    friend bool operator!=(const gcstring& a, const char* b) { return !(a == b); }
    friend bool operator<(const gcstring& a, const gcstring& b) { return a.text_ < b.text_; }
    friend std::ostream& operator<<(std::ostream& out, const gcstring& text) { return out << text.text_; }

private:
    std::string text_;
};

using gcstring_vector = std::vector<gcstring>;

}  // namespace GenICam
