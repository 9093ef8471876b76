// What the image decompression throws. Its failures form a hierarchy of their own, apart
// from the standard exceptions, so a caller tells a refused or corrupt payload (any
// Compression::Exception) from a failure of the machinery underneath (std::exception).
#pragma once

#include <string>

namespace Compression {

class Exception {
public:
    Exception() = default;
    // A null text stands for "no message".
    explicit Exception(const char* text) : message(text ? text : "") {}
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    virtual ~Exception() = default;

    virtual const char* what() const noexcept { return message.empty() ? "Unknown error" : message.c_str(); }

private:
    std::string message;
};

// The caller's mistake: a missing pointer, a zero or too small size, arguments that
// contradict each other.
class InvalidArgumentException : public Exception {
public:
    using Exception::Exception;
};

// Content that is wrong or corrupt (descriptor or image), or no descriptor at all.
class RuntimeException : public Exception {
public:
    using Exception::Exception;
};

// A coder object could not be created.
class BadAllocException : public Exception {
public:
    using Exception::Exception;
};

}  // namespace Compression
