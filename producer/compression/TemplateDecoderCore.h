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
        PreparedTables<Sample> prepared = PrepareTables<Sample>(parameters, Columns * Rows);
        slotTables = std::move(prepared.slots);
        symbolTables = std::move(prepared.symbols);
        slotSteps = FuseSlotSteps(symbolTables, kRangeSize);
    }

    void Decode(const DecodedImage& decoded, const EncodedImage& encoded) const override {
        CheckDecodeArguments(decoded, encoded, sizeof(Sample), Rows, Columns * Rows, slotTables.size());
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
                rows[phase].symbols[slot] = slotTables[table].data();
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
        std::array<const uint32_t*, kStatesPerRow> steps;
        std::array<const Sample*, kStatesPerRow> symbols;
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
            DecodeGroup<Checked, false>(row, kStatesPerRow - head, current, below, x, stream);
        }
        while (x != 0) {
            x -= kStatesPerRow;
            DecodeGroup<Checked, true>(row, 0, current, below, x, stream);
        }
    }

    // The samples x0 .. x0 + K - 1 - first, right to left: first their symbols, then the
    // renormalisation of their states in the same order.
    template <bool Checked, bool Full>
    static inline __attribute__((always_inline)) void DecodeGroup(Row& row, unsigned firstSlot, uint8_t* current,
                                                                  const uint8_t* below, size_t x0, Stream& stream) {
        const unsigned first = Full ? 0 : firstSlot;
#pragma GCC unroll 32
        for (unsigned slot = first; slot < kStatesPerRow; ++slot) {
            const size_t x = x0 + kStatesPerRow - 1 - slot;
            const uint32_t state = row.states[slot];
            const uint32_t position = state & (kRangeSize - 1);
            const uint32_t step = row.steps[slot][position];
            const Sample symbol = row.symbols[slot][position];
            row.states[slot] = (step & 0xFFFF) * (state >> RangeBits) + (step >> 16);
            StoreSample<Sample>(current, x,
                                static_cast<Sample>((LoadSample<Sample>(below, x) - symbol) & kSampleMask));
        }
#pragma GCC unroll 32
        for (unsigned slot = first; slot < kStatesPerRow; ++slot) {
            uint32_t& state = row.states[slot];
            if constexpr (Checked) {
                if (state < kRangeSize) {
                    if (stream.wordsLeft == 0)
                        ThrowOutOfEncodedData();
                    --stream.wordsLeft;
                    state = (state << 16) | LoadLE16(stream.words + 2 * stream.wordsLeft);
                }
            } else {
                const uint32_t word = LoadLE16(stream.words + 2 * (stream.wordsLeft - 1));
                const bool refill = state < kRangeSize;
                state = refill ? (state << 16) | word : state;
                stream.wordsLeft -= refill;
            }
        }
    }

    std::vector<std::vector<Sample>> slotTables;
    std::vector<std::vector<SymbolInfo>> symbolTables;
    std::vector<std::vector<uint32_t>> slotSteps;
};

}  // namespace Compression
