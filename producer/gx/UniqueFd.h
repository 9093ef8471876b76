// Owns one file descriptor and closes it once.
#pragma once

#include <unistd.h>

namespace GxImp {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int descriptor) : descriptor_(descriptor) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : descriptor_(other.Release()) {}
    // The self-check keeps a self-move from closing the descriptor it would then go on holding.
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            descriptor_ = other.Release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return descriptor_; }
    bool IsValid() const { return descriptor_ >= 0; }
    // Gives up ownership without closing; the caller must close the descriptor it gets back.
    int Release() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }
    // Setting -1 after the close makes a second Reset, or the destructor, do nothing.
    void Reset() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = -1;
    }

private:
    // -1 means no descriptor; any negative value counts as invalid, as open returns -1 on failure.
    int descriptor_ = -1;
};

}  // namespace GxImp
