// GigE Vision device discovery: DISCOVERY_CMD out through every usable adapter (or to one
// target), answers collected for a given time on the calling thread and handed to a
// callee. IPv4 only; nothing survives the call.
#pragma once

#include "gx/DiscoveryCallee.h"
#include "gx/GxStatus.h"

#include <cstdint>
#include <sys/socket.h>

namespace Gx {

// Bit 0 of a discovery's flags: cameras may answer by limited broadcast, which reaches the
// host from any subnet; answers from every subnet are then accepted.
constexpr uint32_t kDiscoverAllowBroadcastAcknowledge = 0x1;

}  // namespace Gx

// Without a target: subnet-directed broadcast on every up, broadcast-capable, non-loopback
// adapter (limited broadcast with bit 0), answers from the adapter's own subnet only
// unless bit 0 is set. With a target (port 0 means 3956): unicast to it, answers from any
// subnet. A target that is no IPv4 address gives GX_E_IPV4_ONLY. `callee` may be null.
GxStatus GxDiscoverDevices(Gx::Enumerator::Callee* callee, uint32_t timeoutMs, uint32_t flags,
                           const sockaddr* target);
// The same, for listings that show every answer as it came.
GxStatus GxDiscoverDevicesForInfo(Gx::Enumerator::Callee* callee, uint32_t timeoutMs, uint32_t flags,
                                  const sockaddr* target);
// With `adapterOnly` the address selects the adapter whose address it is, and the command
// is broadcast through it alone (GX_E_INVALID_PARAMETER when no adapter has it); without,
// the address is a unicast target as above.
GxStatus GxDiscoverDevicesEx(Gx::Enumerator::Callee* callee, uint32_t timeoutMs, uint32_t flags, bool adapterOnly,
                             const sockaddr* address);
// Broadcast acknowledges always allowed; an adapter address selects that adapter.
GxStatus GxDiscoverDevicesOnAdapter(Gx::Enumerator::Callee* callee, uint32_t timeoutMs, const sockaddr* adapter);
