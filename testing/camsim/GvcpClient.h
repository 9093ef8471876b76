// A small GVCP client for tests and the camsim-client tool. It follows PENDING_ACK and
// skips stale acknowledges, but never retries: tests want to see what the camera did.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "DiscoveryAck.h"
#include "GvcpCodec.h"
#include "UdpSocket.h"

namespace camsim {

struct RegisterReadResult {
    bool answered = false;
    std::uint16_t status = 0;
    std::vector<std::uint32_t> values;
};

struct MemoryReadResult {
    bool answered = false;
    std::uint16_t status = 0;
    std::vector<std::uint8_t> data;
};

struct WriteResult {
    bool answered = false;
    std::uint16_t status = 0;
    std::uint16_t index = 0;
};

struct DiscoveryAnswer {
    Peer from;
    DiscoveredCamera camera;
};

class GvcpClient {
public:
    using Milliseconds = std::chrono::milliseconds;

    // Binds to `local` (port 0 picks one) and talks to the camera at `device`.
    GvcpClient(const Peer& device, const Peer& local = Peer{});

    RegisterReadResult ReadRegisters(const std::vector<std::uint32_t>& addresses);
    WriteResult WriteRegisters(const std::vector<gvcp::RegisterWrite>& writes);
    MemoryReadResult ReadMemory(std::uint32_t address, std::uint16_t count);
    WriteResult WriteMemory(std::uint32_t address, const std::vector<std::uint8_t>& data);

    // Sends a prepared request and returns the final acknowledge for `requestId`.
    std::optional<gvcp::Ack> Transact(const std::vector<std::uint8_t>& request, std::uint16_t requestId);
    // Sends raw bytes and collects every datagram that arrives within `window`.
    std::vector<Datagram> SendAndCollect(const std::vector<std::uint8_t>& request, Milliseconds window);

    std::uint16_t NextRequestId();
    void SetTimeout(Milliseconds timeout) { timeout_ = timeout; }
    Peer Local() const { return LocalAddress(socket_); }

private:
    Peer device_;
    UniqueFd socket_;
    std::uint16_t nextRequestId_ = 1;
    Milliseconds timeout_{500};
};

// Sends one DISCOVERY_CMD to `destination` (unicast or broadcast) and collects the answers
// that arrive within `window`.
std::vector<DiscoveryAnswer> Discover(const Peer& destination, std::chrono::milliseconds window,
                                      std::uint8_t flags = 0x01, const Peer& local = Peer{});

}  // namespace camsim
