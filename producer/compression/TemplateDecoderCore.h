// A decoder core with every coding parameter fixed at compile time: states, table pointers
// and group sizes live in fixed-size local arrays, the group loops unroll completely, and
// a line whose words cannot run out is decoded without per-word checks.
#pragma once

#include "compression/CodingTable.h"
#include "compression/DecodeSteps.h"

#include <array>

namespace Compression {

template <typename Sample, unsigned SymbolBits, unsigned RangeBits, unsigned Columns, unsigned Rows,
          unsigned Multipliers>
class CTemplateDecoderCore final : public IDecoderCore {
    static_assert(SymbolBits <= 8 * sizeof(Sample) && SymbolBits <= RangeBits && RangeBits <= 15);
    static constexpr unsigned kStatesPerRow = Columns * Multipliers;
    static constexpr unsigned kStates = Rows * kStatesPerRow;
    static constexpr uint32_t kRangeSize = uint32_t{1} << RangeBits;
    static constexpr uint32_t kSampleMask = (uint32_t{1} << SymbolBits) - 1;

public:
    explicit CTemplateDecoderCore(const CodingParameters& parameters) {
        slotSteps = FuseSlotSteps(PrepareTables<Sample>(parameters, Columns * Rows));
    }

    void Decode(const DecodedImage& decoded, const EncodedImage& encoded) const override {
        CheckDecodeArguments(decoded, encoded, sizeof(Sample), Rows, Columns * Rows, slotSteps.size());
        CopyLastLines(decoded, encoded, sizeof(Sample), Rows);
        const size_t width = encoded.lineLength;
        const size_t height = encoded.height;
        const auto* codingStates = static_cast<const uint8_t*>(encoded.codingStates);

        Row rows[Rows];
        for (unsigned phase = 0; phase < Rows; ++phase) {
            for (unsigned slot = 0; slot < kStatesPerRow; ++slot) {
                const uint64_t region = RowPhaseRegion(phase, slot, Columns, Rows, width, height);
                const uint64_t table = encoded.mappingTable[region];
                rows[phase].states[slot] = LoadLE32(codingStates + 4 * StateIndex(region, slot, Columns, Multipliers));
                rows[phase].steps[slot] = slotSteps[table].data();
            }
        }

        Stream stream{static_cast<const uint8_t*>(encoded.encoded), encoded.encodedSize / 2};
        auto* output = static_cast<uint8_t*>(decoded.data);
        const size_t lineBytes = width * sizeof(Sample);
        for (size_t line = 0; line + Rows < height; ++line) {
            uint8_t* current = output + (height - 1 - Rows - line) * lineBytes;
            Row& row = rows[Rows == 1 ? 0 : line % Rows];
            // A line takes at most one word per sample.
            if (stream.wordsLeft >= width)
                DecodeLine<false>(row, current, current + Rows * lineBytes, width, stream);
            else
                DecodeLine<true>(row, current, current + Rows * lineBytes, width, stream);
        }

        uint32_t finalStates[kStates];
        for (unsigned phase = 0; phase < Rows; ++phase)
            for (unsigned slot = 0; slot < kStatesPerRow; ++slot)
                finalStates[phase * kStatesPerRow + slot] = rows[phase].states[slot];
        CheckEndState(stream.wordsLeft, finalStates, kStates, kRangeSize);
    }

private:
    struct Row {
        std::array<uint32_t, kStatesPerRow> states;
        std::array<const SlotStep*, kStatesPerRow> steps;
    };

    struct Stream {
        const uint8_t* words;
        size_t wordsLeft;
    };

    template <bool Checked>
    static void DecodeLine(Row& row, uint8_t* current, const uint8_t* below, size_t width, Stream& stream) {
        size_t x = width;
        const unsigned head = static_cast<unsigned>(width % kStatesPerRow);
        if (head != 0) {
            x -= head;
            DecodeGroup<Checked>(row.states.data(), row.steps.data(), kStatesPerRow - head, current, below, x, stream);
        }
        if (x != 0)
            DecodeFullGroups<Checked>(row, current, below, x, stream);
    }

    // The full groups left of `end`. The states and table pointers are copied into
    // locals that nothing else can reach, so the unrolled loops keep them in registers
    // instead of reloading them after every output byte.
    template <bool Checked>
    static void DecodeFullGroups(Row& row, uint8_t* current, const uint8_t* below, size_t end, Stream& stream) {
        std::array<uint32_t, kStatesPerRow> states = row.states;
        const std::array<const SlotStep*, kStatesPerRow> steps = row.steps;
        Stream local = stream;
        for (size_t x = end; x != 0;) {
            x -= kStatesPerRow;
            DecodeGroup<Checked>(states.data(), steps.data(), 0, current, below, x, local);
        }
        row.states = states;
        stream = local;
    }

    // The samples x0 .. x0 + K - 1 - first, right to left: first their symbols, then the
    // renormalisation of their states in the same order.
    template <bool Checked>
    static inline __attribute__((always_inline)) void DecodeGroup(uint32_t* states, const SlotStep* const* steps,
                                                                  unsigned first, uint8_t* current,
                                                                  const uint8_t* below, size_t x0, Stream& stream) {
#pragma GCC unroll 32
        for (unsigned slot = first; slot < kStatesPerRow; ++slot) {
            const size_t x = x0 + kStatesPerRow - 1 - slot;
            const uint32_t state = states[slot];
            const SlotStep& step = steps[slot][state & (kRangeSize - 1)];
            states[slot] = uint32_t{step.frequency} * (state >> RangeBits) + step.bias;
            StoreSample<Sample>(current, x,
                                static_cast<Sample>((LoadSample<Sample>(below, x) - step.symbol) & kSampleMask));
        }
#pragma GCC unroll 32
        for (unsigned slot = first; slot < kStatesPerRow; ++slot) {
            uint32_t& state = states[slot];
            if constexpr (Checked) {
                if (state < kRangeSize) {
                    if (stream.wordsLeft == 0)
                        ThrowOutOfEncodedData();
                    --stream.wordsLeft;
                    state = (state << 16) | LoadLE16(stream.words + 2 * stream.wordsLeft);
                }
            } else {
                // Without a branch: whether a state takes a word is as good as random.
                const uint32_t refill = state < kRangeSize;
                const uint32_t word = LoadLE16(stream.words + 2 * (stream.wordsLeft - 1));
                state = (state << (refill << 4)) | (word & (0u - refill));
                stream.wordsLeft -= refill;
            }
        }
    }

    // The prepared slot and symbol tables, fused: one load per sample.
    std::vector<std::vector<SlotStep>> slotSteps;
};

}  // namespace Compression
