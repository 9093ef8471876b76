// How fast the link is that leads to a device.
//
// The result is in bytes per second and needs 64 bits: the kernel reports Mbit/s as an int,
// and 40 Gbit/s is already 5e9 bytes per second.
#pragma once

#include "gx/GxStatus.h"
#include "gx/RouteTable.h"

#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace GxImp {

constexpr const char* kNetClassRoot = "/sys/class/net";
constexpr uint64_t kBytesPerSecondPerMbit = 125000;

// The route whose prefix holds `deviceAddress` (network order) most specifically; the
// default route never counts. Null when none does.
const RouteRecord* FindRouteToDevice(const std::vector<RouteRecord>& routes, uint32_t deviceAddress);

// Reads <netClassRoot>/<interfaceName>/speed (Mbit/s) as bytes per second.
// Unreadable file, or a speed the interface does not know (veth, a link that is down:
// -1 or 0): GX_E_INVALID_PARAMETER. No number or not an int: GX_E_INTERNAL.
GxStatus ReadInterfaceLinkSpeed(const std::string& netClassRoot, const std::string& interfaceName,
                                uint64_t* bytesPerSecond);

}  // namespace GxImp

// The link speed towards `deviceAddress`, in bytes per second, 0 unless it succeeds.
// Non-IPv4 address: GX_E_IPV4_ONLY; no route to the device: GX_E_INVALID_PARAMETER.
GxStatus GxGetLinkSpeed(const sockaddr* deviceAddress, socklen_t addressSize, uint64_t* bytesPerSecond,
                        const std::string& netClassRoot = GxImp::kNetClassRoot);
