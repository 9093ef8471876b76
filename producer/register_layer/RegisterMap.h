// A register space made of registers keyed by their address.
//
// An access is served by the register that holds its first byte, with the offset into
// that register; the register decides by its own rules whether the length fits. An access
// is never split across registers. The map is filled once by its owner and takes no locks.
#pragma once

#include "register_layer/IRegister.h"
#include "register_layer/IRegisterSpace.h"

#include <cstdint>
#include <map>
#include <memory>

namespace register_layer {

class RegisterMap : public virtual IRegisterSpace, public std::map<uint64_t, std::shared_ptr<IRegister>> {
public:
    // Enters the register under its address; a register already there stays, the new one
    // is dropped.
    void add(const std::shared_ptr<IRegister>& reg);

    // The register starting at `address`, else the first one (by address) whose bytes hold
    // it, else an empty pointer.
    std::shared_ptr<IRegister> find(uint64_t address) const;

    bool write(uint64_t address, const uint8_t* src, size_t len) override;
    bool read(uint64_t address, uint8_t* dst, size_t len) override;
};

}  // namespace register_layer
