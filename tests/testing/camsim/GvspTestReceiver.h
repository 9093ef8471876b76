// A small GVSP receiver written for the tests, apart from the simulator's encoder: it
// decodes packets from the wire description, puts blocks together when it knows their
// size, and asks for missing packets with PACKETRESEND commands of its own making.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "UdpSocket.h"

namespace camsim_test {

struct GvspPacket {
    std::uint16_t status = 0;
    std::uint64_t blockId = 0;
    std::uint8_t format = 0;
    std::uint32_t packetId = 0;
    bool extendedIds = false;
    std::vector<std::uint8_t> payload;
    camsim::Peer from;
};

// nullopt for datagrams too short for their header.
std::optional<GvspPacket> ParseGvspPacket(const std::uint8_t* data, std::size_t size);

// The PACKETRESEND command, standard (16-bit block id) or extended form.
std::vector<std::uint8_t> MakePacketResend(std::uint16_t requestId, std::uint64_t blockId, std::uint32_t first,
                                           std::uint32_t last, bool extendedIds);

struct ImageLeaderFields {
    std::uint16_t payloadType = 0;
    std::uint64_t timestamp = 0;
    std::uint32_t pixelFormat = 0, width = 0, height = 0;
};
std::optional<ImageLeaderFields> ParseImageLeader(const std::vector<std::uint8_t>& payload);

struct ReceivedBlock {
    std::uint64_t blockId = 0;
    std::vector<std::uint8_t> leader;
    std::vector<std::uint8_t> trailer;
    std::vector<std::uint8_t> payload;  // assembled
    std::set<std::uint32_t> received;   // packet ids
    std::uint32_t resentPackets = 0;    // arrived with status PACKET_RESEND
    bool complete = false;
};

class GvspTestReceiver {
public:
    using Clock = std::chrono::steady_clock;

    // Binds to `local` (port 0 picks one) in the current namespace.
    explicit GvspTestReceiver(const camsim::Peer& local);

    camsim::Peer Local() const { return camsim::LocalAddress(socket_); }
    const camsim::UniqueFd& Socket() const { return socket_; }

    std::optional<GvspPacket> Receive(Clock::time_point deadline);

    // Geometry of the blocks to put together: payload size and packet size.
    void Expect(std::size_t payloadSize, std::uint32_t packetSize, bool extendedIds);
    // Collects blocks until `count` are complete (or the deadline passes), asking the
    // camera at `control` (its GVCP port) for what is missing when `resend` is on.
    // Blocks come back in block id order; incomplete ones are among them.
    std::vector<ReceivedBlock> Collect(std::size_t count, const camsim::Peer& control, bool resend,
                                       Clock::time_point deadline);

    // Forgets the blocks put together so far.
    void Forget();

    std::uint32_t ResendRequests() const { return resendRequests_; }
    std::uint32_t UnavailablePackets() const { return unavailable_; }

private:
    void Store(const GvspPacket& packet);
    void RequestMissing(const camsim::Peer& control, std::uint64_t upToBlock);

    camsim::UniqueFd socket_;
    std::size_t payloadSize_ = 0;
    std::uint32_t payloadPerPacket_ = 1;
    std::uint32_t payloadPackets_ = 0;
    bool extendedIds_ = false;
    std::map<std::uint64_t, ReceivedBlock> blocks_;
    std::map<std::uint64_t, std::uint32_t> requestsPerBlock_;
    std::uint64_t newestBlock_ = 0;
    std::uint16_t nextRequestId_ = 1;
    std::uint32_t resendRequests_ = 0;
    std::uint32_t unavailable_ = 0;
};

}  // namespace camsim_test
