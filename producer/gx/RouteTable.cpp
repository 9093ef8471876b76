/*
 * Reads the main IPv4 routing table over netlink. SendDumpRequest sends one RTM_GETROUTE dump
 * request. getInterfaceName polls and reads the reply datagrams until the kernel reports done or a
 * deadline passes. DecodeRouteDump walks each datagram's messages and hands each route body to
 * DecodeRoute, keeping only main-table IPv4 routes. Every multi-byte field is copied with memcpy
 * in host order, so no read depends on buffer alignment.
 */
#include "gx/RouteTable.h"

#include "gx/GxTrace.h"
#include "gx/MonotonicClock.h"
#include "gx/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace GxImp {
namespace {

// Netlink message header (host byte order, as netlink is).
constexpr size_t kMessageHeaderSize = 16;
constexpr size_t kOffsetLength = 0;
constexpr size_t kOffsetType = 4;
constexpr size_t kOffsetFlags = 6;
constexpr size_t kOffsetSequence = 8;
constexpr size_t kOffsetPortId = 12;
constexpr size_t kAlignment = 4;

constexpr uint16_t kTypeError = 2;  // NLMSG_ERROR
constexpr uint16_t kTypeDone = 3;   // NLMSG_DONE
constexpr uint16_t kTypeNewRoute = 24;   // RTM_NEWROUTE
constexpr uint16_t kTypeGetRoute = 26;   // RTM_GETROUTE
constexpr uint16_t kFlagsRequestDump = 0x301;  // NLM_F_REQUEST | NLM_F_ROOT | NLM_F_MATCH

// Route message that follows the header.
constexpr size_t kRouteMessageSize = 12;
constexpr size_t kOffsetRouteFamily = 0;
constexpr size_t kOffsetRouteDestinationLength = 1;
constexpr size_t kOffsetRouteTable = 4;
constexpr uint8_t kFamilyInet = AF_INET;
constexpr uint8_t kTableMain = 254;

// Route attributes.
constexpr size_t kAttributeHeaderSize = 4;
constexpr uint16_t kAttributeDestination = 1;  // RTA_DST
constexpr uint16_t kAttributeOutputInterface = 4;  // RTA_OIF
constexpr uint16_t kAttributeGateway = 5;  // RTA_GATEWAY
constexpr uint16_t kAttributeTable = 15;  // RTA_TABLE
constexpr uint16_t kAttributeTypeMask = 0x3FFF;  // without the nested and byte-order bits

constexpr size_t kRequestSize = kMessageHeaderSize + kRouteMessageSize;
constexpr uint32_t kRequestSequence = 1;
constexpr size_t kReceiveCapacity = 64 * 1024;
constexpr int kReplyTimeoutMs = 2000;

// Rounds up to a multiple of 4: 13 becomes 16, and 16 stays 16.
size_t Align(size_t length) {
    return (length + kAlignment - 1) & ~(kAlignment - 1);
}

uint16_t ReadU16(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

uint32_t ReadU32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void WriteU16(uint8_t* at, uint16_t value) {
    std::memcpy(at, &value, sizeof value);
}

void WriteU32(uint8_t* at, uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}

struct DecodedRoute {
    bool mainTable = false;
    RouteRecord record;
    uint32_t interfaceIndex = 0;
};

// The body of one RTM_NEWROUTE message: route header, then attributes up to `size`.
bool DecodeRoute(const uint8_t* body, size_t size, DecodedRoute* route) {
    if (size < kRouteMessageSize)
        return false;
    const bool inet = body[kOffsetRouteFamily] == kFamilyInet;
    // The route header's one-byte table is only the starting value; an RTA_TABLE attribute, which
    // can name tables above 255, replaces it.
    uint32_t table = body[kOffsetRouteTable];
    route->record.prefixLength = body[kOffsetRouteDestinationLength];
    size_t offset = Align(kRouteMessageSize);
    while (offset + kAttributeHeaderSize <= size) {
        const uint16_t length = ReadU16(body + offset);
        const uint16_t type = ReadU16(body + offset + 2) & kAttributeTypeMask;
        // A length shorter than the attribute header, or one running past the body, makes the
        // whole message undecodable.
        if (length < kAttributeHeaderSize || length > size - offset)
            return false;
        const uint8_t* payload = body + offset + kAttributeHeaderSize;
        const size_t payloadSize = length - kAttributeHeaderSize;
        // Attributes with less than four bytes of payload are stepped over unread. Destination and
        // gateway are copied as received, so they stay in network byte order.
        if (payloadSize >= sizeof(uint32_t)) {
            switch (type) {
            case kAttributeDestination: std::memcpy(&route->record.destination, payload, 4); break;
            case kAttributeGateway: std::memcpy(&route->record.gateway, payload, 4); break;
            case kAttributeOutputInterface: route->interfaceIndex = ReadU32(payload); break;
            case kAttributeTable: table = ReadU32(payload); break;
            default: break;
            }
        }
        offset += Align(length);
    }
    // Family, table and prefix length are judged together here. A route outside them still decodes
    // as true but is not kept.
    route->mainTable = inet && table == kTableMain && route->record.prefixLength <= 32;
    return true;
}

}  // namespace

RouteDumpProgress DecodeRouteDump(const uint8_t* data, size_t size, uint32_t sequence,
                                  const InterfaceNamer& nameOf, std::vector<RouteRecord>* routes) {
    if (!data || !routes)
        return RouteDumpProgress::Failed;
    size_t offset = 0;
    // The break below keeps offset from ever passing size, so this unsigned subtraction cannot
    // wrap.
    while (size - offset >= kMessageHeaderSize) {
        const uint8_t* message = data + offset;
        const uint32_t length = ReadU32(message + kOffsetLength);
        const uint16_t type = ReadU16(message + kOffsetType);
        if (length < kMessageHeaderSize || length > size - offset)
            return RouteDumpProgress::Failed;
        // Messages that answer another sequence number are skipped, not treated as failures.
        if (ReadU32(message + kOffsetSequence) == sequence) {
            if (type == kTypeDone)
                return RouteDumpProgress::Done;
            if (type == kTypeError)
                return RouteDumpProgress::Failed;
            if (type == kTypeNewRoute) {
                DecodedRoute route;
                if (!DecodeRoute(message + kMessageHeaderSize, length - kMessageHeaderSize, &route))
                    return RouteDumpProgress::Failed;
                if (route.mainTable) {
                    std::string name;
                    // When no name is found, the record keeps its default name and a warning is
                    // traced; the route is kept either way.
                    if (nameOf && nameOf(route.interfaceIndex, &name))
                        route.record.interfaceName = name;
                    else
                        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_WARNING, "getInterfaceName: unknown interface name");
                    routes->push_back(route.record);
                }
            }
        }
        offset += Align(length);
        // The last message's padding can reach past the datagram's end; stopping here keeps size -
        // offset from wrapping.
        if (offset > size)
            break;
    }
    // The datagram ran out without NLMSG_DONE, so the caller reads the next one.
    return RouteDumpProgress::MoreToCome;
}

namespace {

bool NameOfInterface(uint32_t index, std::string* name) {
    char buffer[IF_NAMESIZE] = {};
    // Index 0 is what DecodeRoute leaves when a route carried no RTA_OIF.
    if (index == 0 || !if_indextoname(index, buffer))
        return false;
    name->assign(buffer, strnlen(buffer, sizeof buffer));
    return true;
}

bool SendDumpRequest(int descriptor) {
    // 28 bytes: a 16-byte netlink header, then a 12-byte route message, all zero except the fields
    // set below.
    uint8_t request[kRequestSize] = {};
    WriteU32(request + kOffsetLength, kRequestSize);
    WriteU16(request + kOffsetType, kTypeGetRoute);
    WriteU16(request + kOffsetFlags, kFlagsRequestDump);
    WriteU32(request + kOffsetSequence, kRequestSequence);
    WriteU32(request + kOffsetPortId, static_cast<uint32_t>(getpid()));
    request[kMessageHeaderSize + kOffsetRouteFamily] = kFamilyInet;
    // The table is asked for here, and DecodeRoute still checks it on every route of the reply.
    request[kMessageHeaderSize + kOffsetRouteTable] = kTableMain;
    // An all-zero sockaddr_nl apart from its family addresses the kernel, port id 0.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = ::sendto(descriptor, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
                        sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    // A short send counts as failure.
    return sent == static_cast<ssize_t>(sizeof request);
}

}  // namespace

std::vector<RouteRecord> getInterfaceName() {
    std::vector<RouteRecord> routes;
    const UniqueFd netlink(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, 0));
    if (!netlink.IsValid()) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to create netlink socket.");
        return routes;
    }
    if (!SendDumpRequest(netlink.Get())) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to send netlink request.");
        return routes;
    }
    // A dump spans as many datagrams as the table needs; read until the kernel says done.
    std::vector<uint8_t> buffer(kReceiveCapacity);
    // One deadline covers the whole dump, not each datagram: however the replies trickle in,
    // reading ends 2000 ms after the request.
    const int64_t deadline = MonotonicMilliseconds() + kReplyTimeoutMs;
    for (;;) {
        const int64_t remaining = deadline - MonotonicMilliseconds();
        pollfd entry{netlink.Get(), POLLIN, 0};
        // Once past the deadline, poll is skipped and ready is 0, which ends the loop like a
        // timeout.
        const int ready = remaining > 0 ? ::poll(&entry, 1, static_cast<int>(remaining)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t got = ::recvfrom(netlink.Get(), buffer.data(), buffer.size(), MSG_TRUNC,
                                       reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (got < 0 && errno == EINTR)
            continue;
        // With MSG_TRUNC, recvfrom returns the full length, so a result above 64 KiB means the
        // datagram was cut and its messages cannot be read whole.
        if (got < 0 || static_cast<size_t>(got) > buffer.size())
            break;
        if (sender.nl_pid != 0)
            continue;  // only the kernel answers a dump
        const RouteDumpProgress progress =
            DecodeRouteDump(buffer.data(), static_cast<size_t>(got), kRequestSequence, NameOfInterface, &routes);
        if (progress == RouteDumpProgress::Done)
            return routes;
        if (progress == RouteDumpProgress::Failed)
            break;
    }
    // Reached on timeout, a receive error or a Failed datagram; the routes decoded before that
    // point are still returned.
    GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to read the routing table completely.");
    return routes;
}

}  // namespace GxImp
