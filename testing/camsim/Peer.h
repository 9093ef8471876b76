// The sender of a request: controlling applications are told apart by address and port.
#pragma once

#include <cstdint>
#include <string>

namespace camsim {

struct Peer {
    std::uint32_t address = 0;  // IPv4, host order
    std::uint16_t port = 0;

    bool operator==(const Peer& other) const { return address == other.address && port == other.port; }
    bool operator!=(const Peer& other) const { return !(*this == other); }
};

std::string FormatIpv4(std::uint32_t address);
bool ParseIpv4(const std::string& text, std::uint32_t& address);
std::string FormatPeer(const Peer& peer);

}  // namespace camsim
