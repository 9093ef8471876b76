/*
 * Lists the local IPv4 interfaces through getifaddrs and hands each one to the caller's callback
 * as a GxAdapterInfo. A probe socket is opened first, and if that fails its status is returned. A
 * failed or empty getifaddrs call still gives GX_S_OK, with no callbacks made. An entry is skipped
 * unless its address, netmask and broadcast-or-peer address are all IPv4. Each entry that passes
 * is copied with its ports cleared and is then passed on. The first callback result other than
 * GX_S_OK ends the walk and is returned.
 */
#include "gx/AdapterInfo.h"

#include "gx/GxTrace.h"
#include "gx/Socket.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <memory>

namespace {

// Lets unique_ptr free the getifaddrs list on both the early return after a callback failure and
// the normal end.
struct IfAddrsDeleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

bool IsIpv4(const sockaddr* address) {
    return address && address->sa_family == AF_INET;
}

// Precondition: IsIpv4 held, so the bytes really span a sockaddr_in; clearing the port gives every
// reported address port 0.
sockaddr_in CopyIpv4(const sockaddr* address) {
    sockaddr_in copy{};
    std::memcpy(&copy, address, sizeof copy);
    copy.sin_port = 0;
    return copy;
}

}  // namespace

GxStatus GxEnumerateAdapters(GxAdapterCallback callback, void* userData) {
    if (!callback)
        return GX_E_INVALID_PARAMETER;
    // The socket proves that IPv4 sockets can be opened at all before anyone gets adapters.
    GxImp::Socket probe;
    const GxStatus opened = probe.Open();
    if (opened != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to create socket. Status = 0x%08x\n",
                 static_cast<unsigned>(opened));
        return opened;
    }
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0 || !first)
        return GX_S_OK;
    const std::unique_ptr<ifaddrs, IfAddrsDeleter> list(first);
    for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
        // ifa_broadaddr and ifa_dstaddr share one field; the flags say which it is.
        const sockaddr* other = entry->ifa_ifu.ifu_broadaddr;
        if (!IsIpv4(entry->ifa_addr) || !IsIpv4(entry->ifa_netmask) || !IsIpv4(other))
            continue;
        GxAdapterInfo adapter{};
        adapter.flags = entry->ifa_flags;
        adapter.address = CopyIpv4(entry->ifa_addr);
        adapter.netmask = CopyIpv4(entry->ifa_netmask).sin_addr.s_addr;
        adapter.broadcast = CopyIpv4(other);
        // Checked first, so inet_ntop runs only when the info trace would be written.
        if (Gx::TraceEnabled(GX_TRACE_CAT_SYSTEM, GX_TRACE_INFO)) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &adapter.address.sin_addr, text, sizeof text);
            GxTrace(nullptr, nullptr, "Local IP address %s found", text);
        }
        const GxStatus result = callback(&adapter, userData);
        if (result != GX_S_OK) {
            GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Callback on IP address enumeration failed. Status 0x%08X.",
                     static_cast<unsigned>(result));
            return result;
        }
    }
    return GX_S_OK;
}
