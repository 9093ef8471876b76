/*
 * Builds and tests sets of access modes as bits in one 64-bit mask. Every path that turns a
 * position into a bit goes through BitOf, so an out-of-range position throws before any mask
 * changes.
 */
#include "DeviceAccessMode.h"

#include <GenICam/GCException.h>

namespace Veldo {

namespace {

// The position's bit, after checking it against the set's size.
uint64_t BitOf(size_t position) {
    if (position >= DeviceAccessMode::kMaxSize) {
        GENICAM_THROW(OutOfRangeException, "Parameter pos exceeds maximum size. Max size is %lu",
                      static_cast<unsigned long>(DeviceAccessMode::kMaxSize));
    }
    // Positions of 64 and up are rejected above because shifting a 64-bit value that far is
    // undefined. Within range, Control | Stream gives 2 | 4 = 6.
    return uint64_t{1} << position;
}

// Enumeration values are positions; a negative one is out of range like any other.
size_t PositionOf(EDeviceAccessMode mode) {
    return mode < 0 ? DeviceAccessMode::kMaxSize : static_cast<size_t>(mode);
}

}  // namespace

DeviceAccessMode::DeviceAccessMode(EDeviceAccessMode position) : mask_(BitOf(PositionOf(position))) {}

DeviceAccessMode::DeviceAccessMode(EDeviceAccessMode first, EDeviceAccessMode second) : mask_(BitOf(PositionOf(first))) {
    // If the second position throws, the constructor fails and no object exists.
    mask_ |= BitOf(PositionOf(second));
}

DeviceAccessMode& DeviceAccessMode::set(size_t position) {
    mask_ |= BitOf(position);
    return *this;
}

bool DeviceAccessMode::test(size_t position) const { return (mask_ & BitOf(position)) != 0; }

DeviceAccessMode DeviceAccessMode::operator|(EDeviceAccessMode position) const {
    // Works on a copy, so the left operand keeps its mask.
    DeviceAccessMode result(*this);
    result.set(PositionOf(position));
    return result;
}

DeviceAccessMode operator|(EDeviceAccessMode position, const DeviceAccessMode& modes) { return modes | position; }

DeviceAccessMode operator|(EDeviceAccessMode first, EDeviceAccessMode second) { return DeviceAccessMode(first, second); }

}  // namespace Veldo
