/*
 * Receives GVSP stream packets on its own UDP socket, with either the standard 8-byte or the
 * extended 20-byte header, and puts blocks together keyed by block id. Missing packets are asked
 * for with PACKETRESEND commands it builds itself. Expect must be called before Collect, because
 * Store places payload packets, and decides when a block is complete, from the per-packet size and
 * packet count that Expect computes. Collect loops Receive then Store. It calls RequestMissing
 * when a newer block begins or after 40 ms of silence. The per-block request counts and the resend
 * and unavailable counters are kept alongside the blocks.
 */
#include "GvspTestReceiver.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>

namespace camsim_test {
namespace {

using camsim::Peer;
using namespace std::chrono_literals;

// Big-endian readers and writers; Put16 writes only the low 16 bits of its argument.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value >> 16);
    Put16(out, value & 0xFFFF);
}

// kRequestsPerBlock caps how many resend rounds one block gets. kSilence is the longest a single
// Receive waits before Collect treats the stream as quiet.
constexpr std::uint16_t kPacketResend = 0x0100;
constexpr std::uint16_t kPacketUnavailable = 0x800C;
constexpr std::uint32_t kRequestsPerBlock = 10;
constexpr auto kSilence = 40ms;

}  // namespace

// Byte 4 holds the extended-id flag in bit 7 and the format in bits 0..6. In the standard header
// the block id is bytes 2..3 and the packet id the 24 bits of bytes 5..7, so 00 01 02 there gives
// packet 258. In the extended header the block id is the 64 bits at 8 and the packet id the 32
// bits at 16.
std::optional<GvspPacket> ParseGvspPacket(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return std::nullopt;
    GvspPacket packet;
    packet.status = Get16(data);
    packet.extendedIds = (data[4] & 0x80) != 0;
    packet.format = data[4] & 0x7F;
    std::size_t header = 8;
    if (packet.extendedIds) {
        if (size < 20) return std::nullopt;
        packet.blockId = std::uint64_t{Get32(data + 8)} << 32 | Get32(data + 12);
        packet.packetId = Get32(data + 16);
        header = 20;
    } else {
        packet.blockId = Get16(data + 2);
        packet.packetId = std::uint32_t{data[5]} << 16 | std::uint32_t{data[6]} << 8 | data[7];
    }
    // Everything after the header, of either size, is payload.
    packet.payload.assign(data + header, data + size);
    return packet;
}

// Builds an 8-byte command header (length 12, or 20 when extended) followed by stream channel 0, a
// 16-bit block id, and the first and last packet ids. In the extended form the 16-bit id is 0 and
// the full 64-bit block id follows as two 32-bit halves.
std::vector<std::uint8_t> MakePacketResend(std::uint16_t requestId, std::uint64_t blockId, std::uint32_t first,
                                           std::uint32_t last, bool extendedIds) {
    std::vector<std::uint8_t> out{0x42, static_cast<std::uint8_t>(extendedIds ? 0x10 : 0x00)};
    Put16(out, 0x0040);
    Put16(out, extendedIds ? 20 : 12);
    Put16(out, requestId);
    Put16(out, 0);  // stream channel
    Put16(out, extendedIds ? 0 : static_cast<std::uint32_t>(blockId & 0xFFFF));
    Put32(out, first);
    Put32(out, last);
    if (extendedIds) {
        Put32(out, static_cast<std::uint32_t>(blockId >> 32));
        Put32(out, static_cast<std::uint32_t>(blockId));
    }
    return out;
}

// Needs at least 24 bytes. Bytes 0..1 are skipped; the payload type is at 2, the 64-bit timestamp
// at 4, then pixel format, width and height as 32-bit fields at 12, 16 and 20.
std::optional<ImageLeaderFields> ParseImageLeader(const std::vector<std::uint8_t>& payload) {
    if (payload.size() < 24) return std::nullopt;
    ImageLeaderFields fields;
    fields.payloadType = Get16(payload.data() + 2);
    fields.timestamp = std::uint64_t{Get32(payload.data() + 4)} << 32 | Get32(payload.data() + 8);
    fields.pixelFormat = Get32(payload.data() + 12);
    fields.width = Get32(payload.data() + 16);
    fields.height = Get32(payload.data() + 20);
    return fields;
}

// Asks for a 32 MiB receive buffer (32 << 20). SO_RCVBUFFORCE can go past the system limit but may
// be refused; the SO_RCVBUF fallback is capped by the kernel, and its result is not checked.
GvspTestReceiver::GvspTestReceiver(const Peer& local)
    : socket_(camsim::OpenUdpSocket(local, camsim::BindOptions{false, false})) {
    // Frames arrive in bursts; the test reads them only between its own steps.
    const int bytes = 32 << 20;
    if (setsockopt(socket_.Get(), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
        setsockopt(socket_.Get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
}

// Waits with poll for the time left, clamped at zero, and returns nullopt on timeout or poll
// failure. Datagrams that fail to read, are too big or do not parse are skipped, and waiting goes
// on until the deadline.
std::optional<GvspPacket> GvspTestReceiver::Receive(Clock::time_point deadline) {
    std::vector<std::uint8_t> buffer(16384);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd fd{socket_.Get(), POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return std::nullopt;
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        // MSG_TRUNC makes recvfrom return the datagram's full length, so one larger than the 16
        // KiB buffer shows up as a size over the buffer and is dropped.
        const ssize_t size = ::recvfrom(socket_.Get(), buffer.data(), buffer.size(), MSG_TRUNC,
                                        reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (size < 0 || static_cast<std::size_t>(size) > buffer.size()) continue;
        auto packet = ParseGvspPacket(buffer.data(), static_cast<std::size_t>(size));
        if (!packet) continue;
        packet->from = Peer{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
        return packet;
    }
}

void GvspTestReceiver::Expect(std::size_t payloadSize, std::uint32_t packetSize, bool extendedIds) {
    payloadSize_ = payloadSize;
    extendedIds_ = extendedIds;
    // Subtracts 28 bytes of IP and UDP headers and the GVSP header. A packet size of 1500 with
    // standard ids leaves 1464 bytes, so a 614400-byte payload needs 420 payload packets.
    payloadPerPacket_ = packetSize - 28 - (extendedIds ? 20 : 8);
    payloadPackets_ = static_cast<std::uint32_t>((payloadSize + payloadPerPacket_ - 1) / payloadPerPacket_);
}

// Only block state goes; the resend and unavailable counters and the next request id carry on.
void GvspTestReceiver::Forget() {
    blocks_.clear();
    requestsPerBlock_.clear();
    newestBlock_ = 0;
}

// The block entry and newestBlock_ are updated even for an unavailable packet. Leader, trailer and
// payload packets are told apart by the format field.
void GvspTestReceiver::Store(const GvspPacket& packet) {
    ReceivedBlock& block = blocks_[packet.blockId];
    block.blockId = packet.blockId;
    newestBlock_ = std::max(newestBlock_, packet.blockId);
    if (packet.status == kPacketUnavailable) {
        ++unavailable_;
        // Setting the count to the cap makes RequestMissing stop asking for this block.
        requestsPerBlock_[packet.blockId] = kRequestsPerBlock;
        return;
    }
    // Repeated packet ids and packets for a completed block change nothing.
    if (block.complete || !block.received.insert(packet.packetId).second) return;
    if (packet.status == kPacketResend) ++block.resentPackets;
    if (packet.format == 1) {
        block.leader = packet.payload;
    } else if (packet.format == 2) {
        block.trailer = packet.payload;
    } else if (packet.format == 3 && packet.packetId >= 1) {
        block.payload.resize(payloadSize_);
        // Payload packets are numbered from 1, so packet k lands at (k-1) times the per-packet
        // size, clipped to the expected payload size.
        const std::size_t offset = std::size_t{packet.packetId - 1} * payloadPerPacket_;
        if (offset < payloadSize_) {
            const std::size_t length = std::min(packet.payload.size(), payloadSize_ - offset);
            std::copy_n(packet.payload.begin(), length, block.payload.begin() + static_cast<std::ptrdiff_t>(offset));
        }
    }
    // Complete once the leader (id 0), all payload ids and the trailer (id N+1) have arrived, for
    // example 422 distinct ids when there are 420 payload packets; any id of any format counts.
    block.complete = block.received.size() == payloadPackets_ + 2;
}

// Walks from the lowest stored block id up to upToBlock, creating entries for ids never seen so
// that a block lost whole is still asked for. Each block not yet complete and under the cap gets
// one round per call. In a round, each run of consecutive missing ids becomes one command. With
// trailer id 5 and packets {0,1,4} received, it asks for 2..3 and for 5..5.
void GvspTestReceiver::RequestMissing(const Peer& control, std::uint64_t upToBlock) {
    if (blocks_.empty()) return;
    const std::uint64_t first = blocks_.begin()->first;
    const std::uint32_t trailerId = payloadPackets_ + 1;
    for (std::uint64_t id = first; id <= upToBlock; ++id) {
        ReceivedBlock& block = blocks_[id];
        block.blockId = id;
        std::uint32_t& requests = requestsPerBlock_[id];
        if (block.complete || requests >= kRequestsPerBlock) continue;
        ++requests;
        std::uint32_t packet = 0;
        while (packet <= trailerId) {
            if (block.received.count(packet)) {
                ++packet;
                continue;
            }
            std::uint32_t last = packet;
            while (last + 1 <= trailerId && !block.received.count(last + 1)) ++last;
            const auto command = MakePacketResend(nextRequestId_++, id, packet, last, extendedIds_);
            // The request id wraps past 0xFFFF to 1, never 0.
            if (nextRequestId_ == 0) nextRequestId_ = 1;
            camsim::SendDatagram(socket_, control, command);
            ++resendRequests_;
            packet = last + 1;
        }
    }
}

// Finished when count consecutive block ids, starting at the lowest stored one, are all complete.
std::vector<ReceivedBlock> GvspTestReceiver::Collect(std::size_t count, const Peer& control, bool resend,
                                                     Clock::time_point deadline) {
    auto done = [&] {
        if (blocks_.empty()) return false;
        const std::uint64_t first = blocks_.begin()->first;
        for (std::uint64_t id = first; id < first + count; ++id) {
            const auto it = blocks_.find(id);
            if (it == blocks_.end() || !it->second.complete) return false;
        }
        return true;
    };
    while (!done() && Clock::now() < deadline) {
        const std::uint64_t newestBefore = newestBlock_;
        const auto packet = Receive(std::min(deadline, Clock::now() + kSilence));
        if (packet) {
            Store(*packet);
            // A newer block began: everything before it has been sent.
            if (resend && newestBefore != 0 && newestBlock_ > newestBefore) RequestMissing(control, newestBlock_ - 1);
        } else if (resend) {
            // After a silence the newest block may also be short of packets, so it is included.
            RequestMissing(control, newestBlock_);
        }
    }
    std::vector<ReceivedBlock> result;
    if (blocks_.empty()) return result;
    const std::uint64_t first = blocks_.begin()->first;
    for (std::uint64_t id = first; id < first + count; ++id) {
        const auto it = blocks_.find(id);
        // Ids never received come back as empty, incomplete blocks, so the result always has count
        // entries.
        result.push_back(it == blocks_.end() ? ReceivedBlock{id, {}, {}, {}, {}, 0, false} : it->second);
    }
    return result;
}

}  // namespace camsim_test
