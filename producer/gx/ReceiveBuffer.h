// Receive-buffer sizes of the library's sockets and the system limit they are held to.
#pragma once

#include "gx/GxStatus.h"
#include "gx/Socket.h"

#include <cstdint>
#include <string>

namespace GxImp {

constexpr const char* kReceiveBufferMaxPath = "/proc/sys/net/core/rmem_max";

// The largest receive buffer an unprivileged SO_RCVBUF request gets, in bytes.
// Unreadable file: GX_E_INVALID_PARAMETER; no or a negative number: GX_E_INTERNAL.
GxStatus ReadReceiveBufferMax(uint64_t* bytes, const std::string& path = kReceiveBufferMaxPath);

// Asks for `requestedBytes` (more than a socket option can carry is asked as the most it
// can); the system holds the request to the limit above.
GxStatus SetReceiveBufferSize(Socket& socket, uint64_t requestedBytes);

// The size as the system reports it: twice the granted request, for its bookkeeping.
GxStatus GetReceiveBufferSize(const Socket& socket, uint64_t* reportedBytes);

// What the queued datagrams are charged against the buffer, and the most it may be
// charged, in bytes. A datagram costs its whole kernel footprint, which depends on the
// network path and is several times its payload for small packets: only this tells how
// many more fit. `drops`, when given, receives how many datagrams the system dropped for
// the socket since it was made, mostly for want of room in that buffer.
GxStatus GetReceiveBufferFill(const Socket& socket, uint64_t* chargedBytes, uint64_t* capacityBytes,
                              uint64_t* drops = nullptr);

}  // namespace GxImp
