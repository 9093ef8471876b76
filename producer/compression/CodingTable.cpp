#include "compression/CodingTable.h"

#include "compression/CompressionExceptions.h"

namespace Compression {

template <typename Sample>
PreparedTables<Sample> PrepareTables(const CodingParameters& parameters, uint64_t regions) {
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
        if (sum != rangeSize)
            throw RuntimeException("Invalid coding table entries found.");
        std::vector<SymbolInfo> symbols(symbolCount);
        std::vector<Sample> slots(rangeSize);
        size_t start = 0;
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

std::vector<std::vector<uint32_t>> FuseSlotSteps(const std::vector<std::vector<SymbolInfo>>& symbols,
                                                 size_t rangeSize) {
    std::vector<std::vector<uint32_t>> fused;
    fused.reserve(symbols.size());
    for (const std::vector<SymbolInfo>& table : symbols) {
        std::vector<uint32_t> steps(rangeSize);
        for (const SymbolInfo& info : table)
            for (uint32_t slot = info.start; slot < uint32_t{info.start} + info.frequency; ++slot)
                steps[slot] = info.frequency | ((slot - info.start) << 16);
        fused.push_back(std::move(steps));
    }
    return fused;
}

}  // namespace Compression
