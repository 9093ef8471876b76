// GVSP wire constants: packet header fields, packet formats, status codes, the image
// leader and trailer, the packet size arithmetic and the test packet's content.
#pragma once

#include <cstddef>
#include <cstdint>

namespace camsim::gvsp {

// Header sizes: standard ids (16-bit block id, 24-bit packet id) and extended ids (64-bit
// block id, 32-bit packet id).
constexpr std::size_t kStandardHeaderSize = 8;
constexpr std::size_t kExtendedHeaderSize = 20;
// A packet size (SCPS) counts the IP and UDP headers; the rest is the GVSP datagram.
constexpr std::size_t kIpUdpHeaderSize = 28;

// Byte 4 of the header: the extended-id flag and the packet format.
constexpr std::uint8_t kExtendedIdFlag = 0x80;
constexpr std::uint8_t kFormatLeader = 1;
constexpr std::uint8_t kFormatTrailer = 2;
constexpr std::uint8_t kFormatPayload = 3;

constexpr std::uint32_t kMaxStandardPacketId = 0xFFFFFF;
constexpr std::uint32_t kMaxStandardBlockId = 0xFFFF;

// Packet status codes.
namespace status {
constexpr std::uint16_t kSuccess = 0x0000;
constexpr std::uint16_t kPacketResend = 0x0100;
constexpr std::uint16_t kPacketUnavailable = 0x800C;
}  // namespace status

// Image payload type and the sizes of its leader and trailer payloads.
constexpr std::uint16_t kPayloadTypeImage = 0x0001;
constexpr std::size_t kImageLeaderSize = 36;
constexpr std::size_t kImageTrailerSize = 8;

// The test packet a host asks for through the packet size register: its first eight bytes
// are a header, the rest a 16-bit LFSR's low bytes.
constexpr std::size_t kTestPacketHeaderSize = 8;
constexpr std::uint16_t kTestPacketSeed = 0xFFFF;
constexpr std::uint16_t kTestPacketTaps = 0x8016;

// Bits of the stream channel packet size register (SCPS).
constexpr std::uint32_t kPacketSizeFireTestPacket = 0x80000000;
constexpr std::uint32_t kPacketSizeDoNotFragment = 0x40000000;
constexpr std::uint32_t kPacketSizePixelEndianness = 0x20000000;
constexpr std::uint32_t kPacketSizeMask = 0x0000FFFF;

// The camera's packet size limits (the upper one can be lowered by a switch).
constexpr std::uint32_t kMinimumPacketSize = 576;
constexpr std::uint32_t kMaximumPacketSize = 9000;

// PACKETRESEND command: the flag that selects the extended form, and payload sizes.
constexpr std::uint8_t kResendExtendedIdFlag = 0x10;
constexpr std::size_t kResendStandardPayloadSize = 12;
constexpr std::size_t kResendExtendedPayloadSize = 20;

}  // namespace camsim::gvsp
