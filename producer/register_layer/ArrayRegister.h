// A register of N bytes (texts and tables). Any access inside the N bytes is served; a
// partial write patches the current value, whose other bytes stay as they are.
#pragma once

#include "register_layer/AccessRange.h"
#include "register_layer/RegisterBase.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace register_layer {

template <class Byte, size_t N>
class ArrayRegister : public RegisterBase<std::array<Byte, N>> {
    static_assert(std::is_same_v<Byte, unsigned char>, "array registers hold bytes");

public:
    using RegisterBase<std::array<Byte, N>>::RegisterBase;

    uint64_t size() const override { return N; }

    bool write(const uint8_t* src, size_t len, size_t offset) override {
        if (!fitsInside(len, offset, N)) {
            REGISTER_LAYER_TRACE("write", "Attempt to write %zu bytes to %08llx exceeds registers size, which is %zu.",
                                 len, tracedAddress(this->address(), offset), N);
            return false;
        }
        std::array<Byte, N> value{};
        if (!this->get(value))
            return false;
        std::memcpy(value.data() + offset, src, len);
        return this->set(value);
    }

    bool read(uint8_t* dst, size_t len, size_t offset) override {
        if (!fitsInside(len, offset, N)) {
            REGISTER_LAYER_TRACE("read", "Attempt to read %zu bytes from %08llx exceeds registers size, which is %zu.",
                                 len, tracedAddress(this->address(), offset), N);
            return false;
        }
        std::array<Byte, N> value{};
        if (!this->get(value))
            return false;
        std::memcpy(dst, value.data() + offset, len);
        return true;
    }
};

}  // namespace register_layer
