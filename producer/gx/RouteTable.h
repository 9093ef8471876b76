// The main IPv4 routing table, read from the kernel over a netlink routing socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace GxImp {

struct RouteRecord {
    uint32_t destination = 0;  // network byte order; 0 for the default route
    uint32_t gateway = 0;      // network byte order; 0 when directly connected
    uint8_t prefixLength = 0;
    std::string interfaceName = "Unknown";
};

// Every route of the main table, in the kernel's order; empty when it cannot be read.
std::vector<RouteRecord> getInterfaceName();

// Turns an interface index into its name; false when the index has none.
using InterfaceNamer = std::function<bool(uint32_t index, std::string* name)>;

enum class RouteDumpProgress { MoreToCome, Done, Failed };

// Decodes one datagram of a route dump answering request `sequence` and appends the
// routes of the main IPv4 table. Every length is checked against the bytes received;
// a message that does not fit ends the datagram as Failed.
RouteDumpProgress DecodeRouteDump(const uint8_t* data, size_t size, uint32_t sequence,
                                  const InterfaceNamer& nameOf, std::vector<RouteRecord>* routes);

}  // namespace GxImp
