// Where a GigE Vision stream can be sent, one destination per transmission type, and the
// conversions between those addresses and the texts of the DestinationAddr register.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <string>

constexpr uint16_t kMulticastDestinationPort = 49152;
constexpr uint16_t kLimitedBroadcastDestinationPort = 49153;
constexpr uint16_t kSubnetBroadcastDestinationPort = 49154;

// The table indexed by transmission type (use camera config, unicast, multicast, limited
// broadcast, subnet-directed broadcast); addresses and ports in network order. The
// subnet-directed broadcast sets every host bit of the camera's address; the mask is a
// host-order word (255.255.0.0 is 0xFFFF0000) and is applied in host order.
std::array<sockaddr_in, 5> DefaultDestinations(in_addr_t adapter, in_addr_t device, uint32_t subnetMask);

// 224.0.0.0 to 239.255.255.255; the address in network order.
bool IsMulticastAddress(in_addr_t address);

std::string DottedAddress(in_addr_t address);

// The register's bytes as an address (inet_addr rules: anything that is no dotted address
// gives 255.255.255.255). The bytes need no terminator; at most `length` are read.
in_addr_t ParseDestinationAddress(const uint8_t* bytes, size_t length);
