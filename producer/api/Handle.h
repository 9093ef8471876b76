// GenTL handles as the producer issues them: the low four bits say what kind of object a
// handle names, the upper 60 bits are a process-wide serial number or, for a buffer, its
// index in its data stream.
#pragma once

#include <cstdint>

using GenTLHandle = uint64_t;

enum HandleTag : uint64_t {
    HANDLE_TAG_MODULE = 0,
    HANDLE_TAG_PORT = 1,
    HANDLE_TAG_EVENT_SOURCE = 2,
    HANDLE_TAG_EVENT = 3,
    HANDLE_TAG_BUFFER = 6,
};

constexpr unsigned kHandleTagBits = 4;
constexpr uint64_t kHandleTagMask = (uint64_t{1} << kHandleTagBits) - 1;

inline uint64_t HandleTagOf(GenTLHandle handle) { return handle & kHandleTagMask; }

// serial << 4 | tag; throws std::runtime_error "Internal error. Out of handles." when the
// serial does not survive the shift.
GenTLHandle ComposeHandle(int64_t serial, HandleTag tag);

GenTLHandle BufferHandle(uint64_t index);
inline bool IsBufferHandle(GenTLHandle handle) { return HandleTagOf(handle) == HANDLE_TAG_BUFFER; }
// The buffer index, or -1 when the handle is not a buffer handle.
int64_t BufferIndexFromHandle(GenTLHandle handle);

// The GenTL C types carry handles as pointers.
inline GenTLHandle HandleFromPointer(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }
template <typename HandleType = void*>
inline HandleType HandleToPointer(GenTLHandle handle) {
    return reinterpret_cast<HandleType>(static_cast<uintptr_t>(handle));
}
