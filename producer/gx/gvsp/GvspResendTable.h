// Ranges of packets asked for again, each with a bitmap of the packets still missing.
// Fixed size: the packet path never allocates.
#pragma once

#include <cstdint>
#include <optional>

struct GvspResendEntry {
    static constexpr uint32_t kMaximumPacketCount = 4095;
    static constexpr uint32_t kMissingWords = 128;

    uint64_t blockId;  // 0 = entry free
    // When the request went out (the host's clock), or when the newest packet of its range
    // arrived after that: it is asked again a packet time-out after.
    uint32_t time;
    // When the range was first asked for: a packet that arrived before is no answer to it.
    uint32_t sentAt;
    // Made for a gap across blocks or a leap's run, which forged packets can make at will: it
    // and its repeats may not take the budget's reserve for the camera's own losses.
    bool acrossBlocks;
    // Packets of its range arrived since it was made: the camera's answer, so that what it
    // still lacks is the camera's own loss.
    bool answered;
    // Asked for as often as allowed: not asked again, but its packets, should they still
    // come, are answers, until its block is finished or the entry grows old.
    bool exhausted;
    uint8_t retriesLeft;
    uint32_t firstPacket;
    uint32_t packetCount;
    uint32_t wordCount;
    uint32_t missingCount;

    bool Used() const { return blockId != 0; }
    uint32_t LastPacket() const { return firstPacket + packetCount - 1; }
    bool Holds(uint32_t packetId) const { return packetId >= firstPacket && packetId - firstPacket < packetCount; }
};

class GvspResendTable {
public:
    // Room for the requests of several frames of small packets at a few percent loss
    // while the camera's answers come late on a busy host: a request refused for want of
    // an entry is never made, and its frame is lost.
    static constexpr int kEntries = 256;
    static constexpr int kNone = -1;

    void Clear();
    int FindFree() const;
    // Refused, leaving the entry free, when last < first or the range is too long.
    // `firstAskedAt`: when the range was first asked for, if before `now`.
    bool Fill(int index, uint64_t blockId, uint32_t first, uint32_t last, uint8_t retries, uint32_t now,
              bool acrossBlocks = false, std::optional<uint32_t> firstAskedAt = std::nullopt);
    void Free(int index);
    void FreeBlock(uint64_t blockId);
    // Frees every used entry whose block the predicate picks.
    template <typename Predicate>
    void FreeBlocksWhere(Predicate picks) {
        for (int i = 0; i < end_; ++i)
            if (entries_[i].Used() && picks(entries_[i].blockId))
                Free(i);
    }
    // The first entry to ask for again: requested more than `packetTimeout` ms before now and
    // not exhausted. Exhausted entries untouched for `keepMs` are freed on the way.
    int FindExpired(uint32_t now, int32_t packetTimeout, int32_t keepMs);
    void Exhaust(int index) { entries_[index].exhausted = true; }
    // A range asked for before whose repeat was not made: its packets, should the earlier
    // request's answers still come, are answers all the same. False when no entry is free.
    bool KeepAskedFor(uint64_t blockId, uint32_t first, uint32_t last, uint32_t sentAt, bool acrossBlocks);
    bool Covers(uint64_t blockId, uint32_t first, uint32_t last) const;
    // Whether a packet that arrived at `arrival` answers a request: a used entry of its block
    // asked for it before it arrived.
    bool AskedFor(uint64_t blockId, uint32_t packetId, uint32_t arrival) const;
    // Lowest and highest packet still missing; last < first when none is.
    void MissingRange(int index, uint32_t* first, uint32_t* last) const;
    // The runs of packets still missing, in order, as first and last packet ids: at most
    // `capacity`, the last one stretched over whatever lies beyond. The count written.
    int MissingRuns(int index, uint32_t (*runs)[2], int capacity) const;
    // A packet arrived: its entries are refreshed and forget it; complete entries go.
    void OnPacket(uint64_t blockId, uint32_t packetId, uint32_t now);

    const GvspResendEntry& Entry(int index) const { return entries_[index]; }
    bool Empty() const { return used_ == 0; }
    int FreeEntries() const { return kEntries - used_; }

private:
    // The entries apart from their bitmaps, so that the searches made for every packet
    // read a few cache lines, not a bitmap's worth per entry.
    GvspResendEntry entries_[kEntries] = {};
    // Bit i of entry e's row: packet firstPacket + i still missing.
    uint32_t missing_[kEntries][GvspResendEntry::kMissingWords] = {};
    int used_ = 0;
    // One past the highest entry used since the table was last empty: the packet path's
    // searches stop there, as free entries are taken lowest first.
    int end_ = 0;
};
