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
#include "gx/gvsp/GvspClock.h"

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

    // `answered`: the block took answers to requests, so a copy with other bytes may still
    // come for a while after `now`: the camera's own answer after a forged one.
    void Add(uint64_t block, Print leader, Print firstPayload, bool answered, uint32_t now) {
        entries_[next_] = {block, run_, leader, firstPayload, answered, now};
        next_ = (next_ + 1) % kCapacity;
    }
    // Finished since the camera's stream last began again.
    bool FinishedInThisRun(uint64_t block) const { return Find(block, true) != nullptr; }
    // Finished in this run or an earlier one.
    bool Finished(uint64_t block) const { return Find(block, false) != nullptr; }
    enum class Likeness {
        Unknown,  // not a leader or first payload packet, no such block kept, no print, or other
                  // bytes that a late answer of the camera's can bring
        Same,     // the frame the block was: a late copy
        Other,    // another frame under the same id
    };
    // A packet of `length` bytes at `now`, as a block's finished record tells it.
    struct Copy {
        uint64_t block;
        uint32_t packetId;
        const uint8_t* bytes;
        uint64_t length;
        uint32_t now;
    };
    // How a leader or first payload packet compares with what the block had when it was
    // finished in this run, or with `earlierRun`, in an earlier run. Other bytes of a block
    // that took answers count for nothing less than `lateAnswerMs` after it was finished.
    Likeness Compare(const Copy& copy, int32_t lateAnswerMs, bool earlierRun = false) const;
    void BeginNewRun() { ++run_; }
    void Clear() { *this = GvspFinishedBlocks{}; }

private:
    struct Entry {
        uint64_t block = 0;  // 0 = empty
        uint32_t run = 0;
        Print leader;
        Print firstPayload;
        bool answered = false;
        uint32_t finishedAt = 0;
    };

    const Entry* Find(uint64_t block, bool thisRunOnly) const {
        if (block == 0)
            return nullptr;
        for (const Entry& entry : entries_)
            if (entry.block == block && (!thisRunOnly || entry.run == run_))
                return &entry;
        return nullptr;
    }
    // The newest entry of the block in an earlier run.
    const Entry* FindEarlier(uint64_t block) const {
        const Entry* found = nullptr;
        for (const Entry& entry : entries_)
            if (block != 0 && entry.block == block && entry.run != run_ && (!found || entry.run > found->run))
                found = &entry;
        return found;
    }

    Entry entries_[kCapacity];
    int next_ = 0;
    uint32_t run_ = 0;
};
