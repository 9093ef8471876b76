// What a block is made of: its packets (leader 0, payload 1..n, trailer n + 1) and the
// bytes each carries. The bytes of a packet follow from the scenario's seed, the camera's
// run, the block id and the packet id, so the same id in two runs of the camera carries
// different bytes, and a forged copy differs from the camera's in every byte.
#pragma once

#include "GvspConstants.h"

#include <cstdint>

namespace gvspsim {

using camsim::gvsp::kFormatLeader;
using camsim::gvsp::kFormatPayload;
using camsim::gvsp::kFormatTrailer;

struct FrameGeometry {
    uint32_t payloadPackets = 0;
    uint32_t bytesPerPacket = 0;  // of every payload packet but the last
    uint32_t lastPacketBytes = 0;
    uint32_t leaderBytes = 0;
    uint32_t trailerBytes = 0;

    uint64_t PayloadSize() const { return uint64_t{payloadPackets - 1} * bytesPerPacket + lastPacketBytes; }
    uint32_t TrailerId() const { return payloadPackets + 1; }
    uint32_t PacketCount() const { return payloadPackets + 2; }
    uint8_t FormatOf(uint32_t packetId) const {
        return packetId == 0 ? kFormatLeader : packetId == TrailerId() ? kFormatTrailer : kFormatPayload;
    }
    uint32_t LengthOf(uint32_t packetId) const {
        if (packetId == 0)
            return leaderBytes;
        if (packetId == TrailerId())
            return trailerBytes;
        return packetId == payloadPackets ? lastPacketBytes : bytesPerPacket;
    }
    uint64_t PayloadOffsetOf(uint32_t packetId) const { return uint64_t{packetId - 1} * bytesPerPacket; }
};

// Identifies the bytes of one packet position of one block of one camera run.
uint64_t PacketKey(uint64_t seed, uint32_t run, uint64_t blockId, uint32_t packetId);

void FillPacketBytes(uint64_t key, bool forged, uint8_t* out, uint32_t length);
bool HoldsPacketBytes(uint64_t key, const uint8_t* bytes, uint32_t length);

}  // namespace gvspsim
