// A byte register whose size is fixed when it is made (the host device's description
// document lives in one). Its value is an observable byte vector of exactly that size,
// all zero until the first write. A write stores the written bytes with zeros around
// them, so bytes outside the written range become zero.
#pragma once

#include "observable/Value.h"
#include "register_layer/AccessRange.h"
#include "register_layer/IRegister.h"
#include "register_layer/RegisterTrace.h"

#include <cstring>
#include <type_traits>
#include <vector>

namespace register_layer {

template <class Byte>
class DynamicLengthArrayRegister : public IRegister, public observable::value<std::vector<Byte>> {
    static_assert(std::is_same_v<Byte, unsigned char>, "dynamic-length registers hold bytes");

public:
    DynamicLengthArrayRegister(uint64_t address, uint64_t size)
        : observable::value<std::vector<Byte>>(std::vector<Byte>(size)), address_(address), size_(size) {}

    uint64_t address() const override { return address_; }
    uint64_t size() const override { return size_; }

    // False when the range runs past the end or the value is read-only. A subscriber that
    // throws is traced, and the result stays true: the bytes are stored.
    bool write(const uint8_t* src, size_t len, size_t offset) override {
        if (!fitsInside(len, offset, size_)) {
            REGISTER_LAYER_TRACE("write", "Attempt to write %zu bytes to %08llx exceeds registers size, which is %llu.",
                                 len, tracedAddress(address_, offset), static_cast<unsigned long long>(size_));
            return false;
        }
        bool changed = false;
        try {
            std::vector<Byte> next(size_);
            std::memcpy(next.data() + offset, src, len);
            changed = this->store(std::move(next));
        } catch (...) {
            traceCallFailure("write", "write", address_);
            return false;
        }
        if (changed) {
            try {
                this->announce();
            } catch (...) {
                traceCallFailure("write", "write", address_);
            }
        }
        return true;
    }

    bool read(uint8_t* dst, size_t len, size_t offset) override {
        if (!fitsInside(len, offset, size_)) {
            REGISTER_LAYER_TRACE("read", "Attempt to read %zu bytes from %08llx exceeds registers size, which is %llu.",
                                 len, tracedAddress(address_, offset), static_cast<unsigned long long>(size_));
            return false;
        }
        std::memcpy(dst, this->get().data() + offset, len);
        return true;
    }

private:
    uint64_t address_;
    uint64_t size_;
};

}  // namespace register_layer
