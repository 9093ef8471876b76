/*
 * Codes one 32-bit register value as four little-endian bytes for register callbacks, after
 * checking the pointer and length they receive.
 */
#include "framework/RegisterValue.h"

#include <stdexcept>

namespace {

constexpr uint64_t kValueBytes = 4;

void CheckData(const uint8_t* data) {
    if (!data)
        throw std::invalid_argument("pUiRegisterData is not valid.");
}

}  // namespace

void StoreRegisterValue32(uint32_t value, uint8_t* data, uint64_t length) {
    CheckData(data);
    if (length != kValueBytes)
        throw std::invalid_argument("uiRegisterDataSize not match needed size");
    for (uint64_t i = 0; i < kValueBytes; ++i)
        data[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t LoadWrittenValue32(const uint8_t* data, uint64_t length) {
    CheckData(data);
    // More than 4 bytes is accepted and only the first 4 are read; for example, 04 03 02 01 gives
    // 0x01020304.
    if (length < kValueBytes)
        throw std::invalid_argument("uiRegisterDataSize is to small");
    uint32_t value = 0;
    for (uint64_t i = 0; i < kValueBytes; ++i)
        value |= static_cast<uint32_t>(data[i]) << (8 * i);
    return value;
}
