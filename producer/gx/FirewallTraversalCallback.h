// What a receiver of camera traffic (message listener, stream grabber) offers to keep a
// firewall between host and camera open: a datagram to the camera's source port.
#pragma once

#include "gx/GxStatus.h"

#include <cstdint>

namespace Gx {

class FirewallTraversalCallback {
public:
    virtual ~FirewallTraversalCallback() = default;
    // Sends the traversal datagram to the device address at `port` (host order).
    virtual GxStatus SendFirewallTraversalPacket(uint16_t port) = 0;
};

}  // namespace Gx
