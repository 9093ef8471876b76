// Test doubles shared by the interface and device module tests.
#pragma once

#include "support/ModuleMocks.h"

#include <cstdint>
#include <vector>

using module_mocks::MockDevice;
using module_mocks::MockStream;

// Little-endian helpers for the module port tests.
inline std::vector<uint8_t> LittleEndian32(uint32_t value) {
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}
