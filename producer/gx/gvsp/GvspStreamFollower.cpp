// Following the camera's stream. Any datagram may be forged, even from the camera's address
// and port, and an honest camera's stream may jump at any moment (ids lost on the way, ids it
// skips, a receiver that could not keep up) or begin its ids again. Where the camera's stream
// is, its packets decide; every clock here is when packets arrived.
// 1. In step. A packet of the block the stream expects, at or after the packet it expects, is
//    the camera's stream: taken, it moves the stream. So is a packet of the next block once the
//    expected one was finished before its end.
// 2. Answers. A packet that a request asked for before it arrived is an answer, whatever its
//    status: it goes to its block's buffer, or takes a new one, and moves nothing.
// 3. New runs. A camera that began its ids again shows by what arrives of the new run: a leader
//    of block 1 the stream does not expect (not a step across the 16-bit wrap, nor a copy of the
//    block 1 it holds or finished), or a leader or first payload packet of block 1 or 2 with
//    other bytes than that block had when finished or holds now (checked before answers: a
//    camera that began again answers with its new frame); behind the stream, a later block
//    finished with other bytes more than a few blocks back, or a packet of a run's first ids, or
//    behind an overdue stream, of a block neither finished in this run, held, nor following the
//    camera's recent blocks. Where the new run meets an old block that took answers, that block
//    is no longer known to be the camera's.
// 4. Leaps. A packet further ahead, the stream's first packet, or a new run begins a leap: its
//    run of packets is kept in buffers of their own, never delivered while it waits, taking every
//    free buffer but one (the stream's first packets and the camera's next block take what there
//    is); nothing is asked for it. A later packet joins the run: any, for a jump (a camera that
//    skips ids twice); for a new run, one a few blocks past its newest, but not another new run,
//    not an answer for a block more than one beyond it (that is the stream's), and not the old
//    stream going on a few blocks past where it stood; within the new run's blocks, an answer
//    is the new run's. A packet ahead of another run begins another leap; a packet in step that
//    is no answer ends the leap, whose buffers go back to the queue unfilled.
// 5. A leap is taken once it is the camera's stream: a run (a lone packet only after the packet
//    time-out of silence as well, the stream's first packet too, so that a triggered camera's
//    first frame that lost the rest is asked for) while the camera's next frame where the
//    stream stands is overdue (the longest of its last frame intervals and a half since that
//    frame began), or, for the next block, once the stream's block fell silent for a moment (its
//    last packets lost) while no packet of it comes; the stream's first packets once the next
//    goes on from them. Never a run that repeats its own packets, nor one behind the stream that
//    brought no more than one packet of each of its blocks. Once taken: a new run gives up the
//    old run's buffers (whole ones complete) and forgets its window, requests and finished ids;
//    the leap's buffers become the stream's; what its blocks lack is asked for (its newest
//    block's as the camera's own loss), then what lies between where the stream stood and the
//    leap, as far as the budget affords; the stream moves to the run's newest packet.
// 6. Behind. A packet behind the stream, not asked for, goes to its block's buffer, and takes a
//    new one only when its block follows the camera's recent blocks, never when finished in this
//    run; a packet of the stream's own block shows the block goes on. The stream goes back to it
//    when it brings new data and goes on where the stream stood before its last leap (within
//    the frame retention: the leap was not the camera's), or nothing came in step for the packet
//    time-out; the buffers of blocks after it, which the camera has not sent yet, go back to the
//    queue, requests made for them go, and what the camera sent since the stream stood before
//    the leap is asked for. A later block finished with other bytes a few blocks back, between
//    two of the camera's blocks, is the camera's own after a forged block took its id: the
//    stream goes back to it the same way; while a block comes in it is a stray packet.
// 7. Copies. A leader or first payload packet with the bytes its block had when finished is a
//    late copy, never a new run; with other bytes shortly after a block that took answers, it
//    may be the camera's own answer after a forged one, and shows nothing. A position that comes
//    twice with other bytes leaves its frame no longer known to be the camera's.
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

// In step, or in the block after one that was finished before its end (given up, its frame
// conflicted): that block's later packets no longer count, so the camera's next block goes on.
bool GoesOnWithTheStream(GvspStream* stream, const PacketHeader& header) {
    if (InStep(stream, header))
        return true;
    const GvspReceiveWindow& window = stream->window;
    return window.expectedPacket != 0 && header.blockId == NextBlock(window.expectedBlock, stream->ExtendedIds()) &&
           BlockFinished(stream, window.expectedBlock);
}

// Whether a leader or first payload packet of one of a run's first ids brings other bytes than
// the stream's buffer of its block holds (`ofLeap`: the pending leap's buffer): another frame.
bool ShowsAnotherFrame(GvspStream* stream, const Packet& packet, bool ofLeap) {
    const PacketHeader& header = packet.header;
    return header.blockId <= kBlocksThatShowARestart && header.format != kFormatTrailer &&
           (header.packetId == GvspFinishedBlocks::kLeaderId || header.packetId == GvspFinishedBlocks::kFirstPayloadId) &&
           HoldsOtherThan(stream, packet, ofLeap);
}

enum class Placement {
    InStep,
    Answer,      // not in step, but asked for: resent
    Behind,      // before the packet the window expects
    Ahead,       // beyond the next block
    StartOver,   // a leader of block 1 the stream does not expect
    StartsBehind,  // behind a stream that is overdue, where the camera's old stream cannot be
    Reclaims,    // the camera's own block, a little behind, after a forged one took its id
    NoPosition,  // the first packet since the stream began or was reset
};

Placement Place(GvspStream* stream, const Packet& packet, uint32_t now) {
    const PacketHeader& header = packet.header;
    const uint64_t reached = LastReachedBlock(stream);
    if (reached == 0)
        return Placement::NoPosition;
    if (GoesOnWithTheStream(stream, header))
        return Placement::InStep;
    const uint64_t block = header.blockId;
    const GvspFinishedBlocks::Likeness likeness = CompareWithFinished(stream, packet, now);
    // A leader or first payload packet of block 1 or 2, finished in this run or still received,
    // with other bytes than that block's had: a camera that began its ids again, and lost the
    // leader of its block 1, has reached the id. So it is even where that block was asked for:
    // the camera's answer brings the bytes it sent before, and the new run's frame belongs in
    // no buffer of the old one.
    if (block <= kBlocksThatShowARestart &&
        (likeness == GvspFinishedBlocks::Likeness::Other || ShowsAnotherFrame(stream, packet, false) ||
         ShowsAnotherFrame(stream, packet, true)))
        return Placement::StartOver;
    if (stream->resendTable.AskedFor(header.blockId, header.packetId, now))
        return Placement::Answer;
    const int64_t steps = BlocksAfter(block, reached, stream->ExtendedIds());
    // With 16-bit ids block 1 follows block 0xFFFF: a few blocks after the stream's, it is the
    // camera's stream going on across the wrap, not a new beginning. A copy of the block 1 the
    // stream finished or holds is late (an answer that came twice), not a new beginning either.
    if (block == 1 && header.format == kFormatLeader && !(steps >= 1 && steps <= kLargestNearStep) &&
        likeness != GvspFinishedBlocks::Likeness::Same && !HoldsCopyOf(stream, packet))
        return Placement::StartOver;
    // With 16-bit ids a block more than half the id range ahead counts as behind.
    if (steps >= 1)
        return Placement::Ahead;
    // The same of a later block far behind: the camera began its ids again and its first blocks
    // were lost whole (in an outage, say). Near the stream, between two of its blocks, it is
    // more likely the camera's own block after a forged one took its id; while a block comes in
    // it is no more than a stray packet, which takes nothing from the frame in progress.
    if (header.format != kFormatTrailer && likeness == GvspFinishedBlocks::Likeness::Other) {
        if (steps < -kLargestNearStep)
            return Placement::StartsBehind;
        if (stream->window.expectedPacket == 0)
            return Placement::Reclaims;
    }
    // Behind the stream, one of a run's first ids or behind a stream that is overdue, a block
    // neither finished in this run, nor held by a buffer, nor going on from the camera's recent
    // blocks: a camera that began its ids again (its first packets lost, or the restart hidden
    // in an outage).
    if ((block <= kBlocksThatShowARestart || PositionOverdue(stream, now)) && !BlockFinished(stream, block) &&
        !InputListHoldsBlock(stream, block) && !FollowsRecentBlocks(stream, block))
        return Placement::StartsBehind;
    return Placement::Behind;
}

// A packet of the leap's run joins it.
void AddToLeap(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now) {
    GvspLeap& leap = stream->leap;
    const int64_t steps = BlocksAfter(packet.header.blockId, leap.lastBlock, stream->ExtendedIds());
    if (steps > 0 || leap.startCount == 0) {
        if (leap.startCount < GvspLeap::kStarts)
            leap.starts[leap.startCount++] = {packet.header.blockId, now};
    }
    if (steps > 0) {
        leap.lastBlock = packet.header.blockId;
        leap.lastPacket = packet.header.packetId;
        leap.lastFormat = packet.header.format;
    } else if (steps == 0 && packet.header.packetId >= leap.lastPacket) {
        leap.lastPacket = packet.header.packetId;
        leap.lastFormat = packet.header.format;
    }
    ++leap.packets;
    leap.lastTime = now;
    // Copies of one packet are no run: only positions new to the leap count towards one.
    if (AcceptPacket(stream, packet, copy, now, NewBlock::Leap) == Accepted::NewData ||
        !InputListBufferOf(stream, packet.header.blockId, true))
        ++leap.positions;
}

void BeginLeap(GvspStream* stream, const Packet& packet, Placement placement, GvspCopyFunction copy, uint32_t now) {
    GVSP_TRACE(kTracePackets, 4, kLookup,
               "Block: %llu Packet : %u begins a leap from block %llu: kept until the camera's stream shows whether "
               "it is there.",
               Ull(packet.header.blockId), packet.header.packetId, Ull(LastReachedBlock(stream)));
    GvspLeap& leap = stream->leap;
    leap = GvspLeap{};
    leap.pending = true;
    leap.startsOver = placement == Placement::StartOver || placement == Placement::StartsBehind;
    leap.behind = placement == Placement::StartsBehind;
    leap.firstPackets = placement == Placement::NoPosition;
    leap.firstBlock = packet.header.blockId;
    leap.firstPacket = packet.header.packetId;
    leap.lastBlock = packet.header.blockId;
    leap.lastPacket = packet.header.packetId;
    leap.lastFormat = packet.header.format;
    AddToLeap(stream, packet, copy, now);
}

// Gives back the buffers a leap kept (input lock taken inside).
void ReleaseLeapBuffers(GvspStream* stream) {
    std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
    GvspBufferContext* next = nullptr;
    for (GvspBufferContext* context = stream->inputList.Front(); context && context->blockId != 0; context = next) {
        next = stream->inputList.After(context);
        if (context->tentative)
            ReleaseBuffer(stream, context);
    }
}

// The leap is not the camera's stream: what it kept goes.
void EndLeap(GvspStream* stream, const char* why) {
    const GvspLeap ended = stream->leap;
    stream->leap = GvspLeap{};
    GVSP_TRACE(kTracePackets, 3, kLookup, "Block: %llu Packet : %u and the %u packets of its leap dropped: %s.",
               Ull(ended.firstBlock), ended.firstPacket, ended.packets, why);
    ReleaseLeapBuffers(stream);
    Count(stream->counters.packetsFailed, ended.packets);
}

// The camera began its ids again: the buffers of its old blocks are given up at once, so
// that no packet of the new run lands in one of them, and what the stream knew of the old
// blocks is dropped; the ids finished before no longer keep packets out.
void BeginAgain(GvspStream* stream) {
    GVSP_TRACE(kTracePackets, 3, kLookup, "Block 1 begins again after block %llu: the camera restarted its stream.",
               Ull(LastReachedBlock(stream)));
    GiveUpReceivingBuffers(stream);
    stream->lastCompletedBlockId = 0;
    ClearWindowAndResends(stream);
    stream->finishedBlocks.BeginNewRun();
    stream->frameTiming.BeginNewRun();
}

// The leap's buffers become the stream's (input lock taken inside); their frame retention
// runs from now.
void AdoptLeapBuffers(GvspStream* stream, uint32_t now) {
    std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
    for (GvspBufferContext* context = stream->inputList.Front(); context && context->blockId != 0;
         context = stream->inputList.After(context)) {
        if (context->tentative) {
            context->tentative = false;
            context->timeOfFirstPacket = now;
        }
    }
}

// What the blocks of a leap's run lack, once it is taken: the packets their buffers lack, and
// the last few blocks without one (lost whole, or beyond the buffers a leap keeps) whole. A run
// that found no buffer at all asks only for what it lost for want of one: the consumer's
// buffers may come before the answers (it queued them after the camera began). A run may span
// ids the camera skipped, any number of them: only its buffers and its last few blocks are
// walked.
void RequestWhatTheRunLacks(GvspStream* stream, const GvspLeap& taken, uint32_t now) {
    const bool extendedIds = stream->ExtendedIds();
    const uint32_t largestId = LargestPacketId(extendedIds);
    const int64_t span = BlocksAfter(taken.lastBlock, taken.firstBlock, extendedIds);
    const uint32_t runTime = taken.lastTime - taken.starts[0].time;
    const int64_t tailSteps =
        std::min<int64_t>(span, std::max<int64_t>(LostBlocksAskedFor(stream, runTime) - 1, 0));
    uint64_t tailFirst = taken.lastBlock;
    for (int64_t step = 0; step < tailSteps; ++step)
        tailFirst = PreviousBlock(tailFirst, extendedIds);
    {
        std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
        for (GvspBufferContext* context = stream->inputList.Front(); context && context->blockId != 0;
             context = stream->inputList.After(context)) {
            const uint64_t block = context->blockId;
            if (BlocksAfter(block, taken.firstBlock, extendedIds) >= 0 && BlockOlder(block, tailFirst, extendedIds))
                RequestMissingOfLeap(stream, block, 0, largestId, now);
        }
    }
    uint64_t block = tailFirst;
    for (int64_t step = 0; step <= tailSteps; ++step, block = NextBlock(block, extendedIds)) {
        const uint32_t last = block == taken.lastBlock ? taken.lastPacket : largestId;
        if (taken.buffers != 0 || taken.LostToUnderrun(block) || InputListHoldsBlock(stream, block))
            RequestMissingOfLeap(stream, block, 0, last, now, block == taken.lastBlock);
    }
}

// The leap is the camera's stream: its buffers become the stream's, the stream moves to its
// newest packet, and what lies before it is asked for as a gap found then.
void TakeLeap(GvspStream* stream, uint32_t now, const char* why) {
    const GvspLeap taken = stream->leap;
    stream->leap = GvspLeap{};
    GVSP_TRACE(kTracePackets, 3, kLookup, "Block: %llu Packet : %u and the %u packets of its leap taken: %s.",
               Ull(taken.firstBlock), taken.firstPacket, taken.packets, why);
    const bool extendedIds = stream->ExtendedIds();
    // When the camera's packets last came where the stream stood: a restart forgets it.
    const uint32_t lastInStep = stream->timeOfLastInStep;
    if (taken.startsOver)
        BeginAgain(stream);
    AdoptLeapBuffers(stream, now);
    for (int i = 0; i < taken.startCount; ++i)
        stream->frameTiming.OnPacketInStep(taken.starts[i].block, taken.starts[i].time, extendedIds);
    GvspReceiveWindow& window = stream->window;
    stream->blockBeforeLeap = taken.startsOver || taken.firstPackets ? 0 : window.expectedBlock;
    stream->packetBeforeLeap = window.expectedPacket;
    stream->timeBeforeLeap = lastInStep;
    stream->leapTakenAt = now;
    stream->firstBlockOfLeap = taken.firstBlock;
    const bool resendEnabled = stream->resendEnabled.load(std::memory_order_relaxed);
    if (resendEnabled) {
        const uint32_t leapBegan = taken.starts[0].time;
        if (window.expectedBlock != 0 && !taken.startsOver && !taken.firstPackets) {
            RecordGap(stream, window.expectedBlock, window.expectedPacket, taken.firstBlock, 0, lastInStep, leapBegan);
            EmitPendingResend(stream, now);
        } else if (taken.startsOver && taken.firstBlock != 1) {
            // The new run's first blocks were lost whole.
            RecordGap(stream, 1, 0, taken.firstBlock, 0, lastInStep, leapBegan);
            EmitPendingResend(stream, now);
        }
        RequestWhatTheRunLacks(stream, taken, now);
    }
    if (taken.lastFormat == kFormatTrailer)
        window.Expect(NextBlock(taken.lastBlock, extendedIds), 0);
    else
        window.Expect(taken.lastBlock, taken.lastPacket + 1);
    // Where the stream now stands, the camera's packets last came with the leap's newest.
    stream->timeOfLastInStep = taken.lastTime;
    MovePosition(stream, taken.lastBlock, taken.lastTime);
    if (!resendEnabled) {
        for (int i = 0; i < taken.underrunCount; ++i)
            OnBufferUnderrun(stream, taken.underruns[i], false);
    }
}

// Whether a pending leap to the block after the stream's is the camera's next block: the
// stream's block fell silent before its end (its last packets lost), so the camera went on.
bool NearLeapGoesOn(const GvspStream* stream, uint32_t now) {
    return NearLeapPending(stream) && Elapsed(stream->timeOfLastInStep, kBlockEndSilenceMs, now);
}

// Whether the pending leap is the camera's stream: a run, not a stray packet, and nothing
// where the stream stands (or no position at all): the camera's next frame there is overdue,
// or, for the next block, the stream's block has ended. A run behind the stream, whose packets
// a late answer could be, goes on into a later block first, unless it is of block 1.
bool LeapDecided(const GvspStream* stream, uint32_t now) {
    const GvspLeap& leap = stream->leap;
    const int32_t timeoutMs = stream->packetTimeoutMs.load(std::memory_order_relaxed);
    // A camera sends each packet once, unless asked: a run that brings its own packets again
    // and again is none of the camera's.
    if (leap.packets - leap.positions > leap.positions)
        return false;
    if (leap.behind && leap.firstBlock != 1 && leap.lastBlock == leap.firstBlock) {
        // Of a new run's first ids, all the camera sent before it stopped.
        return leap.firstBlock <= kFirstIdsOfARun && leap.positions >= 2 && PositionOverdue(stream, now) &&
               Elapsed(leap.lastTime, timeoutMs, now);
    }
    // A camera sends a block's packets back to back: a run behind the stream that brought no
    // more than one packet of each of its blocks is stray packets, however long the camera
    // pauses, not its new run.
    if (leap.behind &&
        int64_t{leap.positions} <= BlocksAfter(leap.lastBlock, leap.firstBlock, stream->ExtendedIds()) + 1)
        return false;
    if (leap.positions >= 2)
        return leap.firstPackets || PositionOverdue(stream, now) || NearLeapGoesOn(stream, now);
    // A lone packet ahead, the last the camera sent before it stopped, or all that came of its
    // frame (of the stream's first, too: a triggered camera's first frame that lost the rest):
    // taken once nothing more has come for the packet time-out either, and what it lacks asked
    // for.
    return leap.positions == 1 && !leap.startsOver && PositionOverdue(stream, now) &&
           Reached(leap.lastTime, timeoutMs, now);
}

enum class WithLeap {
    No,
    Yes,
    Decides,  // and shows the leap is the camera's stream
};

// Whether a packet's block lies in the leap's run, or goes on from it. A camera that began its
// ids again may send ids the stream expects: such a packet goes on with the new run when that
// run's block 1 came whole before it (a restart after one frame), or the run is decided, and is
// the old run's otherwise. A leader of block 1 after the run began at block 1 begins another.
WithLeap PlaceAgainstLeap(GvspStream* stream, const Packet& packet, uint32_t now) {
    const PacketHeader& header = packet.header;
    const GvspLeap& leap = stream->leap;
    const bool extendedIds = stream->ExtendedIds();
    if (BlocksAfter(header.blockId, leap.firstBlock, extendedIds) < 0)
        return WithLeap::No;
    // A stream that jumps again further on (a camera that skipped ids twice in a row) goes on
    // with the leap.
    if (!leap.startsOver)
        return WithLeap::Yes;
    if (BlocksAfter(header.blockId, leap.lastBlock, extendedIds) > kLargestNearStep)
        return WithLeap::No;
    // An answer to the stream's request for a block beyond the run and the block after it is
    // the stream's, whatever forged the run. Within the run it is the new run's: a camera that
    // began its ids again answers with the frame it holds now.
    if (stream->resendTable.AskedFor(header.blockId, header.packetId, now)) {
        const int64_t pastRun = BlocksAfter(header.blockId, leap.lastBlock, extendedIds);
        if (pastRun > 1)
            return WithLeap::No;
        if (pastRun <= 0)
            return WithLeap::Yes;
    }
    if (header.blockId == 1 && header.format == kFormatLeader && (leap.lastBlock != 1 || leap.lastPacket > 0))
        return WithLeap::No;
    // Another frame's leader or first payload packet under one of the run's first ids: the
    // camera began its ids once more.
    if (ShowsAnotherFrame(stream, packet, true))
        return WithLeap::No;
    const uint64_t reached = LastReachedBlock(stream);
    // A few blocks past where the stream stands, and a new block to the run: the camera's old
    // stream going on past a lost block is the likelier.
    const int64_t pastStream = reached == 0 ? 0 : BlocksAfter(header.blockId, reached, extendedIds);
    if (header.blockId != leap.lastBlock && pastStream > 1 && pastStream <= kLargestNearStep)
        return WithLeap::No;
    if (reached == 0 || !GoesOnWithTheStream(stream, header) || LeapDecided(stream, now))
        return WithLeap::Yes;
    // In the new run's block, the packet right after the newest the run brought goes on with
    // it; so does a later one when the run began after the stream's position had fallen
    // silent: a camera sends a block's packets back to back, and a block whose packets stopped
    // a while ago does not go on now.
    if (header.blockId == leap.firstBlock) {
        if (header.blockId != leap.lastBlock || header.packetId <= leap.lastPacket)
            return WithLeap::No;
        const bool afterSilence =
            Elapsed(stream->timeOfLastInStep, static_cast<int32_t>(GvspFrameTiming::kShortestWaitMs),
                    leap.starts[0].time);
        return header.packetId == leap.lastPacket + 1 || afterSilence ? WithLeap::Yes : WithLeap::No;
    }
    const GvspBufferContext* first = InputListBufferOf(stream, leap.firstBlock, true);
    return first && first->leaderReceived && first->trailerReceived ? WithLeap::Decides : WithLeap::No;
}

// Blocks after `block`, which the camera had not sent when the stream went back to it: forged.
void ReleaseBuffersAfter(GvspStream* stream, uint64_t block) {
    const bool extendedIds = stream->ExtendedIds();
    std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
    GvspBufferContext* next = nullptr;
    for (GvspBufferContext* context = stream->inputList.Front(); context && context->blockId != 0; context = next) {
        next = stream->inputList.After(context);
        if (!context->tentative && BlockNewer(context->blockId, block, extendedIds)) {
            GVSP_TRACE(kTracePackets, 3, kLookup, "Block: %llu dropped: the camera's stream is behind it.",
                       Ull(context->blockId));
            ReleaseBuffer(stream, context);
        }
    }
}

// Forged packets moved the stream's position, or the camera's stream went on behind it
// unnoticed, and the camera's packets keep coming behind a position that fell silent: it
// goes back to the one that just arrived. Requests for blocks after it were made for a
// forged gap; what its buffer lacks before it is asked for.
void ReturnTo(GvspStream* stream, const Packet& packet, uint32_t now) {
    const bool extendedIds = stream->ExtendedIds();
    const uint64_t block = packet.header.blockId;
    const uint32_t id = packet.header.packetId;
    GVSP_TRACE(kTracePackets, 3, kLookup,
               "Block: %llu Packet : %u: the camera's packets arrive behind block %llu, where they stopped: the "
               "stream goes back to them.",
               Ull(block), id, Ull(LastReachedBlock(stream)));
    ReleaseBuffersAfter(stream, block);
    stream->resendTable.FreeBlocksWhere([&](uint64_t requested) {
        return BlockNewer(requested, block, extendedIds) && !InputListHoldsBlock(stream, requested);
    });
    if (stream->lastCompletedBlockId != 0 && !BlockOlder(stream->lastCompletedBlockId, block, extendedIds))
        stream->lastCompletedBlockId = PreviousBlock(block, extendedIds);
    GvspReceiveWindow& window = stream->window;
    window = GvspReceiveWindow{};
    if (packet.header.format == kFormatTrailer)
        window.Expect(NextBlock(block, extendedIds), 0);
    else
        window.Expect(block, id + 1);
    stream->timeOfLastInStep = now;
    MovePosition(stream, block, now);
    // Back after a leap that was not the camera's: what the camera sent between where the
    // stream stood then and this packet was lost.
    const uint64_t before = stream->blockBeforeLeap;
    stream->blockBeforeLeap = 0;
    if (!stream->resendEnabled.load(std::memory_order_relaxed))
        return;
    if (before != 0 && BlockOlder(before, block, extendedIds)) {
        RecordGap(stream, before, stream->packetBeforeLeap, block, id, stream->timeBeforeLeap, now);
        EmitPendingResend(stream, now);
    } else if (id > 0) {
        RequestMissing(stream, block, 0, id - 1, now);
    }
}

// Whether a packet goes on where the stream stood before its last leap, a leap taken less
// than the frame retention ago: at the packet expected there or in the next few blocks. The
// camera's stream is still there, and the leap was not the camera's: taken while a receiver
// ran late, say, or while the camera's frames were lost and forged packets went on ahead.
bool GoesOnBeforeLeap(const GvspStream* stream, const PacketHeader& header, uint32_t now) {
    const uint64_t before = stream->blockBeforeLeap;
    if (before == 0 || Elapsed(stream->leapTakenAt, stream->frameRetentionMs.load(std::memory_order_relaxed), now))
        return false;
    const bool extendedIds = stream->ExtendedIds();
    // The leap's own blocks are the leap's, however they come.
    if (!BlockOlder(header.blockId, stream->firstBlockOfLeap, extendedIds))
        return false;
    const int64_t steps = BlocksAfter(header.blockId, before, extendedIds);
    return steps == 0 ? header.packetId >= stream->packetBeforeLeap : steps > 0 && steps <= kLargestNearStep;
}

// A packet behind the stream's position, not asked for: to its block's buffer, and the
// position back to it when that is where the camera's stream now is: it goes on where the
// stream stood before its last leap, or the stream's position fell silent.
void FollowBehind(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now) {
    const bool mayReturn = BlockOlder(packet.header.blockId, LastReachedBlock(stream), stream->ExtendedIds()) &&
                           (GoesOnBeforeLeap(stream, packet.header, now) || PositionSilent(stream, now));
    if (AcceptPacket(stream, packet, copy, now, NewBlock::TakeIfNear) != Accepted::NewData)
        return;
    if (mayReturn) {
        ReturnTo(stream, packet, now);
    } else if (packet.header.blockId == stream->window.expectedBlock && stream->window.expectedPacket != 0) {
        // The camera's own packets still come in the stream's block, behind a packet that came
        // ahead of them (a forged one in the camera's pause, say): the block has not fallen
        // silent, and the camera's next block is not due yet.
        stream->timeOfLastInStep = now;
    }
}

}  // namespace

void FollowPacket(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now) {
    const WithLeap withLeap = stream->leap.pending ? PlaceAgainstLeap(stream, packet, now) : WithLeap::No;
    if (withLeap != WithLeap::No) {
        AddToLeap(stream, packet, copy, now);
        if (withLeap == WithLeap::Decides || LeapDecided(stream, now))
            TakeLeap(stream, now, "the camera's stream goes on there");
        return;
    }
    // A packet that leaves the run of a leap already decided: the leap is taken first, and the
    // packet placed against where the stream then stands. But a packet of the stream's own block
    // shows that block has not ended: the camera's next block, which waits for its end, waits on.
    if (!(LeapToTheNextBlock(stream) && packet.header.blockId == stream->window.expectedBlock))
        TakeLeapWhenOverdue(stream, now);
    const Placement placement = Place(stream, packet, now);
    switch (placement) {
    case Placement::InStep:
        // An answer says nothing of where the camera's stream goes on.
        if (stream->leap.pending && !stream->resendTable.AskedFor(packet.header.blockId, packet.header.packetId, now))
            EndLeap(stream, "the camera's packets go on where the stream stands");
        AcceptPacket(stream, packet, copy, now);
        return;
    case Placement::Answer:
        AcceptPacket(stream, packet, copy, now, NewBlock::Answer);
        return;
    case Placement::Behind:
        FollowBehind(stream, packet, copy, now);
        return;
    case Placement::Reclaims:
        // Its frame is lost, taken by the forged one; the stream goes back to the camera, so
        // that its next blocks are received, and forged blocks still queued go.
        Count(stream->counters.packetsFailed);
        ReturnTo(stream, packet, now);
        return;
    case Placement::StartOver:
        // Where the new run meets a block of the old one, what that block took as answers may
        // be the new run's: a camera that began its ids again answers with the frame it holds.
        if (GvspBufferContext* old = InputListBufferOf(stream, packet.header.blockId); old && old->answered)
            MarkConflicted(old);
        [[fallthrough]];
    case Placement::Ahead:
    case Placement::StartsBehind:
    case Placement::NoPosition:
        if (stream->leap.pending)
            EndLeap(stream, "another leap begins");
        BeginLeap(stream, packet, placement, copy, now);
        TakeLeapWhenOverdue(stream, now);
        return;
    }
}

bool LeapToTheNextBlock(const GvspStream* stream) {
    const GvspLeap& leap = stream->leap;
    return leap.pending && !leap.startsOver && !leap.firstPackets &&
           BlocksAfter(leap.firstBlock, LastReachedBlock(stream), stream->ExtendedIds()) == 1;
}

bool NearLeapPending(const GvspStream* stream) {
    return LeapToTheNextBlock(stream) && stream->leap.positions >= 2;
}

void TakeLeapWhenOverdue(GvspStream* stream, uint32_t now) {
    if (stream->leap.pending && LeapDecided(stream, now))
        TakeLeap(stream, now, "the camera's stream where the stream stood is overdue");
}

}  // namespace GvspImp
