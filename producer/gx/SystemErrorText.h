// The system's text for an error number, for trace lines that carry both.
#pragma once

namespace GxImp {

constexpr unsigned kSystemErrorTextCapacity = 1024;

// Fills a per-call buffer, so concurrent callers never share one.
struct SystemErrorText {
    explicit SystemErrorText(int errorNumber);
    SystemErrorText(const SystemErrorText&) = delete;
    SystemErrorText& operator=(const SystemErrorText&) = delete;
    const char* c_str() const { return text; }

    const char* text;
    char buffer[kSystemErrorTextCapacity];
};

}  // namespace GxImp
