// A set of device access modes, carried as one 64-bit mask of mode positions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Veldo {

// The modes a caller may request; each value is its position in the set.
enum EDeviceAccessMode : int32_t {
    Control = 1,
    Stream = 2,
    Event = 3,
    Exclusive = 4,
};

class DeviceAccessMode {
public:
    static constexpr size_t kMaxSize = 64;

    DeviceAccessMode() = default;
    explicit DeviceAccessMode(uint64_t mask) : mask_(mask) {}
    // Positions of kMaxSize or more throw OutOfRangeException; the set is left unchanged.
    DeviceAccessMode(EDeviceAccessMode position);
    DeviceAccessMode(EDeviceAccessMode first, EDeviceAccessMode second);

    DeviceAccessMode& set(size_t position);
    bool test(size_t position) const;
    DeviceAccessMode& reset() {
        mask_ = 0;
        return *this;
    }
    bool any() const { return mask_ != 0; }
    bool none() const { return mask_ == 0; }
    uint64_t to_ulong() const { return mask_; }

    bool operator==(const DeviceAccessMode& other) const { return mask_ == other.mask_; }
    bool operator!=(const DeviceAccessMode& other) const { return mask_ != other.mask_; }
    DeviceAccessMode operator|(EDeviceAccessMode position) const;

private:
    uint64_t mask_ = 0;
};

// The member's result with the operands swapped (the same signature as a free function
// would make every set | position ambiguous).
DeviceAccessMode operator|(EDeviceAccessMode position, const DeviceAccessMode& modes);
DeviceAccessMode operator|(EDeviceAccessMode first, EDeviceAccessMode second);

}  // namespace Veldo
