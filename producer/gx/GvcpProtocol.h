// GVCP as the control channel speaks it: header layouts, command and acknowledge codes,
// the bootstrap registers it uses and the largest accesses one datagram carries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace GxImp {
namespace Gvcp {

constexpr uint16_t kPort = 3956;

constexpr uint8_t kKey = 0x42;
constexpr uint8_t kFlagAcknowledge = 0x01;
constexpr size_t kHeaderSize = 8;

constexpr uint16_t kReadRegCommand = 0x0080;
constexpr uint16_t kReadRegAck = 0x0081;
constexpr uint16_t kWriteRegCommand = 0x0082;
constexpr uint16_t kWriteRegAck = 0x0083;
constexpr uint16_t kReadMemCommand = 0x0084;
constexpr uint16_t kReadMemAck = 0x0085;
constexpr uint16_t kWriteMemCommand = 0x0086;
constexpr uint16_t kWriteMemAck = 0x0087;
constexpr uint16_t kPendingAck = 0x0089;

// Commands have even codes, their acknowledges the code + 1.
constexpr bool IsAcknowledgeCode(uint16_t code) { return (code & 1) != 0; }
constexpr uint16_t AcknowledgeOf(uint16_t command) { return static_cast<uint16_t>(command + 1); }

constexpr size_t kPendingAckSize = kHeaderSize + 4;   // reserved u16, time to completion u16
constexpr size_t kWriteAckSize = kHeaderSize + 4;     // reserved u16, index u16
constexpr size_t kMemoryAddressSize = 4;

// The most one request carries: 8 + 135 x 4, 8 + 67 x 8 and 12 + 536 bytes, all within 548.
// No GVCP datagram is longer (576 bytes with the IP and UDP headers), so a transaction
// receives into a buffer of this size whatever it expects: a longer answer of an earlier
// request then still arrives whole and can be told apart.
constexpr size_t kMaxDatagramSize = 548;
constexpr size_t kMaxRegistersPerRead = 135;
constexpr size_t kMaxRegistersPerWrite = 67;
constexpr size_t kMaxMemoryBytes = 536;
// Memory writes emulated by WRITEREG go in chunks of this size, each split again by the
// register-write rule.
constexpr size_t kEmulatedWriteChunkBytes = 268;

// Extra wait after the completion time that a PENDING_ACK announces.
constexpr uint32_t kPendingAckMarginMs = 50;
// Waits of this length or more start with a short first wait, so that a lost request is
// sent again soon.
constexpr uint32_t kLongTimeoutMs = 1000;
constexpr uint32_t kFirstWaitOfLongTimeoutMs = 200;

}  // namespace Gvcp

// Bootstrap registers and capability bits (numbered from the least significant bit).
namespace Bootstrap {

constexpr uint32_t kDeviceMode = 0x0004;
constexpr uint32_t kFirstUrl = 0x0200;
constexpr uint32_t kGvspCapability = 0x092C;
constexpr uint32_t kMessageCapability = 0x0930;
constexpr uint32_t kGvcpCapability = 0x0934;
constexpr uint32_t kHeartbeatTimeout = 0x0938;
constexpr uint32_t kGvcpConfiguration = 0x0954;
constexpr uint32_t kControlChannelPrivilege = 0x0A00;
constexpr uint32_t kMessageChannelPort = 0x0B00;
constexpr uint32_t kMessageChannelDestination = 0x0B10;
constexpr uint32_t kMessageChannelTransmissionTimeout = 0x0B14;
constexpr uint32_t kMessageChannelRetryCount = 0x0B18;
constexpr uint32_t kStreamChannelPort = 0x0D00;
constexpr uint32_t kStreamChannelDestination = 0x0D18;
constexpr uint32_t kStreamChannelStride = 0x40;

// The maker's register directory.
constexpr uint32_t kMakerDirectory = 0xE0000000;

constexpr uint32_t kDeviceModeBigEndian = 1u << 31;

// Privilege register: exclusive access and control access; either one is control.
constexpr uint32_t kCcpExclusiveAccess = 1u << 0;
constexpr uint32_t kCcpControlAccess = 1u << 1;
constexpr uint32_t kCcpAccessBits = kCcpExclusiveAccess | kCcpControlAccess;

constexpr uint32_t kGvcpCapConcatenation = 1u << 0;
constexpr uint32_t kGvcpCapWriteMem = 1u << 1;
constexpr uint32_t kGvcpCapPacketResend = 1u << 2;
constexpr uint32_t kGvcpCapEvent = 1u << 3;
constexpr uint32_t kGvcpCapEventData = 1u << 4;
constexpr uint32_t kGvcpCapPendingAck = 1u << 5;
constexpr uint32_t kGvcpCapExtendedStatus2 = 1u << 18;
constexpr uint32_t kGvcpCapExtendedStatus = 1u << 22;
constexpr uint32_t kGvcpCapHeartbeatDisable = 1u << 29;

constexpr uint32_t kGvspCapSourcePort = 1u << 31;
constexpr uint32_t kGvspCap16BitBlockId = 1u << 30;
constexpr uint32_t kMessageCapSourcePort = 1u << 31;

constexpr uint32_t kGvcpConfigPendingAck = 1u << 1;
constexpr uint32_t kGvcpConfigExtendedStatus = 1u << 2;
constexpr uint32_t kGvcpConfigExtendedStatus2 = 1u << 18;

}  // namespace Bootstrap
}  // namespace GxImp
