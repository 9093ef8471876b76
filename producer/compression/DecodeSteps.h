// The steps every decoder core shares: argument checks, the raw last lines, where the
// coder states of a row phase come from, and the checks once the last word is read.
#pragma once

#include "compression/ANSDecoder.h"
#include "compression/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Compression {

// Checks every argument and the mapping table before anything is written.
void CheckDecodeArguments(const DecodedImage& decoded, const EncodedImage& encoded, size_t sampleSize, uint64_t rows,
                          uint64_t regions, uint64_t tableCount);

// The last `rows` lines travel raw; decoding predicts upwards from them.
void CopyLastLines(const DecodedImage& decoded, const EncodedImage& encoded, size_t sampleSize, uint64_t rows);

// The region whose coder state slot q of row phase i (lines counted upwards from the
// first decoded one) uses. Slot q serves sample x with q = K - 1 - (x mod K).
inline uint64_t RowPhaseRegion(uint64_t phase, uint64_t slot, uint64_t columns, uint64_t rows, uint64_t width,
                               uint64_t height) {
    const uint64_t o = (phase + height % rows) % rows;
    const uint64_t j = slot % columns;
    return columns * (rows - o) - 1 - ((width % columns + j) % columns);
}

// The coder state index of slot q of a region row: the region's states are stored in
// reverse order of their column groups.
inline uint64_t StateIndex(uint64_t region, uint64_t slot, uint64_t columns, uint64_t multipliers) {
    return multipliers * region + multipliers - 1 - slot / columns;
}

[[noreturn]] void ThrowOutOfEncodedData();

// After line 0 every word must be used and every state back where encoding began.
void CheckEndState(size_t wordsLeft, const uint32_t* states, size_t stateCount, uint32_t rangeSize);

template <typename Sample>
inline Sample LoadSample(const uint8_t* base, size_t index) {
    Sample value;
    std::memcpy(&value, base + index * sizeof(Sample), sizeof(Sample));
    return value;
}

template <typename Sample>
inline void StoreSample(uint8_t* base, size_t index, Sample value) {
    std::memcpy(base + index * sizeof(Sample), &value, sizeof(Sample));
}

}  // namespace Compression
