// Creation of stream grabbers by type, with the defaults for missing addresses.
#include "gx/GxTrace.h"
#include "gx/StreamGrabber.h"
#include "gx/StreamGrabberSocket.h"

#include <arpa/inet.h>
#include <cstring>

namespace {

// Builds an IPv4 socket address with port 0; ip must already be in network byte order.
sockaddr_in Ipv4(in_addr_t ip) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ip;
    return address;
}

// Only AF_INET passes; the copy then reads sizeof(sockaddr_in) bytes from the caller's object.
GxStatus ReadIpv4(const sockaddr* address, sockaddr_in* out) {
    if (address->sa_family != AF_INET) {
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Currently only IPv4 addressing is supported.");
        return GX_E_IPV4_ONLY;
    }
    std::memcpy(out, address, sizeof *out);
    return GX_S_OK;
}

}  // namespace

// The socket grabber is the only type accepted.
GxStatus GxCheckStreamGrabberType(uint32_t type) {
    return type == Gx::kStreamGrabberTypeSocket ? GX_S_OK : GX_E_NO_STREAM_GRABBER;
}

GxStatus GxCreateStreamGrabberSocket(uint32_t streamChannelIndex, const sockaddr* deviceAddress,
                                     const sockaddr* localAddress, const sockaddr* multicastAddress,
                                     Gx::StreamGrabber** grabber) {
    if (!deviceAddress || !localAddress || !multicastAddress)
        return GX_E_INVALID_PARAMETER;
    sockaddr_in device;
    sockaddr_in local;
    sockaddr_in multicast;
    // All three reads run before any status is checked, as the initializer list evaluates every
    // call; the first failure in the order device, local, multicast is returned.
    for (GxStatus status : {ReadIpv4(deviceAddress, &device), ReadIpv4(localAddress, &local),
                            ReadIpv4(multicastAddress, &multicast)})
        if (status != GX_S_OK)
            return status;
    // Checked after the addresses, so an address error is reported ahead of a null output pointer.
    if (!grabber)
        return GX_E_INVALID_PARAMETER;
    return GxImp::CStreamGrabberSocket::Create(streamChannelIndex, device, local, multicast, grabber);
}

GxStatus GxCreateStreamGrabber(uint32_t type, uint32_t streamChannelIndex, const sockaddr* deviceAddress,
                               const sockaddr* localAddress, const sockaddr* multicastAddress,
                               Gx::StreamGrabber** grabber) {
    if (type != Gx::kStreamGrabberTypeSocket)
        return GX_E_NO_STREAM_GRABBER;
    // INADDR_NONE marks an unknown device and no multicast group; Setup skips the group join and
    // FromDevice accepts every sender for it. INADDR_ANY binds to every local interface.
    const sockaddr_in none = Ipv4(htonl(INADDR_NONE));
    const sockaddr_in any = Ipv4(htonl(INADDR_ANY));
    // The fallbacks live in this frame and are only read during the call below.
    auto orDefault = [](const sockaddr* given, const sockaddr_in& fallback) {
        return given ? given : reinterpret_cast<const sockaddr*>(&fallback);
    };
    return GxCreateStreamGrabberSocket(streamChannelIndex, orDefault(deviceAddress, none),
                                       orDefault(localAddress, any), orDefault(multicastAddress, none), grabber);
}
