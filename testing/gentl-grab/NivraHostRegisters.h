// Registers of the Nivra host device that a consumer touches to grab depth frames, at
// the addresses the host device document gives them (all 32-bit little-endian).
#pragma once

#include <cstdint>

namespace gentl_grab::nivra_registers {

constexpr uint64_t AcquisitionStart = 0x100011C;
constexpr uint64_t AcquisitionStop = 0x1000120;
constexpr uint64_t GenDCStreamingMode = 0x1000528;
constexpr uint64_t GammaCorrection = 0x10004C4;
constexpr uint64_t PrincipalPointU = 0x1100008;  // float
constexpr uint64_t PrincipalPointV = 0x110000C;  // float
constexpr uint64_t FocalLength = 0x1100010;      // float

}  // namespace gentl_grab::nivra_registers
