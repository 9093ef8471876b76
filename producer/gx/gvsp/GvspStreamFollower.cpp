// Following the camera's stream. Any datagram may be forged, even from the camera's
// address and port, so no stray packet may carry the stream far: one that would (a block
// beyond the next one, or a leader of block 1 behind the stream, as a restarted camera
// sends) is held, with the one after it that goes on there, until a third shows that the
// camera's stream is there; the stream's very first packet waits for a second. Confirmed
// packets are taken in order, each with the resend requests it reveals, so a real jump
// asks for exactly what was lost. Forged packets in runs can still move the stream; the
// camera's own packets then arrive behind it, and a run of them brings the stream back.
#include "gx/gvsp/GvspBlockOrder.h"
#include "gx/gvsp/GvspPacket.h"
#include "gx/gvsp/GvspStreamState.h"
#include "gx/gvsp/GvspTrace.h"

#include <algorithm>

namespace GvspImp {

namespace {

constexpr const char* kLookup = "GvspStreamLookup";
// Blocks a packet may lie beyond the last one the camera's packets reached and be taken at
// once: the next one, which a camera begins after its trailer, lost or not.
constexpr int64_t kLargestUnconfirmedStep = 1;
// New packets behind the stream, one after another, that bring it back to them: fewer than
// any frame of a camera's has, more than the stray late ones a stream sees. A run that goes
// on into the next block does so at once.
constexpr uint32_t kBehindRunToFollow = 16;

unsigned long long Ull(uint64_t value) {
    return static_cast<unsigned long long>(value);
}

enum class Placement {
    InStep,     // where the camera's packets have brought the stream, or the block after
    Behind,     // before the packet the window expects: resent, late or reordered
    Leap,       // far beyond the stream, or the stream has no position yet
    StartOver,  // a leader of block 1 behind the stream
};

Placement Place(const GvspStream* stream, const PacketHeader& header) {
    const bool extendedIds = stream->ExtendedIds();
    const uint64_t reached = LastReachedBlock(stream);
    if (reached == 0)
        return Placement::Leap;
    const int64_t steps = BlocksAfter(header.blockId, reached, extendedIds);
    if (steps > kLargestUnconfirmedStep)
        return Placement::Leap;
    if (header.blockId == 1 && header.format == kFormatLeader && reached >= 2 && steps < 0)
        return Placement::StartOver;
    const GvspReceiveWindow& window = stream->window;
    if (window.expectedBlock == 0)
        return steps <= 0 ? Placement::Behind : Placement::InStep;
    if (BlockOlder(header.blockId, window.expectedBlock, extendedIds) ||
        (header.blockId == window.expectedBlock && header.packetId < window.expectedPacket))
        return Placement::Behind;
    return Placement::InStep;
}

void Hold(GvspStream* stream, const Packet& packet, bool startsOver) {
    GvspHeldPackets& held = stream->heldPackets;
    GVSP_TRACE(kTracePackets, 4, kLookup, "Block: %llu Packet : %u held: the stream stands at block %llu.",
               Ull(packet.header.blockId), packet.header.packetId, Ull(LastReachedBlock(stream)));
    if (held.count == 0) {
        held.startsOver = startsOver;
        held.needed = LastReachedBlock(stream) == 0 ? 1 : GvspHeldPackets::kCapacity;
    }
    held.headers[held.count] = packet.header;
    held.lengths[held.count] = packet.length;
    std::copy_n(packet.payload, packet.length, held.Payload(held.count));
    ++held.count;
}

void DropHeld(GvspStream* stream) {
    GvspHeldPackets& held = stream->heldPackets;
    for (uint32_t i = 0; i < held.count; ++i)
        GVSP_TRACE(kTracePackets, 3, kLookup, "Block: %llu Packet : %u dropped: the camera's stream is not there.",
                   Ull(held.headers[i].blockId), held.headers[i].packetId);
    Count(stream->counters.packetsFailed, held.count);
    held.count = 0;
}

// Whether a packet of `block` goes on where the last held one left off.
bool ContinuesHeld(const GvspStream* stream, uint64_t block) {
    const int64_t steps = BlocksAfter(block, stream->heldPackets.Last().blockId, stream->ExtendedIds());
    return steps >= 0 && steps <= kLargestUnconfirmedStep;
}

// The camera began its stream again: what the stream knew of the old blocks is dropped.
// Buffers keep what they hold; the one cut short is given up when its retention ends.
void BeginAgain(GvspStream* stream) {
    GVSP_TRACE(kTracePackets, 3, kLookup, "Block 1 begins again after block %llu: the camera restarted its stream.",
               Ull(LastReachedBlock(stream)));
    stream->lastCompletedBlockId = 0;
    ClearWindowAndResends(stream);
    stream->finishedBlocks.BeginNewRun();
}

// The held packets are the camera's: each is taken in turn, and the gap it reveals is asked
// for before the next one can reveal its own, as if none had waited.
void TakeHeldThen(GvspStream* stream, const Packet& next, GvspCopyFunction copy, uint32_t now) {
    GvspHeldPackets& held = stream->heldPackets;
    const uint32_t count = held.count;
    held.count = 0;
    stream->behindRun = GvspBehindRun{};
    if (held.startsOver)
        BeginAgain(stream);
    const bool resendEnabled = stream->resendEnabled.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i) {
        AcceptPacket(stream, Packet{held.headers[i], held.Payload(i), held.lengths[i]}, copy, now);
        if (resendEnabled)
            EmitPendingResend(stream, now);
    }
    AcceptPacket(stream, next, copy, now);
}

// Whether a new packet behind the stream makes a run of them long enough to follow.
bool ExtendBehindRun(GvspStream* stream, const PacketHeader& header) {
    const bool extendedIds = stream->ExtendedIds();
    if (header.status != kStatusSuccess || !BlockOlder(header.blockId, LastReachedBlock(stream), extendedIds))
        return false;
    GvspBehindRun& run = stream->behindRun;
    const int64_t steps = run.firstBlock == 0 ? -1 : BlocksAfter(header.blockId, run.block, extendedIds);
    if (steps == 0 || steps == 1) {
        ++run.packets;
        run.crossedBlocks = run.crossedBlocks || steps == 1;
    } else {
        run = GvspBehindRun{header.blockId, header.packetId, header.blockId, 1, false};
    }
    run.block = header.blockId;
    return run.packets >= kBehindRunToFollow || run.crossedBlocks;
}

// Forged packets carried the stream away, or a camera began its stream again unnoticed,
// and the camera's packets keep coming behind the stream: it goes back to where their run
// began, so that the packet asks for whatever of the run no buffer took. Buffers keep what
// they hold, and so do the requests for blocks before the run's; those from it on, for
// blocks no buffer holds, were made for a forged gap before the camera had sent them.
// Blocks finished so far may be the camera's new ones, after a restart, so they no longer
// keep packets out, but are not asked for again either.
void ReturnToRun(GvspStream* stream, const PacketHeader& header) {
    const bool extendedIds = stream->ExtendedIds();
    const GvspBehindRun run = stream->behindRun;
    GVSP_TRACE(kTracePackets, 3, kLookup,
               "Block: %llu Packet : %u: the camera's stream runs behind block %llu since block %llu packet %u.",
               Ull(header.blockId), header.packetId, Ull(LastReachedBlock(stream)), Ull(run.firstBlock),
               run.firstPacket);
    if (stream->heldPackets.count != 0)
        DropHeld(stream);
    stream->behindRun = GvspBehindRun{};
    if (stream->lastCompletedBlockId == 0 || !BlockOlder(stream->lastCompletedBlockId, run.firstBlock, extendedIds))
        stream->lastCompletedBlockId = PreviousBlock(run.firstBlock, extendedIds);
    stream->finishedBlocks.BeginNewRun();
    stream->resendTable.FreeBlocksWhere([&](uint64_t requested) {
        return !BlockOlder(requested, run.firstBlock, extendedIds) && !InputListHoldsBlock(stream, requested);
    });
    // A block no buffer holds took none of its packets, those before the run included.
    GvspReceiveWindow& window = stream->window;
    window = GvspReceiveWindow{};
    window.expectedBlock = run.firstBlock;
    window.expectedPacket = InputListHoldsBlock(stream, run.firstBlock) ? run.firstPacket : 0;
}

}  // namespace

void FollowPacket(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now) {
    GvspHeldPackets& held = stream->heldPackets;
    if (held.count != 0 && ContinuesHeld(stream, packet.header.blockId)) {
        if (held.count < held.needed)
            Hold(stream, packet, false);
        else
            TakeHeldThen(stream, packet, copy, now);
        return;
    }
    const Placement placement = Place(stream, packet.header);
    switch (placement) {
    case Placement::Leap:
    case Placement::StartOver:
        if (held.count != 0)
            DropHeld(stream);
        Hold(stream, packet, placement == Placement::StartOver);
        return;
    case Placement::Behind:
        // Resent and late packets leave held ones waiting: they say nothing of where the
        // camera's stream goes on.
        if (ExtendBehindRun(stream, packet.header))
            ReturnToRun(stream, packet.header);
        break;
    case Placement::InStep:
        if (held.count != 0)
            DropHeld(stream);
        stream->behindRun = GvspBehindRun{};
        break;
    }
    AcceptPacket(stream, packet, copy, now);
}

}  // namespace GvspImp
