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

// Everything one decode step needs of a slot, in one 8-byte record: the symbol whose
// range holds the slot, its frequency and the slot's distance from the range start.
struct SlotStep {
    uint16_t frequency;
    uint16_t bias;
    uint16_t symbol;
    uint16_t reserved;
};

template <typename Sample>
std::vector<std::vector<SlotStep>> FuseSlotSteps(const PreparedTables<Sample>& prepared);

}  // namespace Compression
