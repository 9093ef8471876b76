// Which blocks a stream is done with, and what that means for their late packets and for
// resend requests.
#include "gx/gvsp/GvspBlockOrder.h"
#include "gx/gvsp/GvspStreamState.h"

namespace GvspImp {

namespace {

bool AtOrBeforeLastCompleted(const GvspStream* stream, uint64_t blockId) {
    return stream->lastCompletedBlockId != 0 &&
           !BlockNewer(blockId, stream->lastCompletedBlockId, stream->ExtendedIds());
}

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
    return AtOrBeforeLastCompleted(stream, blockId) || stream->finishedBlocks.FinishedInThisRun(blockId);
}

bool BlockPastRequesting(GvspStream* stream, uint64_t blockId) {
    return (AtOrBeforeLastCompleted(stream, blockId) || stream->finishedBlocks.Finished(blockId)) &&
           !InputListHoldsBlock(stream, blockId);
}

}  // namespace GvspImp
