/*
 * Sends GVCP requests from one bound UDP socket to one camera and turns the acknowledges into
 * result structs. Each request method takes the next request id, encodes the command and passes it
 * to Transact. Transact waits for an acknowledge with that id, skips datagrams that fail to decode
 * or carry another id, and waits longer when the camera answers PENDING_ACK. When no answer
 * arrives, `answered` stays false; otherwise the camera's status is copied through unchanged.
 * Discover opens its own socket and collects discovery acknowledges until its window closes.
 */
#include "GvcpClient.h"

#include "ByteCursor.h"
#include "GvcpConstants.h"

namespace camsim {
namespace {

// How much longer than announced a PENDING_ACK may take before the client gives up.
constexpr std::chrono::milliseconds kPendingMargin{200};

}  // namespace

GvcpClient::GvcpClient(const Peer& device, const Peer& local)
    : device_(device), socket_(OpenUdpSocket(local, BindOptions{false, false})) {}

std::uint16_t GvcpClient::NextRequestId() {
    const std::uint16_t id = nextRequestId_;
    // Ids run from 1 to 65535 and wrap to 1, never 0: 65535 % 65535 + 1 gives 1, and 7 % 65535 + 1
    // gives 8.
    nextRequestId_ = static_cast<std::uint16_t>(nextRequestId_ % 0xFFFF + 1);
    return id;
}

std::optional<gvcp::Ack> GvcpClient::Transact(const std::vector<std::uint8_t>& request, std::uint16_t requestId) {
    SendDatagram(socket_, device_, request);
    // The first wait is the configured timeout; a PENDING_ACK replaces it. Each datagram received
    // starts a fresh wait of the current length.
    auto wait = timeout_;
    for (;;) {
        auto datagram = ReceiveDatagram(socket_, wait);
        if (!datagram) return std::nullopt;
        auto ack = gvcp::DecodeAck(datagram->bytes.data(), datagram->bytes.size());
        // Datagrams that fail to decode, and acknowledges for other ids such as late answers to
        // earlier requests, are dropped without ending the wait.
        if (!ack || ack->header.ackId != requestId) continue;
        if (ack->header.answer == gvcp::kPendingAck && ack->header.status == gvcp::status::kSuccess) {
            ByteReader reader(ack->payload.data(), ack->payload.size());
            std::uint16_t reserved = 0, milliseconds = 0;
            // A PENDING_ACK too short to hold its time field is returned as the final answer.
            if (!reader.ReadU16(reserved) || !reader.ReadU16(milliseconds)) return ack;
            // For example, an announced 1000 ms gives a 1200 ms wait for the next datagram.
            wait = Milliseconds(milliseconds) + kPendingMargin;
            continue;
        }
        return ack;
    }
}

// Unlike Transact, this neither decodes nor filters what arrives, and it keeps listening until the
// whole window has passed.
std::vector<Datagram> GvcpClient::SendAndCollect(const std::vector<std::uint8_t>& request, Milliseconds window) {
    SendDatagram(socket_, device_, request);
    std::vector<Datagram> received;
    const auto end = std::chrono::steady_clock::now() + window;
    for (;;) {
        const auto left = std::chrono::duration_cast<Milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (auto datagram = ReceiveDatagram(socket_, left)) received.push_back(std::move(*datagram));
    }
    return received;
}

RegisterReadResult GvcpClient::ReadRegisters(const std::vector<std::uint32_t>& addresses) {
    const std::uint16_t id = NextRequestId();
    RegisterReadResult result;
    auto ack = Transact(gvcp::EncodeReadRegCmd(id, addresses), id);
    if (!ack) return result;
    result.answered = true;
    result.status = ack->header.status;
    ByteReader reader(ack->payload.data(), ack->payload.size());
    std::uint32_t value = 0;
    while (reader.ReadU32(value)) result.values.push_back(value);
    return result;
}

namespace {
WriteResult ToWriteResult(const std::optional<gvcp::Ack>& ack) {
    WriteResult result;
    if (!ack) return result;
    result.answered = true;
    result.status = ack->header.status;
    ByteReader reader(ack->payload.data(), ack->payload.size());
    std::uint16_t reserved = 0;
    // The payload is a reserved 16-bit field and then the index; a shorter payload leaves index at
    // 0.
    if (reader.ReadU16(reserved)) reader.ReadU16(result.index);
    return result;
}
}  // namespace

WriteResult GvcpClient::WriteRegisters(const std::vector<gvcp::RegisterWrite>& writes) {
    const std::uint16_t id = NextRequestId();
    return ToWriteResult(Transact(gvcp::EncodeWriteRegCmd(id, writes), id));
}

MemoryReadResult GvcpClient::ReadMemory(std::uint32_t address, std::uint16_t count) {
    const std::uint16_t id = NextRequestId();
    MemoryReadResult result;
    auto ack = Transact(gvcp::EncodeReadMemCmd(id, address, count), id);
    if (!ack) return result;
    result.answered = true;
    result.status = ack->header.status;
    // The first four payload bytes echo the address and are skipped; a payload of four bytes or
    // fewer leaves data empty.
    if (ack->payload.size() > 4) result.data.assign(ack->payload.begin() + 4, ack->payload.end());
    return result;
}

WriteResult GvcpClient::WriteMemory(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    const std::uint16_t id = NextRequestId();
    return ToWriteResult(Transact(gvcp::EncodeWriteMemCmd(id, address, data), id));
}

std::vector<DiscoveryAnswer> Discover(const Peer& destination, std::chrono::milliseconds window, std::uint8_t flags,
                                      const Peer& local) {
    UniqueFd socket = OpenUdpSocket(local, BindOptions{false, true});
    // Answers are not matched against this id; any discovery acknowledge that decodes is kept.
    constexpr std::uint16_t kDiscoveryRequestId = 0xFFFF;
    SendDatagram(socket, destination, gvcp::EncodeDiscoveryCmd(flags, kDiscoveryRequestId));
    std::vector<DiscoveryAnswer> answers;
    const auto end = std::chrono::steady_clock::now() + window;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        auto datagram = ReceiveDatagram(socket, left);
        // Collection stops at the first receive that returns nothing, even if time remains in the
        // window.
        if (!datagram) break;
        auto ack = gvcp::DecodeAck(datagram->bytes.data(), datagram->bytes.size());
        if (!ack || ack->header.answer != gvcp::kDiscoveryAck) continue;
        // Payloads that do not decode are skipped; the sender's address is kept with each camera
        // so answers to a broadcast can be told apart.
        if (auto camera = DecodeDiscoveryPayload(ack->payload)) answers.push_back({datagram->from, *camera});
    }
    return answers;
}

}  // namespace camsim
