// A coding table made ready for decoding: where each symbol's range starts, and for every
// slot of the range which symbol it belongs to.
#pragma once

#include "compression/ANSDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Compression {

struct SymbolInfo {
    uint16_t start;
    uint16_t frequency;
};

template <typename Sample>
struct PreparedTables {
    std::vector<std::vector<Sample>> slots;        // per table: 2^rangeBits symbols
    std::vector<std::vector<SymbolInfo>> symbols;  // per table: 2^symbolBits records
};

// Checks the table count and every table's frequencies and builds the prepared tables.
// `regions` is columns x rows, the most tables a region pattern can use.
template <typename Sample>
PreparedTables<Sample> PrepareTables(const CodingParameters& parameters, uint64_t regions);

// A slot's decode step in one word: the symbol's frequency in the low half and
// slot - start in the high half, so the state update needs one load, not two.
std::vector<std::vector<uint32_t>> FuseSlotSteps(const std::vector<std::vector<SymbolInfo>>& symbols,
                                                 size_t rangeSize);

}  // namespace Compression
