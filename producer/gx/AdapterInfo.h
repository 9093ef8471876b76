// The local IPv4 adapters, as discovery and the control channel see them.
#pragma once

#include "gx/GxStatus.h"

#include <cstdint>
#include <netinet/in.h>

struct GxAdapterInfo {
    uint32_t flags;         // interface flags (IFF_UP, IFF_BROADCAST, ...)
    sockaddr_in address;    // the adapter's own address, port 0
    uint32_t netmask;       // network byte order
    sockaddr_in broadcast;  // broadcast address, or the peer of a point-to-point link
};

// A non-zero result ends the enumeration and becomes its result.
using GxAdapterCallback = GxStatus (*)(const GxAdapterInfo* adapter, void* userData);

// Calls `callback` for each local IPv4 adapter that has a netmask and a broadcast or peer
// address, in the system's order. Loopback is among them (its peer is itself); callers
// that want broadcast-capable adapters select by the flags.
GxStatus GxEnumerateAdapters(GxAdapterCallback callback, void* userData);
