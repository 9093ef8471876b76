// The decoder core for any valid parameter set: the same coding as the specialised cores,
// with the pattern sizes and remainders worked out at run time and the per-call arrays
// allocated per decode.
#pragma once

#include "compression/CodingTable.h"
#include "compression/DecodeSteps.h"

namespace Compression {

template <typename Sample>
class CFallbackDecoderCore final : public IDecoderCore {
public:
    explicit CFallbackDecoderCore(const CodingParameters& parameters);
    void Decode(const DecodedImage& decoded, const EncodedImage& encoded) const override;

private:
    uint64_t symbolBits;
    uint64_t rangeBits;
    uint64_t columns;
    uint64_t rows;
    uint64_t multipliers;
    uint64_t regions;        // columns x rows
    uint64_t statesPerRow;   // columns x multipliers
    uint32_t rangeSize;
    uint32_t sampleMask;
    std::vector<std::vector<Sample>> slotTables;
    std::vector<std::vector<SymbolInfo>> symbolTables;
};

extern template class CFallbackDecoderCore<uint8_t>;
extern template class CFallbackDecoderCore<uint16_t>;

}  // namespace Compression
