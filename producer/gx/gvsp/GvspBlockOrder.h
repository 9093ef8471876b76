// Order of block ids. Standard 16-bit ids wrap: block a is newer than b when the signed
// 16-bit difference a - b is positive, and 0 never occurs (0xFFFF is followed by 1).
// Extended 64-bit ids are ordered by their signed 64-bit difference.
#pragma once

#include <cstdint>

namespace GvspImp {

constexpr uint32_t kLargestStandardPacketId = 0xFFFFFF;
constexpr uint32_t kLargestExtendedPacketId = 0xFFFFFFFF;
constexpr uint64_t kLargestStandardBlockId = 0xFFFF;

inline bool BlockNewer(uint64_t a, uint64_t b, bool extendedIds) {
    if (extendedIds)
        return static_cast<int64_t>(a - b) > 0;
    return static_cast<int16_t>(static_cast<uint16_t>(a - b)) > 0;
}

inline bool BlockOlder(uint64_t a, uint64_t b, bool extendedIds) {
    if (extendedIds)
        return static_cast<int64_t>(a - b) < 0;
    return static_cast<int16_t>(static_cast<uint16_t>(a - b)) < 0;
}

// How many steps of the camera's sequence lead from block `earlier` to block `later`:
// negative when `later` lies before it. Standard ids skip 0 at the wrap.
inline int64_t BlocksAfter(uint64_t later, uint64_t earlier, bool extendedIds) {
    if (extendedIds)
        return static_cast<int64_t>(later - earlier);
    const int16_t steps = static_cast<int16_t>(static_cast<uint16_t>(later - earlier));
    if (steps > 0 && later < earlier)
        return steps - 1;
    if (steps < 0 && later > earlier)
        return steps + 1;
    return steps;
}

inline uint64_t NextBlock(uint64_t block, bool extendedIds) {
    if (extendedIds)
        return block + 1;
    return block >= kLargestStandardBlockId ? 1 : block + 1;
}

// The camera's block before `block`; 0 when there is none (extended block 1). Standard ids
// wrap: block 1 follows 0xFFFF.
inline uint64_t PreviousBlock(uint64_t block, bool extendedIds) {
    if (extendedIds)
        return block - 1;
    return block <= 1 ? kLargestStandardBlockId : block - 1;
}

inline uint32_t LargestPacketId(bool extendedIds) {
    return extendedIds ? kLargestExtendedPacketId : kLargestStandardPacketId;
}

}  // namespace GvspImp
