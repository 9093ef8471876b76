// A UDP endpoint bound to a test address, playing the camera (or another host) in the
// network tests: it sends datagrams and receives the next one with a deadline.
#pragma once

#include "support/SocketAddress.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class UdpPeer {
public:
    static constexpr int kDefaultWaitMs = 5000;

    explicit UdpPeer(const std::string& address) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        const sockaddr_in local = Address(address, 0);
        EXPECT_EQ(::bind(fd_, AsSockaddr(local), sizeof local), 0);
        socklen_t size = sizeof bound_;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound_), &size);
    }
    ~UdpPeer() { ::close(fd_); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    uint16_t Port() const { return ntohs(bound_.sin_port); }

    void Send(const std::vector<uint8_t>& bytes, const sockaddr_in& to) {
        ASSERT_EQ(::sendto(fd_, bytes.data(), bytes.size(), 0, AsSockaddr(to), sizeof to),
                  static_cast<ssize_t>(bytes.size()));
    }

    // The next datagram, waiting at most `timeoutMs`.
    std::optional<std::vector<uint8_t>> Receive(int timeoutMs = kDefaultWaitMs) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) != 1)
            return std::nullopt;
        std::vector<uint8_t> bytes(600);
        const ssize_t size = ::recv(fd_, bytes.data(), bytes.size(), 0);
        if (size < 0)
            return std::nullopt;
        bytes.resize(static_cast<size_t>(size));
        return bytes;
    }

private:
    int fd_;
    sockaddr_in bound_{};
};

}  // namespace test_support
