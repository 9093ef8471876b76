/*
 * Keeps a fixed table of packet ranges asked for again, each entry paired with a row of missing_
 * marking the packets still lacking. FindFree picks the lowest free slot and Fill claims it.
 * OnPacket clears bits as packets arrive and frees an entry once nothing is missing, while
 * FindExpired picks the next entry to ask for again. used_ counts the entries in use and end_
 * bounds every search, so both change only through Fill, Free and Clear.
 */
#include "gx/gvsp/GvspResendTable.h"

#include "gx/gvsp/GvspClock.h"

#include <algorithm>

// Only blockId is zeroed. The bitmap rows keep stale bits, because Fill rewrites every word it
// will later read.
void GvspResendTable::Clear() {
    for (GvspResendEntry& entry : entries_)
        entry.blockId = 0;
    used_ = 0;
    end_ = 0;
}

int GvspResendTable::FindFree() const {
    for (int i = 0; i < kEntries; ++i)
        if (!entries_[i].Used())
            return i;
    return kNone;
}

bool GvspResendTable::Fill(int index, uint64_t blockId, uint32_t first, uint32_t last, uint8_t retries,
                           uint32_t now, bool acrossBlocks, std::optional<uint32_t> firstAskedAt) {
    // At most kMaximumPacketCount packets: first 0 and last 4094 gives 4095 and passes, while last
    // 4095 is refused. blockId 0 would read as a free entry.
    if (last < first || last - first >= GvspResendEntry::kMaximumPacketCount || blockId == 0)
        return false;
    GvspResendEntry& entry = entries_[index];
    const uint32_t count = last - first + 1;
    entry.blockId = blockId;
    entry.time = now;
    entry.sentAt = firstAskedAt.value_or(now);
    entry.acrossBlocks = acrossBlocks;
    entry.answered = false;
    entry.exhausted = false;
    entry.retriesLeft = retries;
    entry.firstPacket = first;
    entry.packetCount = count;
    // One word past count / 32 full words. Count 4095 gives 128 words, exactly kMissingWords.
    // Count 40 gives 2: word 0 all ones, and word 1 set by the mask below to its low 8 bits.
    entry.wordCount = (count + 32) / 32;
    entry.missingCount = count;
    uint32_t* const missing = missing_[index];
    std::fill(missing, missing + entry.wordCount, 0u);
    for (uint32_t word = 0; word < count / 32; ++word)
        missing[word] = ~0u;
    if (count % 32)
        missing[count / 32] = (1u << (count % 32)) - 1;
    // index must be a free entry, as FindFree gives, because used_ counts up here without
    // checking.
    ++used_;
    end_ = std::max(end_, index + 1);
    return true;
}

void GvspResendTable::Free(int index) {
    if (entries_[index].Used()) {
        entries_[index].blockId = 0;
        // end_ falls back only when the table empties; until then, freed slots below it are still
        // scanned.
        if (--used_ == 0)
            end_ = 0;
    }
}

void GvspResendTable::FreeBlock(uint64_t blockId) {
    if (used_ == 0)
        return;
    for (int i = 0; i < end_; ++i)
        if (entries_[i].blockId == blockId)
            Free(i);
}

bool GvspResendTable::KeepAskedFor(uint64_t blockId, uint32_t first, uint32_t last, uint32_t sentAt, bool acrossBlocks) {
    const int index = FindFree();
    // Made with no retries and exhausted at once, so FindExpired never picks it to ask again.
    // OnPacket and AskedFor still count its packets.
    if (index == kNone || !Fill(index, blockId, first, last, 0, sentAt, acrossBlocks))
        return false;
    Exhaust(index);
    return true;
}

int GvspResendTable::FindExpired(uint32_t now, int32_t packetTimeout, int32_t keepMs) {
    for (int i = 0; i < end_ && used_ != 0; ++i) {
        GvspResendEntry& entry = entries_[i];
        if (!entry.Used() || !GvspImp::Reached(entry.time, packetTimeout, now))
            continue;
        // Returns the first expired entry still to be asked for and leaves later ones to the next
        // call.
        if (!entry.exhausted)
            return i;
        if (GvspImp::Elapsed(entry.time, keepMs, now))
            Free(i);
    }
    return kNone;
}

bool GvspResendTable::Covers(uint64_t blockId, uint32_t first, uint32_t last) const {
    if (used_ == 0)
        return false;
    for (int i = 0; i < end_; ++i)
        if (entries_[i].blockId == blockId && entries_[i].Holds(first) && entries_[i].Holds(last))
            return true;
    return false;
}

bool GvspResendTable::AskedFor(uint64_t blockId, uint32_t packetId, uint32_t arrival) const {
    if (used_ == 0)
        return false;
    for (int i = 0; i < end_; ++i)
        if (entries_[i].blockId == blockId && entries_[i].Holds(packetId) &&
            !GvspImp::TimeBefore(arrival, entries_[i].sentAt))
            return true;
    return false;
}

void GvspResendTable::MissingRange(int index, uint32_t* first, uint32_t* last) const {
    const GvspResendEntry& entry = entries_[index];
    const uint32_t* const missing = missing_[index];
    int lowest = -1;
    int highest = -1;
    for (uint32_t word = 0; word < entry.wordCount; ++word) {
        if (missing[word] == 0)
            continue;
        // ctz gives the lowest set bit and 31 - clz the highest, so word 1 holding 0x30 gives 36
        // and 37. Words are scanned upward, so lowest comes from the first non-zero word and
        // highest from the last.
        const int low = static_cast<int>(word * 32) + __builtin_ctz(missing[word]);
        const int high = static_cast<int>(word * 32) + 31 - __builtin_clz(missing[word]);
        if (lowest < 0)
            lowest = low;
        highest = high;
    }
    if (lowest < 0) {
        *first = 1;
        *last = 0;
        return;
    }
    *first = entry.firstPacket + static_cast<uint32_t>(lowest);
    *last = entry.firstPacket + static_cast<uint32_t>(highest);
}

int GvspResendTable::MissingRuns(int index, uint32_t (*runs)[2], int capacity) const {
    const GvspResendEntry& entry = entries_[index];
    const uint32_t* const missing = missing_[index];
    int count = 0;
    bool inRun = false;
    for (uint32_t offset = 0; offset < entry.packetCount; ++offset) {
        const bool isMissing = (missing[offset / 32] >> (offset % 32)) & 1u;
        if (!isMissing) {
            inRun = false;
            continue;
        }
        const uint32_t packet = entry.firstPacket + offset;
        // Once capacity runs are started, each further missing packet stretches the last run. With
        // firstPacket 10, offsets 0, 1 and 5 missing and capacity 1, the result is the single run
        // 10 to 15.
        if (inRun || count == capacity) {
            runs[count - 1][1] = packet;
        } else {
            runs[count][0] = runs[count][1] = packet;
            ++count;
        }
        inRun = true;
    }
    return count;
}

void GvspResendTable::OnPacket(uint64_t blockId, uint32_t packetId, uint32_t now) {
    if (used_ == 0)
        return;
    // Every entry of the block that holds the packet is updated, not only the first.
    for (int i = 0; i < end_; ++i) {
        GvspResendEntry& entry = entries_[i];
        if (entry.blockId != blockId || !entry.Holds(packetId))
            continue;
        // A packet that arrived before the request went out, read late, is no sign of answers.
        if (GvspImp::TimeBefore(entry.time, now))
            entry.time = now;
        const uint32_t offset = packetId - entry.firstPacket;
        uint32_t& word = missing_[i][offset / 32];
        const uint32_t bit = 1u << (offset % 32);
        // A repeat of a packet already cleared changes neither missingCount nor answered.
        if (word & bit) {
            word &= ~bit;
            --entry.missingCount;
            entry.answered = true;
        }
        if (entry.missingCount == 0)
            Free(i);
    }
}
