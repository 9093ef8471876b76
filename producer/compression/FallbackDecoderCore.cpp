/*
 * Builds a range decoder from a parameter set, checking each count and product for overflow before
 * preparing the per-region slot and symbol tables. Decode rebuilds the image bottom up: each line
 * above the last `rows` lines is the line `rows` further down minus its decoded symbols, masked to
 * the symbol width. Lines take turns among `rows` sets of states. Within a line, samples run right
 * to left in groups of statesPerRow, each slot with its own state and table, and 16-bit words are
 * consumed from the end of the encoded buffer backwards.
 */
#include "compression/FallbackDecoderCore.h"

#include "compression/CompressionExceptions.h"

namespace Compression {

template <typename Sample>
CFallbackDecoderCore<Sample>::CFallbackDecoderCore(const CodingParameters& parameters)
    : symbolBits(parameters.symbolBits),
      rangeBits(parameters.rangeBits),
      columns(parameters.columns),
      rows(parameters.rows),
      multipliers(parameters.multipliers) {
    // These are the limits. With 8-bit samples, for example, at most 8 symbol bits are allowed,
    // and range bits may run from the symbol bits up to 15, so rangeSize is at most 32768.
    if (symbolBits > 8 * sizeof(Sample))
        throw InvalidArgumentException("Invalid number of symbol bits passed.");
    if (rangeBits < symbolBits || rangeBits > 15)
        throw InvalidArgumentException("Invalid number of range bits passed.");
    if (columns == 0)
        throw InvalidArgumentException("Invalid number of columns passed.");
    if (rows == 0)
        throw InvalidArgumentException("Invalid number of rows passed.");
    if (multipliers == 0)
        throw InvalidArgumentException("Invalid number of multipliers passed.");
    // Every state is 4 bytes of each compressed image, so a pattern whose state bytes do
    // not fit 64 bits could never be decoded.
    uint64_t states = 0;
    if (__builtin_mul_overflow(columns, rows, &regions) || __builtin_mul_overflow(regions, multipliers, &states) ||
        __builtin_mul_overflow(states, uint64_t{4}, &states))
        throw InvalidArgumentException("Invalid number of multipliers passed.");
    statesPerRow = columns * multipliers;
    rangeSize = uint32_t{1} << rangeBits;
    sampleMask = static_cast<uint32_t>((uint64_t{1} << symbolBits) - 1);
    PreparedTables<Sample> prepared = PrepareTables<Sample>(parameters, regions);
    slotTables = std::move(prepared.slots);
    symbolTables = std::move(prepared.symbols);
}

template <typename Sample>
void CFallbackDecoderCore<Sample>::Decode(const DecodedImage& decoded, const EncodedImage& encoded) const {
    CheckDecodeArguments(decoded, encoded, sizeof(Sample), rows, regions, slotTables.size());
    CopyLastLines(decoded, encoded, sizeof(Sample), rows);
    const size_t width = encoded.lineLength;
    const size_t height = encoded.height;
    const size_t K = statesPerRow;
    const auto* codingStates = static_cast<const uint8_t*>(encoded.codingStates);

    // One state and one table index are kept per phase and slot, loaded once. The states then
    // carry over from line to line within the same phase.
    std::vector<uint32_t> states(rows * K);
    std::vector<uint64_t> tableOf(rows * K);
    for (uint64_t phase = 0; phase < rows; ++phase) {
        for (uint64_t slot = 0; slot < K; ++slot) {
            const uint64_t region = RowPhaseRegion(phase, slot, columns, rows, width, height);
            states[phase * K + slot] = LoadLE32(codingStates + 4 * StateIndex(region, slot, columns, multipliers));
            tableOf[phase * K + slot] = encoded.mappingTable[region];
        }
    }

    const auto* words = static_cast<const uint8_t*>(encoded.encoded);
    // A trailing odd byte is never read.
    size_t wordsLeft = encoded.encodedSize / 2;
    auto* output = static_cast<uint8_t*>(decoded.data);
    const size_t lineBytes = width * sizeof(Sample);
    for (size_t line = 0; line + rows < height; ++line) {
        uint8_t* current = output + (height - 1 - rows - line) * lineBytes;
        const uint8_t* below = current + rows * lineBytes;
        uint32_t* rowStates = &states[(line % rows) * K];
        const uint64_t* rowTables = &tableOf[(line % rows) * K];
        size_t x = width;
        // The rightmost group takes the remainder so the rest split evenly. Width 10 with K 4
        // gives slots 2 and 3 for samples 9 and 8, then full groups for samples 7 to 4 and 3 to 0.
        size_t groupSize = width % K == 0 ? K : width % K;
        while (x != 0) {
            x -= groupSize;
            const size_t firstSlot = K - groupSize;
            for (size_t slot = firstSlot; slot < K; ++slot) {
                const std::vector<Sample>& slots = slotTables[rowTables[slot]];
                const std::vector<SymbolInfo>& symbols = symbolTables[rowTables[slot]];
                const size_t sampleX = x + K - 1 - slot;
                const uint32_t state = rowStates[slot];
                const uint32_t position = state % rangeSize;
                const Sample symbol = slots[position];
                const SymbolInfo info = symbols[symbol];
                rowStates[slot] = info.frequency * (state / rangeSize) + position - info.start;
                StoreSample<Sample>(current, sampleX,
                                    static_cast<Sample>((LoadSample<Sample>(below, sampleX) - symbol) & sampleMask));
            }
            // Refills follow the symbol loop in slot order, and each takes the next word from the
            // tail, so changing either order changes which state receives which word.
            for (size_t slot = firstSlot; slot < K; ++slot) {
                if (rowStates[slot] < rangeSize) {
                    if (wordsLeft == 0)
                        ThrowOutOfEncodedData();
                    --wordsLeft;
                    rowStates[slot] = (rowStates[slot] << 16) | LoadLE16(words + 2 * wordsLeft);
                }
            }
            groupSize = K;
        }
    }
    CheckEndState(wordsLeft, states.data(), states.size(), rangeSize);
}

// These explicit instantiations for the two sample widths match the extern declarations in the
// header.
template class CFallbackDecoderCore<uint8_t>;
template class CFallbackDecoderCore<uint16_t>;

}  // namespace Compression
