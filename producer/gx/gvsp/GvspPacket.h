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
inline bool GoesOnInStep(const GvspStream* stream, const PacketHeader& header) {
    return stream->heldPackets.count == 0 && header.blockId == stream->window.expectedBlock &&
           header.packetId >= stream->window.expectedPacket;
}

// Which block a packet whose block no buffer holds yet may take a buffer for.
enum class NewBlock {
    Take,        // the stream's own: in step, or confirmed
    TakeIfNear,  // behind the stream: only an answer, or a block that follows recent ones
};

enum class Accepted {
    NewData,  // stored in its buffer for the first time
    Other,    // a duplicate, a status, or nothing taken
};

// Holds a data packet, takes it, or takes held ones and then it (GvspStreamFollower.cpp).
void FollowPacket(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now);
// Held packets older than the packet time-out at a time the socket is silent: nothing
// contradicts them, so they are taken (GvspStreamFollower.cpp).
void TakeStaleHeld(GvspStream* stream, uint32_t now);
// Window, resends, buffer lookup and storage (GvspPacketPath.cpp).
Accepted AcceptPacket(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now,
                      NewBlock newBlock = NewBlock::Take);

}  // namespace GvspImp
