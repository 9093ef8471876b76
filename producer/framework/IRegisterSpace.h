#pragma once

#include <cstdint>

// The owner of a register map, told of guarded accesses to its registers. Each callback
// gets the register's own base address, all of its bytes and its full length.
class IRegisterSpace {
public:
    virtual ~IRegisterSpace() = default;
    // After the bytes of a guarded write were stored. True when the address was served.
    virtual bool OnRegisterWrite(uint64_t baseAddress, uint8_t* data, uint64_t length) = 0;
    // Before the bytes of a guarded read are copied out; may rewrite them in place.
    virtual bool OnRegisterRead(uint64_t baseAddress, uint8_t* data, uint64_t length) = 0;
};
