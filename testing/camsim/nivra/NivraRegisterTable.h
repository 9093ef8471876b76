// The simulated Nivra camera's registers, made at build time from the host's register
// table: the host's register names at the camera's own addresses.
#pragma once

#include <cstdint>
#include <vector>

#include "AddressSpace.h"

namespace camsim {

enum class NivraNode { IntReg, MaskedIntReg, FloatReg, StringReg };

struct NivraRegisterRow {
    const char* name;
    NivraNode node;
    std::uint32_t address;
    std::uint32_t length;
    Access access;
    bool littleEndian;
    bool isSigned;
    // Field bits in the document's numbering (bit 0 is the most significant of a
    // big-endian register); -1 for whole registers.
    int msb;
    int lsb;
};

const std::vector<NivraRegisterRow>& NivraRegisterRows();
// The row of that register name, or nullptr.
const NivraRegisterRow* FindNivraRegister(const char* name);

}  // namespace camsim
