// Encoding of GVSP packets, field by field: packet headers with standard and extended
// ids, image leader and trailer payloads, and the test packet. The simulator's own code,
// so that it and the producer's receiver check each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ByteCursor.h"

namespace camsim::gvsp {

struct PacketHeader {
    std::uint16_t status = 0;
    std::uint64_t blockId = 0;
    std::uint8_t format = 0;
    std::uint32_t packetId = 0;
    bool extendedIds = false;
};

std::size_t HeaderSize(bool extendedIds);
// Appends the header; a standard header carries the low 16 bits of the block id and the
// low 24 bits of the packet id.
void EncodeHeader(ByteWriter& out, const PacketHeader& header);

struct ImageLeader {
    std::uint16_t payloadType = 0;
    std::uint64_t timestamp = 0;
    std::uint32_t pixelFormat = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t offsetX = 0;
    std::uint32_t offsetY = 0;
};

void EncodeImageLeader(ByteWriter& out, const ImageLeader& leader);
void EncodeImageTrailer(ByteWriter& out, std::uint16_t payloadType, std::uint32_t height);

// The whole test packet (without IP and UDP headers) for a packet size of `packetSize`.
std::vector<std::uint8_t> EncodeTestPacket(std::uint32_t packetSize);

}  // namespace camsim::gvsp
