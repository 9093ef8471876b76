/*
 * Builds and takes apart tagged handles, with the bounds check that keeps a serial from losing its
 * top bits when shifted.
 */
#include "api/Handle.h"

#include <stdexcept>

namespace {

// Arithmetic shift back must give the value again, i.e. it fits in 60 signed bits.
bool FitsInHandle(int64_t value) {
    // Example: serial 2^59 shifted left by 4 sets the sign bit, shifts back to -2^59 and is
    // refused; the accepted range is -2^59 to 2^59-1.
    const uint64_t shifted = static_cast<uint64_t>(value) << kHandleTagBits;
    return (static_cast<int64_t>(shifted) >> kHandleTagBits) == value;
}

[[noreturn]] void ThrowOutOfHandles() {
    throw std::runtime_error("Internal error. Out of handles.");
}

}  // namespace

GenTLHandle ComposeHandle(int64_t serial, HandleTag tag) {
    if (!FitsInHandle(serial))
        ThrowOutOfHandles();
    // Example: serial 5 with HANDLE_TAG_EVENT (3) gives 0x53.
    return (static_cast<uint64_t>(serial) << kHandleTagBits) | tag;
}

GenTLHandle BufferHandle(uint64_t index) {
    return ComposeHandle(static_cast<int64_t>(index), HANDLE_TAG_BUFFER);
}

int64_t BufferIndexFromHandle(GenTLHandle handle) {
    if (!IsBufferHandle(handle))
        return -1;
    // Signed shift back out of the tag, so BufferHandle(7), which is 0x76, gives 7.
    return static_cast<int64_t>(handle) >> kHandleTagBits;
}
