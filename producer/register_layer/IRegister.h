// One register of a register space: bytes at an address, reached with an offset into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace register_layer {

// Registers are made with std::make_shared and held by std::shared_ptr.
class IRegister : public std::enable_shared_from_this<IRegister> {
public:
    virtual ~IRegister() = default;
    // Store `len` bytes from `src` at byte `offset` of the register; false when refused.
    virtual bool write(const uint8_t* src, size_t len, size_t offset) = 0;
    // Copy `len` bytes from byte `offset` of the register to `dst`; false when refused.
    virtual bool read(uint8_t* dst, size_t len, size_t offset) = 0;
    virtual uint64_t size() const = 0;
    virtual uint64_t address() const = 0;
};

}  // namespace register_layer
