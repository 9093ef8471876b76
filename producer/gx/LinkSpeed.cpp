/*
 * Finds the link speed towards an IPv4 device. GxGetLinkSpeed takes the route records from
 * getInterfaceName, and FindRouteToDevice picks the one with the longest prefix that holds the
 * device address. ReadInterfaceLinkSpeed then reads that route's interface speed file under the
 * net-class root and scales Mbit/s to bytes per second. Once the output pointer is checked, it
 * holds 0 on every path that returns an error.
 */
#include "gx/LinkSpeed.h"

#include "gx/GxTrace.h"
#include "gx/TextFile.h"

#include <arpa/inet.h>
#include <climits>
#include <cstring>
#include <exception>
#include <netinet/in.h>

namespace GxImp {
namespace {

constexpr uint8_t kHostPrefixLength = 32;

bool PrefixHolds(const RouteRecord& route, uint32_t address) {
    // A prefix of 0, or of 32 and over, compares the whole address, so a prefix-0 route holds only
    // an address equal to its destination.
    if (route.prefixLength == 0 || route.prefixLength >= kHostPrefixLength)
        return route.destination == address;
    // The mask is built in host order and turned to network order to match both addresses: prefix
    // 24 gives 0xFFFFFF00, which keeps the first three address bytes.
    const uint32_t mask = htonl(~uint32_t{0} << (kHostPrefixLength - route.prefixLength));
    return (route.destination & mask) == (address & mask);
}

// Names come from the kernel, but they become part of a path.
bool IsPlainInterfaceName(const std::string& name) {
    // Rejects names that would climb out of the net-class root or end the path early.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

const RouteRecord* FindRouteToDevice(const std::vector<RouteRecord>& routes, uint32_t deviceAddress) {
    // The longest prefix is the route the kernel takes, whatever the dump order.
    const RouteRecord* best = nullptr;
    for (const RouteRecord& route : routes)
        if (PrefixHolds(route, deviceAddress) && (!best || route.prefixLength > best->prefixLength))
            best = &route;
    return best;
}

GxStatus ReadInterfaceLinkSpeed(const std::string& netClassRoot, const std::string& interfaceName,
                                uint64_t* bytesPerSecond) {
    if (!bytesPerSecond)
        return GX_E_INVALID_PARAMETER;
    *bytesPerSecond = 0;
    if (!IsPlainInterfaceName(interfaceName))
        return GX_E_INVALID_PARAMETER;
    std::string line;
    if (!ReadFirstLine(netClassRoot + "/" + interfaceName + "/speed", &line))
        return GX_E_INVALID_PARAMETER;
    int64_t megabits = 0;
    switch (ParseLeadingInteger(line, INT_MIN, INT_MAX, &megabits)) {
    case NumberParse::NoNumber:
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Error parsing speed from sysfs: %s", line.c_str());
        return GX_E_INTERNAL;
    case NumberParse::OutOfRange:
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed getting interface link speed: %s", line.c_str());
        return GX_E_INTERNAL;
    case NumberParse::Ok: break;
    }
    if (megabits <= 0) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_WARNING, "Link speed of %s is unknown (%lld).", interfaceName.c_str(),
                 static_cast<long long>(megabits));
        return GX_E_INVALID_PARAMETER;
    }
    *bytesPerSecond = static_cast<uint64_t>(megabits) * kBytesPerSecondPerMbit;
    return GX_S_OK;
}

}  // namespace GxImp

GxStatus GxGetLinkSpeed(const sockaddr* deviceAddress, socklen_t addressSize, uint64_t* bytesPerSecond,
                        const std::string& netClassRoot) try {
    if (!bytesPerSecond)
        return GX_E_INVALID_PARAMETER;
    *bytesPerSecond = 0;
    if (!deviceAddress || deviceAddress->sa_family != AF_INET ||
        addressSize < static_cast<socklen_t>(sizeof(sockaddr_in))) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Only IPv4 addressing supported.");
        return GX_E_IPV4_ONLY;
    }
    sockaddr_in device{};
    // The size check above ensures that copying a whole sockaddr_in stays within the caller's
    // buffer.
    std::memcpy(&device, deviceAddress, sizeof device);
    const std::vector<GxImp::RouteRecord> routes = GxImp::getInterfaceName();
    // route points into routes, so it is used only before this function returns.
    const GxImp::RouteRecord* route = GxImp::FindRouteToDevice(routes, device.sin_addr.s_addr);
    if (!route)
        return GX_E_INVALID_PARAMETER;
    return GxImp::ReadInterfaceLinkSpeed(netClassRoot, route->interfaceName, bytesPerSecond);
} catch (const std::exception& error) {
    GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed getting interface link speed: %s", error.what());
    return GX_E_INTERNAL;
} catch (...) {
    GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed getting interface link speed: unknown exception occurred.");
    return GX_E_INTERNAL;
}
