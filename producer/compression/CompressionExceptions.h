// What the image decompressor throws. Callers tell its own failures (any
// Compression::Exception) from other standard exceptions raised while it runs.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace Compression {

class Exception : public std::exception {
public:
    Exception() : message("Unknown error") {}
    explicit Exception(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

class BadAllocException : public Exception {
public:
    using Exception::Exception;
};

class InvalidArgumentException : public Exception {
public:
    using Exception::Exception;
};

class RuntimeException : public Exception {
public:
    using Exception::Exception;
};

}  // namespace Compression
