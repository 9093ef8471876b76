// 4-byte register values as the module register callbacks exchange them with the
// register map: little-endian, with the argument checks every callback makes.
#pragma once

#include <cstdint>

// Stores `value` into a 4-byte register; throws std::invalid_argument for a null pointer
// or any other length.
void StoreRegisterValue32(uint32_t value, uint8_t* data, uint64_t length);

// Reads the value a guarded write just stored; throws std::invalid_argument for a null
// pointer or fewer than 4 bytes.
uint32_t LoadWrittenValue32(const uint8_t* data, uint64_t length);
