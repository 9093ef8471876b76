// Bounds of a byte access inside a register, checked without overflow.
#pragma once

#include <cstddef>
#include <cstdint>

namespace register_layer {

// offset + len <= size.
inline bool fitsInside(size_t len, size_t offset, uint64_t size) {
    return offset <= size && len <= size - offset;
}

// The access ends exactly at the last byte and holds at least one byte.
inline bool endsAtLastByte(size_t len, size_t offset, uint64_t size) {
    return offset < size && len == size - offset;
}

inline unsigned long long tracedAddress(uint64_t address, size_t offset) {
    return static_cast<unsigned long long>(address + offset);
}

}  // namespace register_layer
