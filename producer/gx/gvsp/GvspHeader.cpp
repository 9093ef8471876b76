/*
 * Reads a GVSP header's fields in network byte order, in the standard or extended layout; callers
 * check the EI flag with HeaderHasExtendedId first and pass that choice to DecodeHeader.
 */
#include "gx/gvsp/GvspHeader.h"

namespace GvspImp {

namespace {

// Folds bytes most significant first: bytes 0x01 0x02 give 0x0102.
uint64_t ReadBigEndian(const uint8_t* bytes, size_t count) {
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

bool HeaderHasExtendedId(const uint8_t* header) {
    return (header[kFormatOffset] & kExtendedIdFlag) != 0;
}

PacketHeader DecodeHeader(const uint8_t* header, bool extendedIds) {
    PacketHeader decoded;
    decoded.status = static_cast<uint16_t>(ReadBigEndian(header + kStatusOffset, 2));
    // The mask drops the EI flag, which shares this byte with the format.
    decoded.format = header[kFormatOffset] & kFormatMask;
    if (extendedIds) {
        decoded.blockId = ReadBigEndian(header + kExtendedBlockIdOffset, 8);
        decoded.packetId = static_cast<uint32_t>(ReadBigEndian(header + kExtendedPacketIdOffset, 4));
    } else {
        // The standard form holds only a 16-bit block id and a 24-bit packet id.
        decoded.blockId = ReadBigEndian(header + kStandardBlockIdOffset, 2);
        decoded.packetId = static_cast<uint32_t>(ReadBigEndian(header + kStandardPacketIdOffset, 3));
    }
    return decoded;
}

}  // namespace GvspImp
