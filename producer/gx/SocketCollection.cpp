#include "gx/SocketCollection.h"

#include "gx/DeviceDiscoveryData.h"
#include "gx/GxLibrary.h"
#include "gx/GxTrace.h"
#include "gx/MonotonicClock.h"
#include "gx/SystemErrorText.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <net/if.h>
#include <poll.h>
#include <string>
#include <sys/uio.h>

namespace GxImp {
namespace {

// An adapter is used only when both flags are set; CollectAdapter also drops loopback adapters,
// and the synthetic records below carry the same pair.
constexpr uint32_t kUsableFlags = IFF_UP | IFF_BROADCAST;

// Builds an IPv4 address from an address already in network order and a port in host order, so the
// address is never swapped twice; for example, port 4000 is stored as htons(4000).
sockaddr_in Ipv4(in_addr_t addressNetworkOrder, uint16_t portHostOrder) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = addressNetworkOrder;
    address.sin_port = htons(portHostOrder);
    return address;
}

// Record for the unicast socket: the wildcard address with port 0, so the bind leaves the local
// address and the port to the system; netmask and broadcast are zero.
GxAdapterInfo AnyAddressRecord() {
    GxAdapterInfo record{};
    record.flags = kUsableFlags;
    record.address = Ipv4(htonl(INADDR_ANY), 0);
    record.netmask = 0;
    record.broadcast = Ipv4(htonl(INADDR_ANY), 0);
    return record;
}

GxAdapterInfo AllOnesRecord(uint16_t portHostOrder) {
    GxAdapterInfo record{};
    record.flags = kUsableFlags;
    record.address = Ipv4(htonl(INADDR_BROADCAST), portHostOrder);
    record.netmask = htonl(INADDR_BROADCAST);
    record.broadcast = Ipv4(htonl(INADDR_BROADCAST), 0);
    return record;
}

// Dotted text of the address for traces; if inet_ntop fails, the zeroed buffer yields an empty
// string.
std::string AddressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

// Recovers the errno carried by a status of the system facility, for the traces; any other status
// gives 0.
int ErrorNumberOf(GxStatus status) {
    return GxFacility(status) == Gx::kFacilitySystem ? static_cast<int>(status & Gx::kCodeMask) : 0;
}

// Callback for GxEnumerateAdapters: copies each adapter that is up, can broadcast and is not
// loopback into the vector passed as `list`, and always answers GX_S_OK so that enumeration goes
// on over every adapter.
GxStatus CollectAdapter(const GxAdapterInfo* adapter, void* list) {
    if ((adapter->flags & kUsableFlags) == kUsableFlags && !(adapter->flags & IFF_LOOPBACK))
        static_cast<std::vector<GxAdapterInfo>*>(list)->push_back(*adapter);
    return GX_S_OK;
}

// Sends one datagram from a single contiguous buffer; the const_cast only fits the iovec type, and
// the byte count sent is dropped.
GxStatus SendDatagram(Socket& socket, const void* datagram, size_t size, const sockaddr_in& destination) {
    iovec buffer{const_cast<void*>(datagram), size};
    size_t sent = 0;
    return GxSocketSendTo(socket, &buffer, 1, reinterpret_cast<const sockaddr*>(&destination), sizeof destination,
                          &sent);
}

}  // namespace

CSocketCollection::CSocketCollection() {
    // Room is reserved up front, but the lists hold indexes rather than pointers, so growth past
    // it does no harm.
    sockets_.reserve(16);
}

GxStatus CSocketCollection::AddSocket(const GxAdapterInfo& adapter, bool readPort, size_t* index) {
    const size_t number = sockets_.size();
    // The cap counts every socket, twins included. Each failure is also kept in lastFailure_, so
    // Build can report one when no socket at all was made.
    if (number >= kMaxDiscoverySockets) {
        GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_ERROR, "Too many network adapters.");
        return lastFailure_ = GX_E_HEADER_INCOMPLETE;
    }
    // The entry is built before the socket opens and is appended only after every required step
    // succeeds, so a failed socket never gets an index.
    Entry entry{Socket(), adapter};
    Socket& socket = entry.socket;
    GxStatus status = socket.Open();
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_ERROR, "Failed to open socket %lu. Status = 0x%08X.\n",
                 static_cast<unsigned long>(number), status);
        return lastFailure_ = status;
    }
    const int one = 1;
    // Broadcast permission is required for sending to a broadcast address; without it the adapter
    // is skipped.
    status = socket.SetOption(SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_WARNING, "Failed to enable broadcast on socket %lu. Status = 0x%08X.\n",
                 static_cast<unsigned long>(number), status);
        return lastFailure_ = status;
    }
    // Lets the broadcast-acknowledge twin share this socket's port.
    status = socket.SetOption(SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_WARNING, "Failed to set SO_REUSEPORT on socket %lu. Status = 0x%08X.\n",
                 static_cast<unsigned long>(number), status);
        return lastFailure_ = status;
    }
    // The receive buffer size comes from the library setting, clamped to INT_MAX because the
    // option takes an int; a failure here is only traced and the socket is kept.
    const int64_t wanted = Gx::GetDiscoveryReceiveBufferSize();
    const int receiveBuffer = wanted > INT_MAX ? INT_MAX : static_cast<int>(wanted);
    status = socket.SetOption(SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_WARNING,
                 "Failed to set SO_RCVBUF on socket %lu. Value = %d, Status = 0x%08X.\n",
                 static_cast<unsigned long>(number), receiveBuffer, status);
    }
    status = socket.Bind(reinterpret_cast<const sockaddr*>(&adapter.address), sizeof adapter.address);
    if (status != GX_S_OK) {
        const int errorNumber = ErrorNumberOf(status);
        GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_WARNING, "Failed to bind address %s to socket %lu, error %d: %s",
                 AddressText(adapter.address).c_str(), static_cast<unsigned long>(number), errorNumber,
                 SystemErrorText(errorNumber).c_str());
        return lastFailure_ = status;
    }
    // With acknowledgements on, the port the system chose must be known so that the twin can bind
    // the same one; GetSockName reads it and SetLocalAddress records it for AddTwin.
    if (readPort) {
        sockaddr_in bound{};
        status = socket.GetSockName(&bound);
        if (status != GX_S_OK) {
            const int errorNumber = ErrorNumberOf(status);
            GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_WARNING, "Failed to get port for address %s to socket %lu, error %d: %s",
                     AddressText(adapter.address).c_str(), static_cast<unsigned long>(number), errorNumber,
                     SystemErrorText(errorNumber).c_str());
            return lastFailure_ = status;
        }
        socket.SetLocalAddress(bound);
    }
    // The entry, with its descriptor record, moves into sockets_. `number` is the index it now
    // has, since sockets_ only grows.
    sockets_.push_back(std::move(entry));
    *index = number;
    return GX_S_OK;
}

// Opens a twin on the port recorded for the socket at `index` and adds the twin's index to `list`;
// the twin itself does not read back its port.
GxStatus CSocketCollection::AddTwin(size_t index, std::vector<size_t>* list) {
    sockaddr_in bound{};
    sockets_[index].socket.GetLocalAddress(&bound);
    size_t twin = 0;
    const GxStatus status = AddSocket(AllOnesRecord(ntohs(bound.sin_port)), false, &twin);
    if (status == GX_S_OK)
        list->push_back(twin);
    return status;
}

GxStatus CSocketCollection::Build(const in_addr_t* onlyAdapter, bool withUnicast, bool broadcastAcknowledge) {
    std::vector<GxAdapterInfo> adapters;
    // Only usable, non-loopback adapters arrive here (see CollectAdapter).
    const GxStatus enumerated = GxEnumerateAdapters(CollectAdapter, &adapters);
    if (enumerated != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to create broadcast sockets");
        return enumerated;
    }
    // Filters on the exact address, with both sides in network order; no match is an error rather
    // than an empty collection.
    if (onlyAdapter) {
        std::vector<GxAdapterInfo> kept;
        for (const GxAdapterInfo& adapter : adapters)
            if (adapter.address.sin_addr.s_addr == *onlyAdapter)
                kept.push_back(adapter);
        if (kept.empty())
            return GX_E_INVALID_PARAMETER;
        adapters.swap(kept);
    }
    // This is only a warning, because AddSocket enforces the cap itself. Example: 3 adapters plus
    // unicast, with acknowledgements, want (3 + 1) * 2 = 8 sockets.
    const size_t wanted = (adapters.size() + (withUnicast ? 1 : 0)) * (broadcastAcknowledge ? 2 : 1);
    if (wanted > kMaxDiscoverySockets)
        GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_WARNING, "Too many network adapters.");

    for (const GxAdapterInfo& adapter : adapters) {
        size_t index = 0;
        // An adapter whose socket fails is skipped, and its failure stays in lastFailure_. A
        // failed twin is ignored as well, and the adapter socket is kept.
        if (AddSocket(adapter, broadcastAcknowledge, &index) != GX_S_OK)
            continue;
        broadcastSockets_.push_back(index);
        if (broadcastAcknowledge)
            AddTwin(index, &broadcastAcknowledgeSockets_);
    }
    if (withUnicast) {
        size_t index = 0;
        if (AddSocket(AnyAddressRecord(), broadcastAcknowledge, &index) == GX_S_OK) {
            unicastSockets_.push_back(index);
            if (broadcastAcknowledge)
                AddTwin(index, &broadcastAcknowledgeSockets_);
        }
    }
    // Success comes as soon as any socket exists; the last failure comes back only when every
    // attempt failed.
    if (!sockets_.empty())
        return GX_S_OK;
    return lastFailure_;
}

GxStatus CSocketCollection::SendBroadcast(const void* datagram, size_t size, bool limitedBroadcast) {
    // Having no adapter sockets is not an error: nothing is sent and GX_S_OK comes back, unlike
    // the GX_S_FALSE returned when sends were tried and all failed.
    if (broadcastSockets_.empty()) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, 5, "No broadcast sockets found, not sending request");
        return GX_S_OK;
    }
    bool anySent = false;
    for (size_t index : broadcastSockets_) {
        Entry& entry = sockets_[index];
        // The prefilter can skip an adapter before sending. The post-send check runs after each
        // attempt, even a failed one, and can end the loop for the remaining adapters.
        if (prefilter_ && !prefilter_(entry.adapter))
            continue;
        const in_addr_t own = entry.adapter.address.sin_addr.s_addr;
        const in_addr_t destination = limitedBroadcast ? htonl(INADDR_BROADCAST) : (own | ~entry.adapter.netmask);
        const GxStatus status = SendDatagram(entry.socket, datagram, size, Ipv4(destination, Gx::kGvcpPort));
        if (status != GX_S_OK)
            GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_WARNING, "Error sending broadcast, Status 0x%08x.", status);
        else
            anySent = true;
        if (postSendCheck_ && !postSendCheck_(entry.adapter))
            break;
    }
    // GX_S_FALSE means no socket sent, which also covers every adapter being filtered out.
    return anySent ? GX_S_OK : GX_S_FALSE;
}

GxStatus CSocketCollection::SendUnicast(const void* datagram, size_t size) {
    bool anySent = false;
    // Sends to the address last given to SetUnicastTarget, which is zeroed until then; with no
    // unicast socket the result is GX_S_FALSE.
    for (size_t index : unicastSockets_) {
        const GxStatus status = SendDatagram(sockets_[index].socket, datagram, size, unicastTarget_);
        if (status != GX_S_OK)
            GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_WARNING, "Error sending unicast, Status 0x%08x.", status);
        else
            anySent = true;
    }
    return anySent ? GX_S_OK : GX_S_FALSE;
}

GxStatus CSocketCollection::SendSubnetLocal(const void* datagram, size_t size, const sockaddr_in& destination) {
    bool anySent = false;
    // Only adapter sockets are tried here, not the unicast socket or the twins.
    for (size_t index : broadcastSockets_) {
        Entry& entry = sockets_[index];
        const in_addr_t mask = entry.adapter.netmask;
        if ((entry.adapter.address.sin_addr.s_addr & mask) != (destination.sin_addr.s_addr & mask))
            continue;
        const GxStatus status = SendDatagram(entry.socket, datagram, size, destination);
        if (status != GX_S_OK)
            GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_WARNING, "Error sending local broadcast, Status 0x%08x.", status);
        else
            anySent = true;
    }
    return anySent ? GX_S_OK : GX_S_FALSE;
}

// Replaces any earlier hook, which is only traced; an empty hook turns the filter off, since the
// send loop tests the hook before calling it.
GxStatus CSocketCollection::SetPrefilter(AdapterHook hook) {
    if (prefilter_)
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_WARNING, "Overriding Prefilter");
    prefilter_ = std::move(hook);
    return GX_S_OK;
}

GxStatus CSocketCollection::SetPostSendCheck(AdapterHook hook) {
    if (postSendCheck_)
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_WARNING, "Overriding Post operation");
    postSendCheck_ = std::move(hook);
    return GX_S_OK;
}

GxStatus CSocketCollection::Collect(CCollector& collector, uint32_t timeoutMs) {
    // With no socket there is nothing to wait on, so GX_S_OK comes back at once without touching
    // the collector.
    if (sockets_.empty())
        return GX_S_OK;
    // A poll takes a signed millisecond count; longer waits are cut to the largest one.
    const int64_t timeout = timeoutMs > static_cast<uint32_t>(INT_MAX) ? INT_MAX : timeoutMs;
    // Cleared so that a Stop from an earlier collection does not end this one; a Stop called from
    // OnReady ends the loop before its next poll.
    collector.stopped_ = false;
    const int64_t start = MonotonicMilliseconds();
    int64_t remaining = timeout;
    std::vector<pollfd> descriptors(sockets_.size());
    while (!collector.stopped_ && remaining >= 0) {
        // The pollfd array follows sockets_ index for index, so a ready slot i maps back to
        // sockets_[i] and its adapter.
        for (size_t i = 0; i < sockets_.size(); ++i)
            descriptors[i] = pollfd{sockets_[i].socket.Descriptor(), POLLIN, 0};
        // remaining never exceeds the clamped time-out, so the cast to int holds; a pass that
        // starts with 0 left polls once without waiting.
        const int ready = ::poll(descriptors.data(), descriptors.size(), static_cast<int>(remaining));
        // A poll that waits out the whole remaining time ends with GX_E_TIMEOUT, even when
        // datagrams arrived on earlier passes.
        if (ready == 0)
            return GX_E_TIMEOUT;
        if (ready < 0) {
            const int errorNumber = errno;
            // An interrupted poll is retried with the time recomputed below.
            if (errorNumber == EINTR) {
                GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_INFO, "select interrupted");
            } else {
                GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_ERROR, "select failed with error %d: %s", errorNumber,
                         SystemErrorText(errorNumber).c_str());
                return GxStatusFromErrno(errorNumber);
            }
        } else {
            for (size_t i = 0; i < sockets_.size(); ++i) {
                // Each ready socket gets one OnReady call per pass; a failed call is traced and
                // the other ready sockets are still served.
                if (descriptors[i].revents == 0)
                    continue;
                GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_INFO, "Interface %d ready.", static_cast<int>(i));
                const GxStatus status = collector.OnReady(descriptors[i].fd, sockets_[i].adapter);
                if (status != GX_S_OK)
                    GX_TRACE(GX_TRACE_CAT_DISCOVERY, GX_TRACE_WARNING, "Interface %d OnReady() returned 0x%x.",
                             static_cast<int>(i), status);
            }
        }
        // The time left is measured from the single start, so the total wait does not grow with
        // the number of passes; once it turns negative the loop ends with GX_S_OK.
        remaining = timeout - (MonotonicMilliseconds() - start);
    }
    return GX_S_OK;
}

}  // namespace GxImp
