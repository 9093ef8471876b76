/*
 * Sends one GVCP discovery command and collects the answers for the given time. Each public entry
 * point fills a DiscoveryPlan and hands it to Discover. Discover builds a socket collection,
 * encodes and sends the 8-byte command, then lets a CEnumCollector pass each accepted answer to
 * the callee on this thread. The returned status is the build or send status; how the collection
 * ended is only traced.
 */
#include "gx/Discovery.h"

#include "gx/EnumCollector.h"
#include "gx/GxTrace.h"
#include "gx/SocketCollection.h"

#include <arpa/inet.h>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t kTraceVerbose = 5;

// What one discovery does. The entry points below set at most one of target and onlyAdapter; with
// both null the command is broadcast through every adapter.
struct DiscoveryPlan {
    const sockaddr* target = nullptr;        // unicast destination
    const sockaddr* onlyAdapter = nullptr;   // adapter selection
    bool broadcastAcknowledge = false;
    bool acceptAnySubnet = false;
};

// A null address passes, since it means no target or no adapter filter; any family but AF_INET is
// refused with a trace.
bool RefuseNonIpv4(const sockaddr* address) {
    if (!address || address->sa_family == AF_INET)
        return false;
    GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_ERROR, "Only IPv4 addressing supported. Found %hu.",
             static_cast<unsigned short>(address->sa_family));
    return true;
}

// Copies sizeof(sockaddr_in) bytes, so the address given must be that large; callers reach this
// only after RefuseNonIpv4 has passed its family.
sockaddr_in Ipv4Of(const sockaddr* address) {
    sockaddr_in ipv4{};
    std::memcpy(&ipv4, address, sizeof ipv4);
    return ipv4;
}

// Writes the big-endian GVCP header: key, flag, command, payload length and request id. Without
// broadcast acknowledge the bytes are 42 01 00 02 00 00 FF FF; with it the second byte is 19.
void EncodeDiscoveryCommand(uint8_t (&command)[Gx::kGvcpHeaderSize], bool broadcastAcknowledge) {
    command[0] = Gx::kGvcpKey;
    command[1] = broadcastAcknowledge ? Gx::kDiscoveryFlagBroadcastAcknowledge : Gx::kDiscoveryFlagAcknowledge;
    command[2] = static_cast<uint8_t>(Gx::kDiscoveryCommand >> 8);
    command[3] = static_cast<uint8_t>(Gx::kDiscoveryCommand & 0xFF);
    command[4] = 0;  // no payload
    command[5] = 0;
    command[6] = static_cast<uint8_t>(Gx::kDiscoveryRequestId >> 8);
    command[7] = static_cast<uint8_t>(Gx::kDiscoveryRequestId & 0xFF);
}

GxStatus Discover(Gx::Enumerator::Callee* callee, uint32_t timeoutMs, const DiscoveryPlan& plan) {
    if (RefuseNonIpv4(plan.target) || RefuseNonIpv4(plan.onlyAdapter))
        return GX_E_IPV4_ONLY;

    const auto collection = std::make_unique<GxImp::CSocketCollection>();
    // The adapter address stays in network order as read from sin_addr; Build gets a pointer to it
    // only when an adapter was chosen.
    in_addr_t onlyAdapter = 0;
    if (plan.onlyAdapter)
        onlyAdapter = Ipv4Of(plan.onlyAdapter).sin_addr.s_addr;
    if (plan.target) {
        sockaddr_in target = Ipv4Of(plan.target);
        // Port 0 becomes the GVCP port, put in network order like the rest of sin_port.
        if (target.sin_port == 0)
            target.sin_port = htons(Gx::kGvcpPort);
        collection->SetUnicastTarget(target);
    }
    GxStatus status = collection->Build(plan.onlyAdapter ? &onlyAdapter : nullptr, plan.target != nullptr,
                                        plan.broadcastAcknowledge);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_ERROR, "Failed create socket collection");
        return status;
    }

    uint8_t command[Gx::kGvcpHeaderSize];
    EncodeDiscoveryCommand(command, plan.broadcastAcknowledge);
    // A target gets the command by unicast alone; otherwise it is broadcast, and SendBroadcast
    // also learns whether broadcast acknowledges are allowed.
    status = plan.target ? collection->SendUnicast(command, sizeof command)
                         : collection->SendBroadcast(command, sizeof command, plan.broadcastAcknowledge);
    if (status == GX_S_OK) {
        // The collector lives only for this collection; answers reach the callee from inside
        // Collect.
        GxImp::CEnumCollector collector(callee, plan.acceptAnySubnet);
        const GxStatus collected = collection->Collect(collector, timeoutMs);
        if (collected == GX_E_TIMEOUT)
            GX_TRACE(GX_TRACE_CAT_SYSTEM, kTraceVerbose, "No responses - collection timed out");
        else if (collected != GX_S_OK)
            GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_WARNING, "Collection failed, status 0x%08x", collected);
        // A time-out and GX_S_FALSE end the collection without this warning; whatever Collect
        // returns, the send status below is what the caller gets.
        if (collected != GX_S_OK && collected != GX_E_TIMEOUT && collected != GX_S_FALSE)
            GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_WARNING,
                     "Failed to collect device discovery responses. Status=0x%08x.", collected);
    }
    GX_TRACE(GX_TRACE_CAT_DISCOVERY, kTraceVerbose, "Discovery,Status 0x%x", status);
    return status;
}

}  // namespace

GxStatus GxDiscoverDevices(Gx::Enumerator::Callee* callee, uint32_t timeoutMs, uint32_t flags,
                           const sockaddr* target) {
    DiscoveryPlan plan;
    plan.target = target;
    plan.broadcastAcknowledge = (flags & Gx::kDiscoverAllowBroadcastAcknowledge) != 0;
    // A unicast answer, or one sent by broadcast, can come from outside the receiving adapter's
    // subnet, so either case lifts the subnet check.
    plan.acceptAnySubnet = target != nullptr || plan.broadcastAcknowledge;
    return Discover(callee, timeoutMs, plan);
}

GxStatus GxDiscoverDevicesForInfo(Gx::Enumerator::Callee* callee, uint32_t timeoutMs, uint32_t flags,
                                  const sockaddr* target) {
    return GxDiscoverDevices(callee, timeoutMs, flags, target);
}

GxStatus GxDiscoverDevicesEx(Gx::Enumerator::Callee* callee, uint32_t timeoutMs, uint32_t flags, bool adapterOnly,
                             const sockaddr* address) {
    DiscoveryPlan plan;
    // adapterOnly without an address falls through to a null target, which means a plain broadcast
    // through every adapter.
    if (address && adapterOnly)
        plan.onlyAdapter = address;
    else
        plan.target = address;
    plan.broadcastAcknowledge = (flags & Gx::kDiscoverAllowBroadcastAcknowledge) != 0;
    plan.acceptAnySubnet = address != nullptr || plan.broadcastAcknowledge;
    return Discover(callee, timeoutMs, plan);
}

GxStatus GxDiscoverDevicesOnAdapter(Gx::Enumerator::Callee* callee, uint32_t timeoutMs, const sockaddr* adapter) {
    DiscoveryPlan plan;
    // A null adapter leaves the filter unset, so the command then goes out through every adapter.
    plan.onlyAdapter = adapter;
    plan.broadcastAcknowledge = true;
    plan.acceptAnySubnet = true;
    return Discover(callee, timeoutMs, plan);
}
