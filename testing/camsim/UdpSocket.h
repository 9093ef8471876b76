// Thin IPv4 UDP socket functions over UniqueFd; failures throw std::system_error, since a
// simulator that cannot bind its port cannot do anything useful.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "Peer.h"
#include "UniqueFd.h"

namespace camsim {

struct BindOptions {
    bool reuseAddress = false;
    bool broadcast = false;
};

UniqueFd OpenUdpSocket(const Peer& local, const BindOptions& options);
Peer LocalAddress(const UniqueFd& socket);
void SendDatagram(const UniqueFd& socket, const Peer& to, const std::vector<std::uint8_t>& bytes);

struct Datagram {
    Peer from;
    std::vector<std::uint8_t> bytes;
};
// Reads one datagram that is waiting (the caller polled); nullopt when none is.
std::optional<Datagram> ReceiveDatagram(const UniqueFd& socket);
// Waits up to `timeout` for one datagram.
std::optional<Datagram> ReceiveDatagram(const UniqueFd& socket, std::chrono::milliseconds timeout);

// The subnet mask of the local interface address `address`, when one has it.
std::optional<std::uint32_t> FindSubnetMask(std::uint32_t address);

}  // namespace camsim
