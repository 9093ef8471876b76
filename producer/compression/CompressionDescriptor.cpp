/*
 * Validates a compression descriptor block and turns its packed coding tables into per-symbol
 * frequencies, then builds the decoder's parameter view of the result. ParseCompressionDescriptor
 * reads little-endian words and checks, in order, type, version, header length, method, table
 * count and whether the tables fit. MakeCodingParameters fills a caller-owned pointer vector, and
 * the returned CodingParameters point into it and into the parsed contents, so both must outlive
 * the parameters.
 */
#include "compression/CompressionDescriptor.h"

#include "compression/ByteOrder.h"
#include "compression/CompressionExceptions.h"

namespace Compression {

namespace {

// Tables wider than this could never fit a descriptor; the decoder refuses them anyway.
constexpr uint64_t kLargestExpandableSymbolBits = 16;

}  // namespace

DescriptorContents ParseCompressionDescriptor(const uint8_t* descriptor, size_t size) {
    // Four bytes are checked before type and version are read so those loads stay in bounds. The
    // full header length is checked only afterwards, so a short block of the wrong type is
    // reported as incompatible rather than as too short.
    if (size < 4)
        throw RuntimeException("Invalid compression descriptor size passed.");
    if (LoadLE16(descriptor) != DescriptorType)
        throw RuntimeException("Incompatible compression descriptor passed.");
    if (LoadLE16(descriptor + 2) != DescriptorVersion)
        throw RuntimeException("Compression descriptor contains unknown data.");
    if (size < DescriptorHeaderSize)
        throw RuntimeException("Invalid compression descriptor size passed.");
    DescriptorContents contents;
    for (size_t i = 0; i < DescriptorWordCount; ++i)
        contents.words[i] = LoadLE16(descriptor + DescriptorParameterOffset + 2 * i);
    if (contents.words[WordMethod] != DescriptorMethod)
        throw RuntimeException("Incompatible compression descriptor passed.");
    const uint64_t tableCount = contents.words[WordTableCount];
    if (tableCount > MaxCodingTables)
        throw RuntimeException("Incompatible number of coding tables found.");
    const uint64_t symbolBits = contents.words[WordSymbolBits];
    // 2^symbolBits / 2 bytes per table; beyond the expandable widths no descriptor is
    // long enough, which is also what the exact arithmetic would say.
    const bool expandable = symbolBits >= 1 && symbolBits <= kLargestExpandableSymbolBits;
    // Two 4-bit exponents share a byte. For example, 8 symbol bits give 256 symbols and 128 bytes
    // per table; a width of 0 gives 0 bytes.
    const uint64_t tableBytes = expandable ? (uint64_t{1} << symbolBits) / 2 : 0;
    // With more than 16 symbol bits and any table, the block is refused before 2^symbolBits is
    // ever computed, since a word can hold up to 65535 and the shift would overflow. With no
    // tables, such a width passes with only its words parsed.
    if (symbolBits > kLargestExpandableSymbolBits && tableCount > 0)
        throw RuntimeException("Invalid compression descriptor size passed.");
    // Size is at least the header length here, so the subtraction cannot wrap. At most 16 tables
    // of at most 32768 bytes keep the product small. For example, two 8-bit tables need 256 bytes
    // after the header, so size must be at least 276; trailing bytes beyond that are accepted.
    if (size - DescriptorHeaderSize < tableCount * tableBytes)
        throw RuntimeException("Invalid compression descriptor size passed.");
    // A symbol width of 0 or above 16 leaves the tables empty; the decoder judges such a width.
    if (!expandable)
        return contents;
    const size_t symbolCount = size_t{1} << symbolBits;
    contents.tables.reserve(tableCount);
    for (uint64_t t = 0; t < tableCount; ++t) {
        const uint8_t* packed = descriptor + DescriptorHeaderSize + t * tableBytes;
        std::vector<uint16_t> frequencies(symbolCount);
        for (size_t symbol = 0; symbol < symbolCount; ++symbol) {
            const uint8_t byte = packed[symbol / 2];
            // Each frequency is a power of two, and an exponent of at most 15 still fits 16 bits.
            // For example, byte 0x31 gives symbol 0 the frequency 8 and symbol 1 the frequency 2.
            const unsigned exponent = symbol % 2 == 0 ? byte >> 4 : byte & 0x0F;
            frequencies[symbol] = static_cast<uint16_t>(1u << exponent);
        }
        contents.tables.push_back(std::move(frequencies));
    }
    return contents;
}

CodingParameters MakeCodingParameters(const DescriptorContents& contents,
                                      std::vector<const uint16_t*>& tablePointers) {
    // Cleared so that pointers from an earlier call do not mix with these.
    tablePointers.clear();
    for (const std::vector<uint16_t>& table : contents.tables)
        tablePointers.push_back(table.data());
    CodingParameters parameters;
    parameters.symbolBits = contents.words[WordSymbolBits];
    parameters.rangeBits = contents.words[WordRangeBits];
    parameters.columns = contents.words[WordColumns];
    parameters.rows = contents.words[WordRows];
    parameters.multipliers = contents.words[WordMultipliers];
    // The word count is passed on unchanged even when no tables were expanded; in that case the
    // table pointer below is null.
    parameters.tableCount = contents.words[WordTableCount];
    // Tables that were not expanded (a symbol width the decoder refuses first) are absent.
    parameters.tables = tablePointers.size() == contents.tables.size() && !tablePointers.empty()
                            ? tablePointers.data()
                            : nullptr;
    return parameters;
}

}  // namespace Compression
