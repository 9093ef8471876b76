// The generic camera's frame pattern: every payload byte is a function of the block id
// and the byte's offset, so a receiver can check a frame byte for byte and tell a packet
// stored at the wrong offset or taken from another block. Header only, so that receivers
// (tests, the producer's grab tool) can use it without linking the simulator.
//
// The payload is a sequence of 32-bit little-endian words; word n of block b is
// PatternWord(b, n), and a last partial word keeps its low bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace camsim::pattern {

inline std::uint32_t PatternWord(std::uint64_t blockId, std::uint64_t wordIndex) {
    std::uint64_t x = blockId * 0x9E3779B97F4A7C15ull + (wordIndex + 1) * 0xD6E8FEB86659FD93ull;
    x ^= x >> 32;
    x *= 0xD6E8FEB86659FD93ull;
    x ^= x >> 32;
    return static_cast<std::uint32_t>(x);
}

inline std::uint8_t PatternByte(std::uint64_t blockId, std::uint64_t offset) {
    return static_cast<std::uint8_t>(PatternWord(blockId, offset / 4) >> (8 * (offset % 4)));
}

inline void FillPattern(std::uint64_t blockId, std::uint8_t* data, std::size_t size) {
    std::size_t offset = 0;
    for (std::uint64_t word = 0; offset + 4 <= size; ++word, offset += 4) {
        const std::uint32_t value = PatternWord(blockId, word);
        data[offset] = static_cast<std::uint8_t>(value);
        data[offset + 1] = static_cast<std::uint8_t>(value >> 8);
        data[offset + 2] = static_cast<std::uint8_t>(value >> 16);
        data[offset + 3] = static_cast<std::uint8_t>(value >> 24);
    }
    for (; offset < size; ++offset) data[offset] = PatternByte(blockId, offset);
}

// The offset of the first byte that differs from the pattern of `blockId`, or `size` when
// every byte matches.
inline std::size_t FirstPatternMismatch(std::uint64_t blockId, const std::uint8_t* data, std::size_t size) {
    for (std::size_t offset = 0; offset < size; ++offset) {
        if (data[offset] != PatternByte(blockId, offset)) return offset;
    }
    return size;
}

}  // namespace camsim::pattern
