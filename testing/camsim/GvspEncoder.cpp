/*
 * Writes the GVSP packet parts one field at a time through ByteWriter's U8, U16, U32 and Zeros
 * calls: a packet header in the standard or extended form, an image leader or trailer payload, and
 * a whole test packet built by itself. The header and payload writers only append, so a caller
 * builds a packet by calling EncodeHeader and then the matching payload writer on one ByteWriter.
 */
#include "GvspEncoder.h"

#include "GvspConstants.h"

namespace camsim::gvsp {

std::size_t HeaderSize(bool extendedIds) { return extendedIds ? kExtendedHeaderSize : kStandardHeaderSize; }

void EncodeHeader(ByteWriter& out, const PacketHeader& header) {
    out.U16(header.status);
    if (header.extendedIds) {
        out.U16(0);  // flags
        // The extended form puts the flag and the packet format into one byte and then writes the
        // 64-bit block id as its high 32 bits followed by its low 32 bits.
        out.U8(static_cast<std::uint8_t>(kExtendedIdFlag | header.format));
        out.Zeros(3);
        out.U32(static_cast<std::uint32_t>(header.blockId >> 32));
        out.U32(static_cast<std::uint32_t>(header.blockId));
        out.U32(header.packetId);
        return;
    }
    // Both ids are truncated here: packet id 0x01234567 is written as the byte 0x23 and then
    // 0x4567.
    out.U16(static_cast<std::uint16_t>(header.blockId));
    out.U8(header.format);
    out.U8(static_cast<std::uint8_t>(header.packetId >> 16));
    out.U16(static_cast<std::uint16_t>(header.packetId));
}

void EncodeImageLeader(ByteWriter& out, const ImageLeader& leader) {
    out.U16(0);  // field information, reserved
    out.U16(leader.payloadType);
    out.U32(static_cast<std::uint32_t>(leader.timestamp >> 32));
    out.U32(static_cast<std::uint32_t>(leader.timestamp));
    out.U32(leader.pixelFormat);
    out.U32(leader.width);
    out.U32(leader.height);
    out.U32(leader.offsetX);
    out.U32(leader.offsetY);
    out.U16(0);  // padding x
    out.U16(0);  // padding y
}

void EncodeImageTrailer(ByteWriter& out, std::uint16_t payloadType, std::uint32_t height) {
    out.U16(0);  // reserved
    out.U16(payloadType);
    out.U32(height);
}

std::vector<std::uint8_t> EncodeTestPacket(std::uint32_t packetSize) {
    // The packet size counts the 28 IP and UDP header bytes, so 576 gives 548 bytes; a size of 28
    // or less gives an empty packet rather than wrapping around.
    const std::size_t size = packetSize > kIpUdpHeaderSize ? packetSize - kIpUdpHeaderSize : 0;
    std::vector<std::uint8_t> bytes(size, 0);
    std::uint16_t state = kTestPacketSeed;
    // The first eight bytes stay zero as the header, and the filler starts after them.
    for (std::size_t i = kTestPacketHeaderSize; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(state);
        // A right-shifting Galois LFSR: each byte is the low byte of the state before the step, so
        // the first filler byte is 0xFF.
        state = static_cast<std::uint16_t>((state >> 1) ^ ((state & 1) ? kTestPacketTaps : 0));
    }
    return bytes;
}

}  // namespace camsim::gvsp
