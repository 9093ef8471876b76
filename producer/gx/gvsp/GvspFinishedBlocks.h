// The blocks a stream finished last: completed, given up, or found without a buffer. Their
// late packets must take no buffer and they are never asked for again, even after forged
// packets or a camera restart have moved the stream's position away from them. Fixed size:
// the packet path never allocates.
//
// A camera restart begins the block ids again, so the ids finished before it name other
// frames from then on: they no longer keep a packet out. They are still not asked for, but for
// the first few ids of a run, which the new run may have lost: a camera still in its old run
// would send an old frame again. What a block's leader and first payload packet held is kept
// as a print: either of one of a run's first ids, finished, with other bytes is a new frame
// under an old id, where a late copy brings the same bytes.
#pragma once

#include "gx/gvsp/GvspBlockOrder.h"

#include <cstdint>

class GvspFinishedBlocks {
public:
    // More than a camera keeps for resends and more than a consumer queues buffers.
    static constexpr int kCapacity = 64;

    // The first bytes of a packet, as a block keeps them.
    struct Print {
        static constexpr uint32_t kBytes = 64;
        uint64_t hash = 0;
        uint32_t length = 0;  // 0 = none kept
        static Print Of(const uint8_t* bytes, uint64_t length);
        bool operator==(const Print& other) const { return hash == other.hash && length == other.length; }
    };
    // The packets whose prints a finished block keeps.
    static constexpr uint32_t kLeaderId = 0;
    static constexpr uint32_t kFirstPayloadId = 1;

    void Add(uint64_t block, Print leader, Print firstPayload) {
        entries_[next_] = {block, run_, leader, firstPayload};
        next_ = (next_ + 1) % kCapacity;
    }
    // Finished since the camera's stream last began again.
    bool FinishedInThisRun(uint64_t block) const { return Find(block, true) != nullptr; }
    // Finished in this run or an earlier one.
    bool Finished(uint64_t block) const { return Find(block, false) != nullptr; }
    // Whether a leader or first payload packet of a block finished in this run is not the one
    // the block had: another frame under the same id. `length` bytes came.
    bool OtherThanFinished(uint64_t block, uint32_t packetId, const uint8_t* bytes, uint64_t length) const;
    void BeginNewRun() { ++run_; }
    void Clear() { *this = GvspFinishedBlocks{}; }

private:
    struct Entry {
        uint64_t block = 0;  // 0 = empty
        uint32_t run = 0;
        Print leader;
        Print firstPayload;
    };

    const Entry* Find(uint64_t block, bool thisRunOnly) const {
        if (block == 0)
            return nullptr;
        for (const Entry& entry : entries_)
            if (entry.block == block && (!thisRunOnly || entry.run == run_))
                return &entry;
        return nullptr;
    }

    Entry entries_[kCapacity];
    int next_ = 0;
    uint32_t run_ = 0;
};
