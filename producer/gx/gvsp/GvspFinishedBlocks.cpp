// Which blocks a stream is done with, and what that means for their late packets and for
// resend requests.
#include "gx/gvsp/GvspBlockOrder.h"
#include "gx/gvsp/GvspStreamState.h"

GvspFinishedBlocks::LeaderPrint GvspFinishedBlocks::LeaderPrint::Of(const uint8_t* bytes, uint64_t length) {
    LeaderPrint print;
    print.length = static_cast<uint32_t>(length < kBytes ? length : kBytes);
    // FNV-1a: a print to tell two leaders apart, not a guard against forgery.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint32_t i = 0; i < print.length; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    print.hash = hash;
    return print;
}

bool GvspFinishedBlocks::OtherLeaderThanFinished(uint64_t block, const uint8_t* leader, uint64_t length) const {
    const Entry* entry = Find(block, true);
    if (!entry || entry->leader.length == 0 || length < entry->leader.length)
        return false;
    return !(LeaderPrint::Of(leader, entry->leader.length) == entry->leader);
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
    stream->finishedBlocks.Add(blockId, context && context->leaderCopied
                                            ? GvspFinishedBlocks::LeaderPrint::Of(context->leader.data,
                                                                                   context->leader.bytesStored)
                                            : GvspFinishedBlocks::LeaderPrint{});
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
    return stream->finishedBlocks.Finished(blockId) && !InputListHoldsBlock(stream, blockId);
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
