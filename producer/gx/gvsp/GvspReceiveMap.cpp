/*
 * Keeps one bit per packet id 0..highestId, packed 32 ids to a word, to record which ids have
 * arrived. Create allocates the zeroed words and must succeed before Set, Unset, Has or Clear,
 * which index the words directly; Clear zeroes every bit but keeps the array.
 */
#include "gx/gvsp/GvspReceiveMap.h"

#include "gx/gvsp/GvspTrace.h"

#include <algorithm>
#include <new>

GxStatus GvspReceiveMap::Create(uint32_t highestPacketId) {
    // Enough words for highestId + 1 ids: 31 gives 63 / 32 = 1 word, 32 gives 2; the 64-bit sum
    // keeps an id near UINT32_MAX from wrapping.
    const uint32_t count = static_cast<uint32_t>((uint64_t{highestPacketId} + 32) / 32);
    // The trailing () zeroes the words, so a fresh map has no id set.
    words.reset(new (std::nothrow) uint32_t[count]());
    if (!words) {
        GVSP_TRACE(GvspImp::kTraceErrors, 2, "GvspReceiveMapCreate", "Failed to allocate receive map for %u packets",
                   highestPacketId);
        return GX_E_INSUFFICIENT_RESOURCES;
    }
    highestId = highestPacketId;
    wordCount = count;
    return GX_S_OK;
}

void GvspReceiveMap::Clear() {
    std::fill(words.get(), words.get() + wordCount, 0u);
}

GvspReceiveMap::SetResult GvspReceiveMap::Set(uint32_t packetId) {
    if (packetId > highestId)
        return SetResult::OutOfRange;
    // Id 37 lands in word 1, bit 5.
    uint32_t& word = words[packetId / 32];
    const uint32_t bit = 1u << (packetId % 32);
    if (word & bit)
        return SetResult::AlreadySet;
    word |= bit;
    return SetResult::NewlySet;
}

void GvspReceiveMap::Unset(uint32_t packetId) {
    if (packetId <= highestId)
        words[packetId / 32] &= ~(1u << (packetId % 32));
}
