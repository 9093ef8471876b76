// Addresses the test tools that forge a camera's datagrams take: link-local ones only
// (169.254.0.0/16), so that nothing they send leaves a test network.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace camsim {

inline bool ParseLinkLocalAddress(const std::string& text, in_addr& address) {
    constexpr uint32_t kLinkLocalNetwork = 0xA9FE0000;
    constexpr uint32_t kLinkLocalMask = 0xFFFF0000;
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1 &&
           (ntohl(address.s_addr) & kLinkLocalMask) == kLinkLocalNetwork;
}

// "A.B.C.D:PORT" with a port other than 0.
inline bool ParseLinkLocalAddressAndPort(const std::string& text, sockaddr_in& out) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    char* end = nullptr;
    const unsigned long port = std::strtoul(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || port == 0 || port > 0xFFFF)
        return false;
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    return ParseLinkLocalAddress(text.substr(0, colon), out.sin_addr);
}

}  // namespace camsim
