// The blocks a stream finished last: completed, given up, or found without a buffer. Their
// late packets must take no buffer and they are never asked for again, even after forged
// packets or a camera restart have moved the stream's position away from them. Fixed size:
// the packet path never allocates.
//
// A camera restart begins the block ids again, so the ids finished before it name other
// frames from then on: they no longer keep a packet out, but are still not asked for,
// since the camera that sent them may still hold them.
#pragma once

#include "gx/gvsp/GvspBlockOrder.h"

#include <cstdint>

class GvspFinishedBlocks {
public:
    // More than a camera keeps for resends and more than a consumer queues buffers.
    static constexpr int kCapacity = 64;

    void Add(uint64_t block) {
        entries_[next_] = {block, run_};
        next_ = (next_ + 1) % kCapacity;
    }
    // Finished since the camera's stream last began again.
    bool FinishedInThisRun(uint64_t block) const { return Holds(block, true); }
    // Finished at all.
    bool Finished(uint64_t block) const { return Holds(block, false); }
    void BeginNewRun() { ++run_; }
    void Clear() { *this = GvspFinishedBlocks{}; }

private:
    bool Holds(uint64_t block, bool thisRunOnly) const {
        if (block == 0)
            return false;
        for (const Entry& entry : entries_)
            if (entry.block == block && (!thisRunOnly || entry.run == run_))
                return true;
        return false;
    }

    struct Entry {
        uint64_t block = 0;  // 0 = empty
        uint32_t run = 0;
    };
    Entry entries_[kCapacity];
    int next_ = 0;
    uint32_t run_ = 0;
};
