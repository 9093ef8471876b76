// GVCP wire constants: header fields, command and acknowledge codes, device status codes
// and the size limits that follow from the 576-byte GVCP datagram.
#pragma once

#include <cstddef>
#include <cstdint>

namespace camsim::gvcp {

constexpr std::uint16_t kPort = 3956;
constexpr std::uint8_t kKey = 0x42;
constexpr std::size_t kHeaderSize = 8;

// Command flags.
constexpr std::uint8_t kFlagAcknowledge = 0x01;
constexpr std::uint8_t kFlagBroadcastAckAllowed = 0x10;

// Commands and their acknowledges.
constexpr std::uint16_t kDiscoveryCmd = 0x0002;
constexpr std::uint16_t kDiscoveryAck = 0x0003;
constexpr std::uint16_t kForceIpCmd = 0x0004;
constexpr std::uint16_t kForceIpAck = 0x0005;
constexpr std::uint16_t kPacketResendCmd = 0x0040;
constexpr std::uint16_t kReadRegCmd = 0x0080;
constexpr std::uint16_t kReadRegAck = 0x0081;
constexpr std::uint16_t kWriteRegCmd = 0x0082;
constexpr std::uint16_t kWriteRegAck = 0x0083;
constexpr std::uint16_t kReadMemCmd = 0x0084;
constexpr std::uint16_t kReadMemAck = 0x0085;
constexpr std::uint16_t kWriteMemCmd = 0x0086;
constexpr std::uint16_t kWriteMemAck = 0x0087;
constexpr std::uint16_t kPendingAck = 0x0089;
constexpr std::uint16_t kEventCmd = 0x00C0;
constexpr std::uint16_t kEventAck = 0x00C1;
constexpr std::uint16_t kEventDataCmd = 0x00C2;
constexpr std::uint16_t kEventDataAck = 0x00C3;
constexpr std::uint16_t kActionCmd = 0x0100;
constexpr std::uint16_t kActionAck = 0x0101;

// Device status codes.
namespace status {
constexpr std::uint16_t kSuccess = 0x0000;
constexpr std::uint16_t kNotImplemented = 0x8001;
constexpr std::uint16_t kInvalidParameter = 0x8002;
constexpr std::uint16_t kInvalidAddress = 0x8003;
constexpr std::uint16_t kWriteProtect = 0x8004;
constexpr std::uint16_t kBadAlignment = 0x8005;
constexpr std::uint16_t kAccessDenied = 0x8006;
constexpr std::uint16_t kBusy = 0x8007;
constexpr std::uint16_t kInvalidHeader = 0x800E;
constexpr std::uint16_t kError = 0x8FFF;
}  // namespace status

// Size limits: a GVCP datagram is at most 576 bytes of IP, which leaves 540 payload bytes
// after the IP, UDP and GVCP headers.
constexpr std::size_t kMaxPayload = 540;
constexpr std::size_t kMaxReadRegCount = kMaxPayload / 4;        // 135
constexpr std::size_t kMaxWriteRegCount = (kMaxPayload - 4) / 8;  // 67, ack must fit too
constexpr std::size_t kMaxMemoryCount = kMaxPayload - 4;         // 536
constexpr std::size_t kDiscoveryPayloadSize = 248;
constexpr std::size_t kPendingAckPayloadSize = 4;

const char* CommandName(std::uint16_t command);
// The acknowledge code that answers `command`. Commands GigE Vision does not define get
// ACTION_ACK, the acknowledge that carries nothing but its status, so that an answer to
// an unknown command still reads as GVCP to other tools.
std::uint16_t AnswerFor(std::uint16_t command);

}  // namespace camsim::gvcp
