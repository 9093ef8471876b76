// A byte-addressed register space.
#pragma once

#include <cstddef>
#include <cstdint>

namespace register_layer {

// RegisterMap implements this by handing each access to the one register that holds its first
// byte.
class IRegisterSpace {
public:
    virtual ~IRegisterSpace() = default;
    virtual bool write(uint64_t address, const uint8_t* src, size_t len) = 0;
    virtual bool read(uint64_t address, uint8_t* dst, size_t len) = 0;
};

}  // namespace register_layer
