// Which blocks a stream is done with, and what that means for their late packets and for
// resend requests.
#include "gx/gvsp/GvspBlockOrder.h"
#include "gx/gvsp/GvspStreamState.h"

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

void NoteBlockFinished(GvspStream* stream, uint64_t blockId) {
    stream->finishedBlocks.Add(blockId);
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
