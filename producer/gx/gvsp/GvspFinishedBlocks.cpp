// Which blocks a stream is done with, and what that means for their late packets and for
// resend requests.
#include "gx/gvsp/GvspBlockOrder.h"
#include "gx/gvsp/GvspStreamState.h"

#include <algorithm>

GvspFinishedBlocks::Print GvspFinishedBlocks::Print::Of(const uint8_t* bytes, uint64_t length) {
    Print print;
    print.length = static_cast<uint32_t>(length < kBytes ? length : kBytes);
    // FNV-1a: a print to tell two leaders apart, not a guard against forgery.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint32_t i = 0; i < print.length; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    print.hash = hash;
    return print;
}

GvspFinishedBlocks::Likeness GvspFinishedBlocks::Compare(const Copy& copy, int32_t lateAnswerMs,
                                                          bool earlierRun) const {
    if (copy.packetId != kLeaderId && copy.packetId != kFirstPayloadId)
        return Likeness::Unknown;
    const Entry* entry = earlierRun ? FindEarlier(copy.block) : Find(copy.block, true);
    if (!entry)
        return Likeness::Unknown;
    // Without a print, or too few bytes to compare, nothing tells.
    const Print& kept = copy.packetId == kLeaderId ? entry->leader : entry->firstPayload;
    if (kept.length == 0 || copy.length < kept.length)
        return Likeness::Unknown;
    if (Print::Of(copy.bytes, kept.length) == kept)
        return Likeness::Same;
    return entry->answered && !GvspImp::Elapsed(entry->finishedAt, lateAnswerMs, copy.now) ? Likeness::Unknown
                                                                                            : Likeness::Other;
}

namespace GvspImp {

namespace {

// Whether the camera's packets have brought the receive window to the block or past it.
// Without a window (no packet since the last reset) every block counts as reached.
bool WindowReached(const GvspStream* stream, uint64_t blockId) {
    if (stream->window.expectedBlock == 0)
        return true;
    return !BlockNewer(blockId, LastReachedBlock(stream), stream->ExtendedIds());
}

}  // namespace

void NoteBlockFinished(GvspStream* stream, uint64_t blockId, const GvspBufferContext* context) {
    using Print = GvspFinishedBlocks::Print;
    Print leader;
    Print firstPayload;
    // A frame no longer known to be the camera's tells nothing of the camera's frame by its bytes.
    const bool known = context && !context->conflicted;
    if (known && context->leaderCopied)
        leader = Print::Of(context->leader.data, context->leader.bytesStored);
    if (known && context->firstPayloadCopied)
        firstPayload = Print::Of(context->payload.data,
                                 std::min<uint64_t>(context->payload.bytesStored, stream->payloadBytesPerPacket));
    stream->finishedBlocks.Add(blockId, leader, firstPayload, context && context->answered, stream->latestArrival);
    // A block ahead of the window reached its buffer without the camera's stream: a forged
    // one. Were it the last completed, every block of the camera's would count as old.
    if ((stream->lastCompletedBlockId == 0 || BlockOlder(stream->lastCompletedBlockId, blockId, stream->ExtendedIds())) &&
        WindowReached(stream, blockId))
        stream->lastCompletedBlockId = blockId;
}

bool BlockFinished(const GvspStream* stream, uint64_t blockId) {
    return stream->finishedBlocks.FinishedInThisRun(blockId);
}

bool BlockPastRequesting(GvspStream* stream, uint64_t blockId) {
    // An id finished in an earlier run is this run's frame when the run has just begun, or has
    // come near it: anywhere else a camera still in its old run would send an old frame again.
    const bool thisRuns = blockId <= kFirstIdsOfARun || FollowsRecentBlocks(stream, blockId);
    const bool finished = thisRuns ? stream->finishedBlocks.FinishedInThisRun(blockId)
                                   : stream->finishedBlocks.Finished(blockId);
    return finished && !InputListHoldsBlock(stream, blockId);
}

bool FollowsRecentBlocks(GvspStream* stream, uint64_t blockId) {
    const bool extendedIds = stream->ExtendedIds();
    uint64_t before = blockId;
    for (int64_t step = 1; step <= kLargestNearStep; ++step) {
        before = PreviousBlock(before, extendedIds);
        if (before == 0)
            return false;
        if (stream->finishedBlocks.FinishedInThisRun(before) || InputListHoldsBlock(stream, before))
            return true;
    }
    return false;
}

}  // namespace GvspImp
