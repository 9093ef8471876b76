// How failure texts give a failed camera port call: the GenTL code in decimal, as GenTL
// documents its codes, then what the port said about the camera's answer. The texts of a
// failed register access name the camera's register, in one form wherever they are made
// (the remote device port, the host registers that forward to the camera).
#pragma once

#include <cstdint>
#include <string>

namespace Gev {

// "Error code=-1003: the camera answered NOT_IMPLEMENTED (0x8001)" right after a port call
// that returned `status`; `storesBefore` is LastErrorStoreCount() from just before the call.
// The reason is the thread's last error text, taken only when the call itself stored one
// with that very code; without one the text ends after the code.
std::string PortFailureText(int32_t status, uint64_t storesBefore);

// "Failed to read register 0x4000fc from device. " and PortFailureText.
std::string RegisterReadFailureText(uint64_t address, int32_t status, uint64_t storesBefore);
// "Failed to write register 0x4000fc. " and PortFailureText.
std::string RegisterWriteFailureText(uint64_t address, int32_t status, uint64_t storesBefore);

}  // namespace Gev
