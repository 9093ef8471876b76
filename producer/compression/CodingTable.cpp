/*
 * Turns the raw frequency tables into decoding lookups. PrepareTables checks that each table sums
 * to 2^rangeBits. It then lays the symbols out in ascending order along the range, recording each
 * symbol's start and frequency and filling a slot array that maps every slot to its symbol.
 * FuseSlotSteps merges both results into one SlotStep per slot, so a decode step needs a single
 * lookup. Both functions are explicitly instantiated for 8-bit and 16-bit samples.
 */
#include "compression/CodingTable.h"

#include "compression/CompressionExceptions.h"

namespace Compression {

template <typename Sample>
PreparedTables<Sample> PrepareTables(const CodingParameters& parameters, uint64_t regions) {
    // There must be at least one table and no more than there are regions in the pattern.
    if (parameters.tableCount == 0 || parameters.tableCount > regions)
        throw InvalidArgumentException("Invalid number of coding tables passed.");
    if (!parameters.tables)
        throw InvalidArgumentException("No coding tables passed.");
    const size_t symbolCount = size_t{1} << parameters.symbolBits;
    const uint64_t rangeSize = uint64_t{1} << parameters.rangeBits;
    PreparedTables<Sample> prepared;
    prepared.slots.reserve(parameters.tableCount);
    prepared.symbols.reserve(parameters.tableCount);
    for (uint64_t t = 0; t < parameters.tableCount; ++t) {
        const uint16_t* frequencies = parameters.tables[t];
        if (!frequencies)
            throw RuntimeException("Invalid coding table found.");
        // Summed wide, before any slot is written, so a table that would overrun its slot
        // table never gets that far.
        uint64_t sum = 0;
        for (size_t symbol = 0; symbol < symbolCount; ++symbol)
            sum += frequencies[symbol];
        // An exact sum guarantees that the fill below covers every slot exactly once and never
        // writes past the slot array.
        if (sum != rangeSize)
            throw RuntimeException("Invalid coding table entries found.");
        std::vector<SymbolInfo> symbols(symbolCount);
        std::vector<Sample> slots(rangeSize);
        size_t start = 0;
        // Example: frequencies {3, 0, 1} with a range of 4 give symbol 0 start 0 and slots 0 to 2,
        // symbol 1 start 3 and no slots, and symbol 2 start 3 and slot 3.
        for (size_t symbol = 0; symbol < symbolCount; ++symbol) {
            const uint16_t frequency = frequencies[symbol];
            symbols[symbol] = SymbolInfo{static_cast<uint16_t>(start), frequency};
            for (size_t slot = start; slot < start + frequency; ++slot)
                slots[slot] = static_cast<Sample>(symbol);
            start += frequency;
        }
        prepared.slots.push_back(std::move(slots));
        prepared.symbols.push_back(std::move(symbols));
    }
    return prepared;
}

template PreparedTables<uint8_t> PrepareTables<uint8_t>(const CodingParameters&, uint64_t);
template PreparedTables<uint16_t> PrepareTables<uint16_t>(const CodingParameters&, uint64_t);

template <typename Sample>
std::vector<std::vector<SlotStep>> FuseSlotSteps(const PreparedTables<Sample>& prepared) {
    std::vector<std::vector<SlotStep>> fused;
    fused.reserve(prepared.slots.size());
    for (size_t t = 0; t < prepared.slots.size(); ++t) {
        const std::vector<Sample>& slots = prepared.slots[t];
        std::vector<SlotStep> steps(slots.size());
        for (size_t slot = 0; slot < slots.size(); ++slot) {
            // Symbols with frequency zero own no slot, so they never appear in the fused table.
            const SymbolInfo info = prepared.symbols[t][slots[slot]];
            // bias is the slot's offset inside its symbol's range; for example, slot 2 of a symbol
            // starting at 0 gets bias 2. reserved is zeroed and pads the record to 8 bytes.
            steps[slot] = SlotStep{info.frequency, static_cast<uint16_t>(slot - info.start), slots[slot], 0};
        }
        fused.push_back(std::move(steps));
    }
    return fused;
}

template std::vector<std::vector<SlotStep>> FuseSlotSteps<uint8_t>(const PreparedTables<uint8_t>&);
template std::vector<std::vector<SlotStep>> FuseSlotSteps<uint16_t>(const PreparedTables<uint16_t>&);

}  // namespace Compression
