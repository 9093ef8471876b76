#include "Peer.h"

#include <arpa/inet.h>

namespace camsim {

std::string FormatIpv4(std::uint32_t address) {
    in_addr raw{};
    raw.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &raw, text, sizeof text);
    return text;
}

bool ParseIpv4(const std::string& text, std::uint32_t& address) {
    in_addr raw{};
    if (inet_pton(AF_INET, text.c_str(), &raw) != 1) return false;
    address = ntohl(raw.s_addr);
    return true;
}

std::string FormatPeer(const Peer& peer) { return FormatIpv4(peer.address) + ":" + std::to_string(peer.port); }

}  // namespace camsim
