// Following the camera's stream. Any datagram may be forged, even from the camera's
// address and port, so no stray packet may move the stream's position far:
// - A packet more than one block beyond the last block the camera's packets reached, or a
//   leader of block 1 that is not the next block (a camera that began its stream again), is
//   held with the one after it that goes on there, until a third shows that the camera's
//   stream is there; the stream's very first packet waits for a second. Confirmed packets
//   are taken in order, each with the resend requests it reveals, so a real jump asks for
//   exactly what was lost.
// - A packet further ahead than the few blocks a camera may lose on the way is taken only
//   once the camera's packets at the stream's position have stopped for the packet
//   time-out: while the camera's stream goes on there, no forged run carries it away.
// - Packets behind the position are resends, late packets, or the camera's own stream when
//   forged packets did move the position. They go to the buffer of their block, or take one
//   when they were asked for or go on from the camera's recent blocks; a replay of old
//   blocks takes none. They move the position back only once the packets at the position
//   have stopped for the packet time-out, and only when they are new to their buffer
//   without having been asked for: a resend never moves the stream, whatever its status.
#include "gx/gvsp/GvspBlockOrder.h"
#include "gx/gvsp/GvspClock.h"
#include "gx/gvsp/GvspPacket.h"
#include "gx/gvsp/GvspStreamState.h"
#include "gx/gvsp/GvspTrace.h"

#include <algorithm>

namespace GvspImp {

namespace {

constexpr const char* kLookup = "GvspStreamLookup";

unsigned long long Ull(uint64_t value) {
    return static_cast<unsigned long long>(value);
}

enum class Placement {
    InStep,      // where the camera's packets have brought the stream, or the block after
    Behind,      // before the packet the window expects: resent, late or reordered
    NearLeap,    // a few blocks beyond: the camera's stream when it lost whole blocks
    FarLeap,     // further beyond
    NoPosition,  // the first packet since the stream began or was reset
    StartOver,   // a leader of block 1 that is not the next block
};

Placement Place(const GvspStream* stream, const PacketHeader& header) {
    const bool extendedIds = stream->ExtendedIds();
    const uint64_t reached = LastReachedBlock(stream);
    if (reached == 0)
        return Placement::NoPosition;
    const int64_t steps = BlocksAfter(header.blockId, reached, extendedIds);
    // With 16-bit ids block 1 may lie "ahead" of a stream past block 0x8000; only as the
    // next block, or after a few lost ones at the wrap, is it not a new beginning.
    if (header.blockId == 1 && header.format == kFormatLeader && reached >= 2 &&
        !(steps >= 1 && steps <= kLargestNearStep))
        return Placement::StartOver;
    if (steps > kLargestNearStep)
        return Placement::FarLeap;
    if (steps > 1)
        return Placement::NearLeap;
    const GvspReceiveWindow& window = stream->window;
    if (window.expectedBlock == 0)
        return steps <= 0 ? Placement::Behind : Placement::InStep;
    if (BlockOlder(header.blockId, window.expectedBlock, extendedIds) ||
        (header.blockId == window.expectedBlock && header.packetId < window.expectedPacket))
        return Placement::Behind;
    return Placement::InStep;
}

int32_t PacketTimeout(const GvspStream* stream) {
    return stream->packetTimeoutMs.load(std::memory_order_relaxed);
}

// Keeps a packet that goes on where the held ones leave off.
void HoldAnother(GvspStream* stream, const Packet& packet, uint32_t now) {
    GvspHeldPackets& held = stream->heldPackets;
    GVSP_TRACE(kTracePackets, 4, kLookup, "Block: %llu Packet : %u held: the stream stands at block %llu.",
               Ull(packet.header.blockId), packet.header.packetId, Ull(LastReachedBlock(stream)));
    held.headers[held.count] = packet.header;
    held.lengths[held.count] = packet.length;
    std::copy_n(packet.payload, packet.length, held.Payload(held.count));
    ++held.count;
    held.lastBlock = packet.header.blockId;
    held.lastTime = now;
}

void StartHolding(GvspStream* stream, const Packet& packet, Placement placement, GvspCopyFunction copy,
                  uint32_t now) {
    GvspHeldPackets& held = stream->heldPackets;
    held.count = 0;
    held.startsOver = placement == Placement::StartOver;
    held.far = placement == Placement::FarLeap;
    held.needed = placement == Placement::NoPosition ? 1 : GvspHeldPackets::kCapacity;
    held.copy = copy;
    HoldAnother(stream, packet, now);
}

void DropHeld(GvspStream* stream) {
    GvspHeldPackets& held = stream->heldPackets;
    for (uint32_t i = 0; i < held.count; ++i)
        GVSP_TRACE(kTracePackets, 3, kLookup, "Block: %llu Packet : %u dropped: the camera's stream is not there.",
                   Ull(held.headers[i].blockId), held.headers[i].packetId);
    Count(stream->counters.packetsFailed, held.count);
    held.count = 0;
}

// Whether a packet of `block` goes on where the held ones leave off.
bool ContinuesHeld(const GvspStream* stream, uint64_t block) {
    const int64_t steps = BlocksAfter(block, stream->heldPackets.lastBlock, stream->ExtendedIds());
    return steps >= 0 && steps <= 1;
}

// The camera began its stream again: the buffers of its old blocks are given up at once,
// so that no packet of the new run lands in one of them, and what the stream knew of the
// old blocks is dropped; the ids finished before no longer keep packets out.
void BeginAgain(GvspStream* stream) {
    GVSP_TRACE(kTracePackets, 3, kLookup, "Block 1 begins again after block %llu: the camera restarted its stream.",
               Ull(LastReachedBlock(stream)));
    GiveUpReceivingBuffers(stream);
    stream->lastCompletedBlockId = 0;
    ClearWindowAndResends(stream);
    stream->finishedBlocks.BeginNewRun();
}

// The held packets are the camera's: each is taken in turn, and the gap it reveals is asked
// for before the next one can reveal its own, as if none had waited.
void TakeHeld(GvspStream* stream, uint32_t now) {
    GvspHeldPackets& held = stream->heldPackets;
    const uint32_t count = held.count;
    held.count = 0;
    if (held.startsOver)
        BeginAgain(stream);
    const bool resendEnabled = stream->resendEnabled.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i) {
        AcceptPacket(stream, Packet{held.headers[i], held.Payload(i), held.lengths[i]}, held.copy, now);
        if (resendEnabled)
            EmitPendingResend(stream, now);
    }
}

// Forged packets moved the stream's position, or the camera's stream went on behind it
// unnoticed, and the camera's packets keep coming behind a position that fell silent: it
// goes back to the one that just arrived. Requests for blocks after it that no buffer
// holds were made for a forged gap; what its buffer lacks before it is asked for.
void ReturnTo(GvspStream* stream, const Packet& packet, uint32_t now) {
    const bool extendedIds = stream->ExtendedIds();
    const uint64_t block = packet.header.blockId;
    const uint32_t id = packet.header.packetId;
    GVSP_TRACE(kTracePackets, 3, kLookup,
               "Block: %llu Packet : %u: the camera's packets arrive behind block %llu, where they stopped: the "
               "stream goes back to them.",
               Ull(block), id, Ull(LastReachedBlock(stream)));
    if (stream->heldPackets.count != 0)
        DropHeld(stream);
    stream->resendTable.FreeBlocksWhere([&](uint64_t requested) {
        return BlockNewer(requested, block, extendedIds) && !InputListHoldsBlock(stream, requested);
    });
    if (stream->lastCompletedBlockId != 0 && !BlockOlder(stream->lastCompletedBlockId, block, extendedIds))
        stream->lastCompletedBlockId = PreviousBlock(block, extendedIds);
    GvspReceiveWindow& window = stream->window;
    window = GvspReceiveWindow{};
    if (packet.header.format == kFormatTrailer) {
        window.expectedBlock = NextBlock(block, extendedIds);
    } else {
        window.expectedBlock = block;
        window.expectedPacket = id + 1;
    }
    stream->timeOfLastInStep = now;
    if (id > 0 && stream->resendEnabled.load(std::memory_order_relaxed))
        RequestMissing(stream, block, 0, id - 1, now);
}

// A packet behind the stream's position: to its block's buffer, and the position back to
// it when that is where the camera's stream now is.
void FollowBehind(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now) {
    const uint64_t block = packet.header.blockId;
    const bool mayReturn = !stream->resendTable.AskedFor(block, packet.header.packetId) &&
                           BlockOlder(block, LastReachedBlock(stream), stream->ExtendedIds()) &&
                           PositionSilent(stream, now);
    if (AcceptPacket(stream, packet, copy, now, NewBlock::TakeIfNear) == Accepted::NewData && mayReturn)
        ReturnTo(stream, packet, now);
}

}  // namespace

void FollowPacket(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now) {
    GvspHeldPackets& held = stream->heldPackets;
    if (held.count != 0) {
        if (ContinuesHeld(stream, packet.header.blockId)) {
            if (held.count < held.needed) {
                HoldAnother(stream, packet, now);
                return;
            }
            held.lastBlock = packet.header.blockId;
            held.lastTime = now;
            if (held.far && !PositionSilent(stream, now)) {
                GVSP_TRACE(kTracePackets, 4, kLookup,
                           "Block: %llu Packet : %u dropped: the camera's packets at block %llu have not stopped.",
                           Ull(packet.header.blockId), packet.header.packetId, Ull(LastReachedBlock(stream)));
                Count(stream->counters.packetsFailed);
                return;
            }
            TakeHeld(stream, now);
            AcceptPacket(stream, packet, copy, now);
            return;
        }
        // Nothing went on where they leave off for the packet time-out, while packets keep
        // coming elsewhere: not the camera's stream.
        if (Elapsed(held.lastTime, PacketTimeout(stream), now))
            DropHeld(stream);
    }
    const Placement placement = Place(stream, packet.header);
    switch (placement) {
    case Placement::NoPosition:
    case Placement::NearLeap:
    case Placement::FarLeap:
    case Placement::StartOver:
        if (held.count != 0)
            DropHeld(stream);
        StartHolding(stream, packet, placement, copy, now);
        return;
    case Placement::Behind:
        // Resent and late packets leave held ones waiting: they say nothing of where the
        // camera's stream goes on.
        FollowBehind(stream, packet, copy, now);
        return;
    case Placement::InStep:
        if (held.count != 0)
            DropHeld(stream);
        AcceptPacket(stream, packet, copy, now);
        return;
    }
}

void TakeStaleHeld(GvspStream* stream, uint32_t now) {
    const GvspHeldPackets& held = stream->heldPackets;
    if (held.count == 0 || !Elapsed(held.lastTime, PacketTimeout(stream), now))
        return;
    GVSP_TRACE(kTracePackets, 3, kLookup,
               "Block: %llu Packet : %u and what was held with it taken: no packet came since, anywhere.",
               Ull(held.headers[0].blockId), held.headers[0].packetId);
    TakeHeld(stream, now);
}

}  // namespace GvspImp
