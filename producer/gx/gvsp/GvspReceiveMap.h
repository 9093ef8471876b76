// Which packet ids of a buffer's current block have arrived: one bit per id 0..n.
#pragma once

#include "gx/GxStatus.h"

#include <cstdint>
#include <memory>

struct GvspReceiveMap {
    enum class SetResult { NewlySet, AlreadySet, OutOfRange };

    uint32_t highestId = 0;
    uint32_t wordCount = 0;
    std::unique_ptr<uint32_t[]> words;

    // GX_E_INSUFFICIENT_RESOURCES when the words cannot be allocated.
    GxStatus Create(uint32_t highestPacketId);
    bool Valid() const { return words != nullptr; }
    void Clear();
    SetResult Set(uint32_t packetId);
    bool Has(uint32_t packetId) const {
        return packetId <= highestId && (words[packetId / 32] & (1u << (packetId % 32))) != 0;
    }
    // Marks an id as missing again; ids beyond the map are ignored.
    void Unset(uint32_t packetId);
};
