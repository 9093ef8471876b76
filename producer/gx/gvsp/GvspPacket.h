// One received packet that passed validation, and the two steps of the packet path that
// share it: following the camera's stream (where a packet stands against the stream's
// position, which packets move it, which wait) and taking a packet into its buffer. Both run
// under the stream's packet lock.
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

// How a leader or first payload packet that arrived at `now` compares with the frame its block
// was when finished (GvspFinishedBlocks::Compare). A camera answers a request within a packet
// time-out or two, so its own answer after a forged one comes within that.
inline GvspFinishedBlocks::Likeness CompareWithFinished(const GvspStream* stream, const Packet& packet, uint32_t now,
                                                       bool earlierRun = false) {
    const int32_t lateAnswerMs = 2 * stream->packetTimeoutMs.load(std::memory_order_relaxed);
    return stream->finishedBlocks.Compare(
        {packet.header.blockId, packet.header.packetId, packet.payload, packet.length, now}, lateAnswerMs, earlierRun);
}

// Whether a packet goes on in the block the window expects, at or after the packet expected:
// after a trailer, the next block. A packet of the next block while the current one has not
// ended is no step of the camera's yet: a camera sends a block's packets back to back, so the
// block goes on first unless its last packets were lost (a near leap, GvspStreamFollower.cpp).
// Forged packets of the blocks after the camera's would otherwise take the stream ahead.
inline bool InStep(const GvspStream* stream, const PacketHeader& header) {
    return header.blockId == stream->window.expectedBlock && header.packetId >= stream->window.expectedPacket;
}

// A packet in step while no leap is pending: the camera's stream as it mostly comes, taken at
// once. It is what the follower decides for such a packet, without its work for every packet.
// The packet's block is never 0 (validation refuses it), so the window has one.
inline bool GoesOnInStep(const GvspStream* stream, const PacketHeader& header) {
    return !stream->leap.pending && InStep(stream, header);
}

// Which buffer a packet whose block no buffer holds yet may take.
enum class NewBlock {
    Take,        // the stream's own: in step, or the stream moved to it
    TakeIfNear,  // behind the stream, not asked for: only a block that follows recent ones
    Answer,      // asked for: its block's buffer, or a new one
    Leap,        // of a pending leap: a buffer that is not delivered while the leap waits
};

enum class Accepted {
    NewData,  // stored in its buffer for the first time
    Other,    // a duplicate, a status, or nothing taken
};

// Places a data packet against the stream's position and takes it, starts or extends a
// leap with it, or takes a leap and then it (GvspStreamFollower.cpp).
void FollowPacket(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now);
// A pending leap is taken once the camera's stream where the stream stands is overdue
// (GvspStreamFollower.cpp).
void TakeLeapWhenOverdue(GvspStream* stream, uint32_t now);
// Whether the pending leap goes to the block after the stream's, whose end it waits for; any
// packet in step ends it (GvspStreamFollower.cpp).
bool LeapToTheNextBlock(const GvspStream* stream);
// The same, a run of packets: taken once the stream's block falls silent.
bool NearLeapPending(const GvspStream* stream);
// Window, resends, buffer lookup and storage (GvspPacketPath.cpp). A packet of a leap moves
// neither the window nor asks for anything.
Accepted AcceptPacket(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now,
                      NewBlock newBlock = NewBlock::Take);
// Whether the stream's buffer of the packet's block holds the packet's position with its bytes:
// the packet is a copy of one that came (GvspPacketPath.cpp).
bool HoldsCopyOf(GvspStream* stream, const Packet& packet);
// Whether it holds the position with other bytes; `ofLeap`: the pending leap's buffer of the
// block (GvspPacketPath.cpp).
bool HoldsOtherThan(GvspStream* stream, const Packet& packet, bool ofLeap = false);
// The frame can no longer be delivered as the camera's, however whole it looks
// (GvspPacketPath.cpp).
void MarkConflicted(GvspBufferContext* context);
// A packet of the block found no free buffer: the block is counted as an underrun, finished,
// and the window moves past it; of a pending leap's block that waits until the leap is taken
// (GvspPacketPath.cpp).
void OnBufferUnderrun(GvspStream* stream, uint64_t block, bool ofLeap);

}  // namespace GvspImp
