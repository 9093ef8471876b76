// A 4-byte register of a 32-bit integer or float, in host byte order.
//
// Byte accesses must end at the register's last byte: (offset 0, length 4), (1, 3),
// (2, 2) or (3, 1). A write at an offset above 0 keeps the bytes below the offset from the
// current value.
#pragma once

#include "register_layer/AccessRange.h"
#include "register_layer/RegisterBase.h"

#include <cstring>
#include <type_traits>

namespace register_layer {

template <class T>
class Register : public RegisterBase<T> {
    static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>, "a register holds a 4-byte value");

public:
    static constexpr uint64_t kSize = 4;

    using RegisterBase<T>::RegisterBase;

    uint64_t size() const override { return kSize; }

    bool write(const uint8_t* src, size_t len, size_t offset) override {
        if (!endsAtLastByte(len, offset, kSize)) {
            REGISTER_LAYER_TRACE("write", "Size mismatch when writing %zu bytes to %08llx. Register size is %d.", len,
                                 tracedAddress(this->address(), offset), static_cast<int>(kSize));
            return false;
        }
        T value{};
        if (offset > 0 && !this->get(value))
            return false;
        std::memcpy(reinterpret_cast<uint8_t*>(&value) + offset, src, len);
        return this->set(value);
    }

    bool read(uint8_t* dst, size_t len, size_t offset) override {
        if (!endsAtLastByte(len, offset, kSize)) {
            REGISTER_LAYER_TRACE("read", "Size mismatch reading %zu bytes from %08llx. Register size is %d.", len,
                                 tracedAddress(this->address(), offset), static_cast<int>(kSize));
            return false;
        }
        T value{};
        if (!this->get(value))
            return false;
        std::memcpy(dst, reinterpret_cast<const uint8_t*>(&value) + offset, len);
        return true;
    }
};

}  // namespace register_layer
