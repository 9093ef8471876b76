// The GVSP packet header, decoded field by field (network byte order).
//
// Standard header (8 bytes):  status u16 | block id u16 | EI flag + format u8 | packet id u24
// Extended header (20 bytes): status u16 | flags u16   | EI flag + format u8 | reserved u24 |
//                             block id u64 | packet id u32
#pragma once

#include <cstddef>
#include <cstdint>

namespace GvspImp {

constexpr size_t kStatusOffset = 0;
constexpr size_t kStandardBlockIdOffset = 2;
constexpr size_t kFormatOffset = 4;
constexpr size_t kStandardPacketIdOffset = 5;
constexpr size_t kExtendedBlockIdOffset = 8;
constexpr size_t kExtendedPacketIdOffset = 16;
constexpr uint8_t kExtendedIdFlag = 0x80;
constexpr uint8_t kFormatMask = 0x7F;

enum PacketFormat : uint8_t {
    kFormatLeader = 1,
    kFormatTrailer = 2,
    kFormatPayload = 3,
};

// GigE Vision statuses a stream packet may carry.
enum PacketStatus : uint16_t {
    kStatusSuccess = 0x0000,
    kStatusPacketResent = 0x0100,
    kStatusPacketUnavailable = 0x800C,
    kStatusDataOverrun = 0x800D,
    kStatusPacketNotYetAvailable = 0x8010,
    kStatusPacketAndPreviousRemoved = 0x8011,
    kStatusPacketRemoved = 0x8012,
    kStatusPacketTemporarilyUnavailable = 0x8014,
};
constexpr uint16_t kStatusErrorBit = 0x8000;

struct PacketHeader {
    uint16_t status = 0;
    uint64_t blockId = 0;
    uint32_t packetId = 0;
    uint8_t format = 0;
};

// Whether the header's EI flag is set. The flag lies within the first 8 bytes that both
// forms share.
bool HeaderHasExtendedId(const uint8_t* header);

// Reads a header of the given form; `header` holds at least kGvspHeaderSize bytes, or
// kGvspExtendedHeaderSize with extended ids.
PacketHeader DecodeHeader(const uint8_t* header, bool extendedIds);

}  // namespace GvspImp
