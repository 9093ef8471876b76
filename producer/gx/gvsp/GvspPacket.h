// One received packet that passed validation, and the two steps of the packet path that
// share it: following the camera's stream (which packets may move it, which wait) and
// taking a packet into its buffer. Both run under the stream's packet lock.
#pragma once

#include "gx/gvsp/GvspHeader.h"
#include "gx/gvsp/GvspStream.h"
#include "gx/gvsp/GvspStreamState.h"

#include <cstdint>

namespace GvspImp {

struct Packet {
    PacketHeader header;
    const uint8_t* payload;
    uint32_t length;
};

// Whether a data packet goes on in the block the window expects, at or after the packet
// expected, while nothing waits: the camera's stream as it mostly comes, taken at once. It
// is what the follower decides for such a packet, without its work for every packet. The
// packet's block is never 0 (validation refuses it), so the window has one.
inline bool GoesOnInStep(GvspStream* stream, const PacketHeader& header) {
    if (stream->heldPackets.count != 0 || header.blockId != stream->window.expectedBlock ||
        header.packetId < stream->window.expectedPacket)
        return false;
    if (stream->behindRun.firstBlock != 0)
        stream->behindRun = GvspBehindRun{};
    return true;
}

// Holds a data packet, takes it, or takes held ones and then it (GvspStreamFollower.cpp).
void FollowPacket(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now);
// Window, resends, buffer lookup and storage (GvspPacketPath.cpp).
void AcceptPacket(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now);

}  // namespace GvspImp
