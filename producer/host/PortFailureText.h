// How the host layer's failure texts give a failed camera port call: the GenTL code in
// decimal, as GenTL documents its codes, then what the port said about the camera's answer.
#pragma once

#include <cstdint>
#include <string>

namespace ProducerHost {

// "Error code=-1003: the camera answered NOT_IMPLEMENTED (0x8001)" right after a port call
// that returned `status`; `storesBefore` is LastErrorStoreCount() from just before the call.
// The reason is the thread's last error text, taken only when the call itself stored one
// with that very code; without one the text ends after the code.
std::string PortFailureText(int32_t status, uint64_t storesBefore);

}  // namespace ProducerHost
