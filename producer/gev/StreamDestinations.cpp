/*
 * Builds the table of stream destinations indexed by transmission type, and converts between
 * network-order IPv4 addresses and their texts. Destination fills one sockaddr_in from a
 * network-order address and a host-order port, converting the port with htons. IsMulticastAddress
 * tests the top four bits of an address. ParseDestinationAddress copies the register bytes into a
 * terminated buffer before inet_addr reads them.
 */
#include "gev/StreamDestinations.h"

#include <arpa/inet.h>
#include <vector>

namespace {

sockaddr_in Destination(in_addr_t address, uint16_t port) {
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = address;
    destination.sin_port = htons(port);
    return destination;
}

constexpr uint32_t kMulticastPrefixMask = 0xF0000000;
constexpr uint32_t kMulticastPrefix = 0xE0000000;
constexpr const char* kMulticastDefault = "239.0.0.1";

}  // namespace

std::array<sockaddr_in, 5> DefaultDestinations(in_addr_t adapter, in_addr_t device, uint32_t subnetMask) {
    return {
        Destination(INADDR_ANY, 0),
        Destination(adapter, 0),
        Destination(inet_addr(kMulticastDefault), kMulticastDestinationPort),
        Destination(INADDR_BROADCAST, kLimitedBroadcastDestinationPort),
        Destination(htonl(ntohl(device) | ~subnetMask), kSubnetBroadcastDestinationPort),
    };
}

bool IsMulticastAddress(in_addr_t address) { return (ntohl(address) & kMulticastPrefixMask) == kMulticastPrefix; }

std::string DottedAddress(in_addr_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr value{};
    value.s_addr = address;
    inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}

in_addr_t ParseDestinationAddress(const uint8_t* bytes, size_t length) {
    // The register holds exactly its bytes: a text that fills it has no terminator.
    std::vector<char> text(length + 1, '\0');
    // Copying at most `length` bytes into a buffer one longer keeps the last element a terminator
    // even when every register byte is text.
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(bytes[i]);
    return inet_addr(text.data());
}
