// Start, end and version of the GigE Vision library.
#pragma once

#include "gx/GxStatus.h"

#include <cstdint>

namespace Gx {

constexpr int64_t kDefaultDiscoveryReceiveBufferSize = 65536;

// The receive-buffer size of the discovery sockets, in bytes.
int64_t GetDiscoveryReceiveBufferSize();

// VELDO_BROADCAST_RECV_BUF_SIZE read as a base-10 number; only a positive value that a
// socket option can carry counts, anything else leaves the current size.
bool ParseReceiveBufferSize(const char* text, int64_t* size);

}  // namespace Gx

// Takes the discovery receive-buffer size from VELDO_BROADCAST_RECV_BUF_SIZE when set.
GxStatus GxInitLibrary();
GxStatus GxTerminateLibrary();

// Each pointer is optional.
GxStatus GxGetVersion(uint32_t* major, uint32_t* minor, uint32_t* subminor, uint32_t* build, uint32_t* fifth);
const char* GxGetVersionString();
