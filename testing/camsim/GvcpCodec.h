// Encoding and decoding of GVCP commands and acknowledges, field by field. The simulator
// decodes requests and encodes acknowledges; its test client does the opposite, with the
// same code, so both directions are checked against independent peers (tshark, aravis).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace camsim::gvcp {

struct CommandHeader {
    std::uint8_t flags = 0;
    std::uint16_t command = 0;
    std::uint16_t length = 0;
    std::uint16_t requestId = 0;
};

struct AckHeader {
    std::uint16_t status = 0;
    std::uint16_t answer = 0;
    std::uint16_t length = 0;
    std::uint16_t ackId = 0;
};

// A datagram that starts with a valid command header; `payload` holds the bytes after the
// header that the header's length field claims, when they are all present.
struct Command {
    CommandHeader header;
    std::vector<std::uint8_t> payload;
    bool payloadComplete = true;  // false when the datagram is shorter than the length field says
};

// Fails (nullopt) for datagrams shorter than a header or without the GVCP key: those
// cannot be answered and are dropped.
std::optional<Command> DecodeCommand(const std::uint8_t* data, std::size_t size);

struct Ack {
    AckHeader header;
    std::vector<std::uint8_t> payload;  // what arrived after the header, cut to the length field
};
std::optional<Ack> DecodeAck(const std::uint8_t* data, std::size_t size);

// Request payloads. Each decoder returns the status that a camera sends back for a
// payload that does not fit the command, or success with the decoded fields.
template <typename T>
struct Decoded {
    std::uint16_t status = 0;
    T value{};
};

struct ReadMemRequest {
    std::uint32_t address = 0;
    std::uint16_t count = 0;
};
struct WriteMemRequest {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
};
using RegisterWrite = std::pair<std::uint32_t, std::uint32_t>;  // address, value
// PACKETRESEND: packets first..last of a block of one stream channel, in the standard form
// (16-bit block id, 24-bit packet ids) or, with the extended-id flag, the extended one.
struct PacketResendRequest {
    std::uint16_t channel = 0;
    std::uint64_t blockId = 0;
    std::uint32_t firstPacketId = 0;
    std::uint32_t lastPacketId = 0;
    bool extendedIds = false;
};

Decoded<std::vector<std::uint32_t>> DecodeReadRegPayload(const std::vector<std::uint8_t>& payload);
Decoded<std::vector<RegisterWrite>> DecodeWriteRegPayload(const std::vector<std::uint8_t>& payload);
Decoded<ReadMemRequest> DecodeReadMemPayload(const std::vector<std::uint8_t>& payload);
Decoded<WriteMemRequest> DecodeWriteMemPayload(const std::vector<std::uint8_t>& payload);
Decoded<PacketResendRequest> DecodePacketResendPayload(std::uint8_t flags, const std::vector<std::uint8_t>& payload);

// Acknowledge encoders (camera side).
std::vector<std::uint8_t> EncodeAck(std::uint16_t status, std::uint16_t answer, std::uint16_t ackId,
                                    const std::vector<std::uint8_t>& payload);
std::vector<std::uint8_t> EncodeReadRegAck(std::uint16_t status, std::uint16_t ackId,
                                           const std::vector<std::uint32_t>& values);
std::vector<std::uint8_t> EncodeWriteAck(std::uint16_t answer, std::uint16_t status, std::uint16_t ackId,
                                         std::uint16_t index);
std::vector<std::uint8_t> EncodeReadMemAck(std::uint16_t status, std::uint16_t ackId, std::uint32_t address,
                                           const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> EncodePendingAck(std::uint16_t ackId, std::uint16_t millisecondsToCompletion);

// Command encoders (client side).
std::vector<std::uint8_t> EncodeCommand(std::uint8_t flags, std::uint16_t command, std::uint16_t requestId,
                                        const std::vector<std::uint8_t>& payload);
std::vector<std::uint8_t> EncodeDiscoveryCmd(std::uint8_t flags, std::uint16_t requestId);
std::vector<std::uint8_t> EncodeReadRegCmd(std::uint16_t requestId, const std::vector<std::uint32_t>& addresses);
std::vector<std::uint8_t> EncodeWriteRegCmd(std::uint16_t requestId, const std::vector<RegisterWrite>& writes);
std::vector<std::uint8_t> EncodeReadMemCmd(std::uint16_t requestId, std::uint32_t address, std::uint16_t count);
std::vector<std::uint8_t> EncodePacketResendCmd(std::uint16_t requestId, const PacketResendRequest& request);
std::vector<std::uint8_t> EncodeWriteMemCmd(std::uint16_t requestId, std::uint32_t address,
                                            const std::vector<std::uint8_t>& data);

}  // namespace camsim::gvcp
