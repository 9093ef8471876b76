/*
 * Builds encoded test inputs for a compressed-image decoder. A Descriptor holds the coder shape
 * and the frequency tables, stored as power-of-two exponents. TablesForImage counts the symbols of
 * an image per table and turns the counts into exponents with TableForCounts. EncodeImage codes
 * each sample's vertical difference with interleaved rANS-style states and copies the last lines
 * raw. Serialize and BuildChunkPayload then lay the results out as bytes, each chunk followed by
 * its id and length tags. Override fields let a test write inconsistent counts or lengths on
 * purpose.
 */
#include "CompressionEncoder.h"

#include <cryptopp/sha.h>

#include <algorithm>
#include <queue>
#include <stdexcept>

namespace CompressionEncoder {

namespace {

// The put helpers append a 16-bit word low byte first, a 32-bit word low byte first, or a 32-bit
// word high byte first.
void PutLE16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// Appends zero bytes up to the next multiple of 4. Output already aligned is left unchanged.
void PadToFour(std::vector<uint8_t>& out) {
    while (out.size() % 4 != 0)
        out.push_back(0);
}

}  // namespace

// Writes nine little-endian 16-bit header words and the table count, which may be overridden to
// differ from the actual tables. Each table follows with two exponents per byte, high nibble
// first. An odd-sized table pads the last low nibble with 0, so {3,5,1} becomes 0x35 0x10. Any
// trailing bytes come last.
std::vector<uint8_t> Descriptor::Serialize() const {
    std::vector<uint8_t> out;
    for (uint16_t word : {type, version, method, flags, shape.symbolBits, shape.rangeBits, shape.columns, shape.rows,
                          shape.multipliers})
        PutLE16(out, word);
    PutLE16(out, tableCountOverride ? *tableCountOverride : static_cast<uint16_t>(tables.size()));
    for (const TableExponents& table : tables) {
        for (size_t symbol = 0; symbol < table.size(); symbol += 2) {
            const uint8_t odd = symbol + 1 < table.size() ? table[symbol + 1] : 0;
            out.push_back(static_cast<uint8_t>(table[symbol] << 4 | (odd & 0x0F)));
        }
    }
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

// Gives every symbol the same exponent, so the frequencies sum to the range. For symbolBits 8 and
// rangeBits 12 that is 256 entries of 2^4, totalling 4096.
TableExponents UniformTable(const CoderShape& shape) {
    return TableExponents(size_t{1} << shape.symbolBits, static_cast<uint8_t>(shape.rangeBits - shape.symbolBits));
}

TableExponents TableForCounts(const std::vector<uint64_t>& counts, const CoderShape& shape) {
    const size_t symbols = size_t{1} << shape.symbolBits;
    if (counts.size() != symbols || shape.rangeBits < shape.symbolBits)
        throw std::invalid_argument("counts do not fit the coder shape");
    // Every symbol starts at frequency 1; the range left over goes, one doubling at a
    // time, to the symbol that gains most from it. All frequencies are powers of two, so
    // what is left is always a multiple of the smallest, and the sum ends exact.
    TableExponents exponents(symbols, 0);
    uint64_t left = (uint64_t{1} << shape.rangeBits) - symbols;
    using Candidate = std::pair<double, size_t>;  // counts per unit of frequency, symbol
    // The queue pops the largest key first. On equal keys the higher symbol index wins, since
    // pairs compare their second member.
    std::priority_queue<Candidate> queue;
    for (size_t s = 0; s < symbols; ++s)
        queue.push({static_cast<double>(counts[s]), s});
    while (left > 0 && !queue.empty()) {
        const size_t s = queue.top().second;
        queue.pop();
        const uint64_t frequency = uint64_t{1} << exponents[s];
        // Capping at 15 keeps each exponent within the 4-bit nibble that Descriptor::Serialize
        // packs.
        if (frequency > left || exponents[s] == 15)
            continue;  // never fits again: what is left only shrinks
        left -= frequency;
        ++exponents[s];
        // Example with 2 symbols, rangeBits 2 and counts {3,1}: left starts at 2. Symbol 0 doubles
        // (left 1) and is re-queued at 1.5. On its next pop it needs 2 and is dropped. Symbol 1
        // then doubles (left 0), giving exponents {1,1}, or frequencies 2+2=4.
        queue.push({static_cast<double>(counts[s]) / static_cast<double>(frequency * 2), s});
    }
    // Counts of zero everywhere still end exact: the queue holds every symbol until then.
    if (left != 0)
        throw std::logic_error("table does not fill the range");
    return exponents;
}

// Takes the SHA-1 digest of the serialized descriptor and XORs its five 32-bit little-endian words
// into one value.
uint32_t DescriptorHash(const std::vector<uint8_t>& descriptor) {
    uint8_t digest[CryptoPP::SHA1::DIGESTSIZE];
    CryptoPP::SHA1().CalculateDigest(digest, descriptor.data(), descriptor.size());
    uint32_t hash = 0;
    for (size_t i = 0; i < sizeof digest; i += 4)
        hash ^= uint32_t{digest[i]} | uint32_t{digest[i + 1]} << 8 | uint32_t{digest[i + 2]} << 16 |
                uint32_t{digest[i + 3]} << 24;
    return hash;
}

// Formats not listed count as one component.
uint32_t Image::Components() const {
    switch (pixelFormat) {
    case 0x0210003B:
    case 0x02100043:
        return 2;
    case 0x02180014:
    case 0x02180015:
        return 3;
    default:
        return 1;
    }
}

size_t Image::SampleBytes() const {
    // Bits 16 to 23 of the format give bits per pixel. For example, 16 bits with one component
    // gives 2 bytes per sample.
    const uint32_t bitsPerPixel = (pixelFormat >> 16) & 0xFF;
    return bitsPerPixel / 8 / Components();
}

// at() throws on an index past the data. Two-byte samples are read low byte first.
uint32_t Image::Sample(size_t x, size_t y) const {
    const size_t index = (y * LineLength() + x) * SampleBytes();
    if (SampleBytes() == 1)
        return bytes.at(index);
    return uint32_t{bytes.at(index)} | uint32_t{bytes.at(index + 1)} << 8;
}

Image SyntheticImage(uint32_t pixelFormat, uint32_t width, uint32_t height, unsigned symbolBits, uint32_t seed) {
    Image image;
    image.pixelFormat = pixelFormat;
    image.width = width;
    image.height = height;
    // Every synthetic image gets the same fixed offsets, which EncodeImage copies into the chunk.
    image.offsetX = 16;
    image.offsetY = 8;
    const size_t samples = image.LineLength() * height;
    const uint32_t mask = (uint32_t{1} << symbolBits) - 1;
    // The same seed always gives the same image. Each sample is a diagonal ramp (x*3 + y*5) plus
    // the top 4 bits of a linear congruential sequence, masked to symbolBits.
    uint32_t noise = seed * 2654435761u + 1;
    for (size_t i = 0; i < samples; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const size_t x = i % image.LineLength(), y = i / image.LineLength();
        const uint32_t value = (static_cast<uint32_t>(x * 3 + y * 5) + (noise >> 28)) & mask;
        image.bytes.push_back(static_cast<uint8_t>(value));
        if (image.SampleBytes() == 2)
            image.bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    return image;
}

std::vector<uint8_t> CompressedChunk::Serialize() const {
    std::vector<uint8_t> out;
    for (uint16_t word : words)
        PutLE16(out, word);
    for (uint32_t state : states)
        PutLE32(out, state);
    // The encoded length counts only the words and states, before padding. For 3 words and 2
    // states it is 14, and the data is padded to 16.
    const uint32_t encodedLength = static_cast<uint32_t>(out.size());
    PadToFour(out);
    out.insert(out.end(), lastLines.begin(), lastLines.end());
    PadToFour(out);
    // The region-to-table mapping is packed two entries per byte, high nibble first, as the
    // descriptor tables are.
    for (size_t region = 0; region < mapping.size(); region += 2) {
        const uint8_t odd = region + 1 < mapping.size() ? mapping[region + 1] : 0;
        out.push_back(static_cast<uint8_t>(mapping[region] << 4 | (odd & 0x0F)));
    }
    PadToFour(out);
    // The fixed fields follow the three padded blocks in this order: encoded length, format, size,
    // offsets, padding, descriptor hash and status.
    PutLE32(out, encodedLengthOverride ? *encodedLengthOverride : encodedLength);
    PutLE32(out, pixelFormat);
    PutLE32(out, width);
    PutLE32(out, height);
    PutLE32(out, offsetX);
    PutLE32(out, offsetY);
    PutLE16(out, paddingX);
    PutLE16(out, paddingY);
    PutLE32(out, descriptorHash);
    PutLE32(out, status);
    return out;
}

namespace {

// Where a sample's symbol is coded: its region and coder state number.
struct Placement {
    size_t region;
    size_t state;
};

Placement Place(const CoderShape& shape, size_t width, size_t height, size_t x, size_t y) {
    const size_t C = shape.columns, R = shape.rows, M = shape.multipliers, K = C * M;
    // Regions are counted from the bottom line and from the right edge, so the pattern
    // lines up with the last lines and with the end of each line.
    const size_t r = R - 1 - ((2 * height - 1 - y) % R);
    // With W=10 and C=4, x=9 gives (9+4-2)%4=3, so the rightmost pixel always lands in column C-1.
    const size_t c = (x + C - width % C) % C;
    const size_t region = C * r + c;
    // Within each group of K=C*M samples, (x%K)/C chooses one of the region's M states. With C=4
    // and M=2, x=5 uses multiplier 1.
    return {region, M * region + (x % K) / C};
}

struct TableUse {
    std::vector<uint32_t> start;
    std::vector<uint32_t> frequency;
};

// Turns exponents into cumulative starts and frequencies. {1,0,1} gives starts 0,2,3 and
// frequencies 2,1,2.
TableUse Expand(const TableExponents& exponents) {
    TableUse use;
    uint32_t start = 0;
    for (uint8_t e : exponents) {
        use.start.push_back(start);
        use.frequency.push_back(uint32_t{1} << e);
        start += uint32_t{1} << e;
    }
    return use;
}

uint32_t Symbol(const Image& image, const CoderShape& shape, size_t x, size_t y) {
    const uint32_t mask = (uint32_t{1} << shape.symbolBits) - 1;
    // The symbol is the sample R lines below minus this one, taken modulo 2^symbolBits. With 8
    // bits, 10-12 gives 254. Callers keep y+rows below the height, so the lower sample exists.
    return (image.Sample(x, y + shape.rows) - image.Sample(x, y)) & mask;
}

}  // namespace

std::vector<TableExponents> TablesForImage(const CoderShape& shape, const std::vector<uint8_t>& mapping,
                                           size_t tableCount, const Image& image) {
    std::vector<std::vector<uint64_t>> counts(tableCount, std::vector<uint64_t>(size_t{1} << shape.symbolBits));
    const size_t W = image.LineLength(), H = image.height;
    // The last R lines are not counted, because they travel raw in lastLines. A mapping entry at
    // or beyond tableCount throws through at().
    for (size_t y = 0; y + shape.rows < H; ++y)
        for (size_t x = 0; x < W; ++x)
            ++counts.at(mapping.at(Place(shape, W, H, x, y).region)).at(Symbol(image, shape, x, y));
    std::vector<TableExponents> tables;
    for (const std::vector<uint64_t>& c : counts)
        tables.push_back(TableForCounts(c, shape));
    return tables;
}

CompressedChunk EncodeImage(const Descriptor& descriptor, const std::vector<uint8_t>& mapping, const Image& image) {
    const CoderShape& shape = descriptor.shape;
    const size_t C = shape.columns, R = shape.rows, M = shape.multipliers, K = C * M;
    const size_t W = image.LineLength(), H = image.height;
    const uint32_t L = uint32_t{1} << shape.rangeBits;
    // The mapping must name a table for each of the C*R regions, and the image needs at least R
    // lines.
    if (mapping.size() != C * R || H < R || W == 0)
        throw std::invalid_argument("image or mapping does not fit the coder shape");
    std::vector<TableUse> tables;
    for (const TableExponents& t : descriptor.tables)
        tables.push_back(Expand(t));

    CompressedChunk chunk;
    // Every state starts at L and stays in [L, L<<16).
    chunk.states.assign(R * C * M, L);
    // The decoder walks from the bottom right upwards, each line right to left in groups
    // of K aligned to the left edge (the rightmost group may be short), decoding a group
    // and then refilling its states right to left. Encoding runs that walk backwards:
    // from the top left, per group first the words the decoder will read (left to right),
    // then the symbols.
    for (size_t y = 0; y + R < H; ++y) {
        for (size_t x0 = 0; x0 < W; x0 += K) {
            const size_t x1 = std::min(W, x0 + K);
            for (size_t x = x0; x < x1; ++x) {
                const Placement p = Place(shape, W, H, x, y);
                const TableUse& table = tables.at(mapping[p.region]);
                uint32_t& state = chunk.states[p.state];
                // Since state < L<<16, one 16-bit output suffices: after the shift, state lies in
                // [f, L), so the update below brings it back to at least L.
                if (state >= (table.frequency.at(Symbol(image, shape, x, y)) << 16)) {
                    chunk.words.push_back(static_cast<uint16_t>(state));
                    state >>= 16;
                }
            }
            for (size_t x = x0; x < x1; ++x) {
                const Placement p = Place(shape, W, H, x, y);
                const TableUse& table = tables.at(mapping[p.region]);
                const uint32_t symbol = Symbol(image, shape, x, y);
                uint32_t& state = chunk.states[p.state];
                const uint32_t f = table.frequency[symbol];
                // Example with L=4096, f=16, start=32 and state 5000: 312*4096 + 8 + 32 = 1277992.
                state = (state / f) * L + state % f + table.start[symbol];
            }
        }
    }
    const size_t lineBytes = W * image.SampleBytes();
    // The final R lines are copied raw. Every coded symbol is a difference against a line below,
    // so a decoder needs these lines to start from.
    chunk.lastLines.assign(image.bytes.begin() + (H - R) * lineBytes, image.bytes.begin() + H * lineBytes);
    chunk.mapping = mapping;
    chunk.pixelFormat = image.pixelFormat;
    chunk.width = image.width;
    chunk.height = image.height;
    chunk.offsetX = image.offsetX;
    chunk.offsetY = image.offsetY;
    // The hash covers the descriptor as serialized, including any table-count override and
    // trailing bytes.
    chunk.descriptorHash = DescriptorHash(descriptor.Serialize());
    return chunk;
}

// Each chunk's data is followed by its id and its data length as 32-bit tags in the chosen byte
// order, so a 6-byte chunk takes 14 bytes.
std::vector<uint8_t> BuildChunkPayload(const std::vector<Chunk>& chunks, bool bigEndianTags) {
    std::vector<uint8_t> out;
    for (const Chunk& chunk : chunks) {
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        if (bigEndianTags) {
            PutBE32(out, chunk.id);
            PutBE32(out, static_cast<uint32_t>(chunk.data.size()));
        } else {
            PutLE32(out, chunk.id);
            PutLE32(out, static_cast<uint32_t>(chunk.data.size()));
        }
    }
    return out;
}

}  // namespace CompressionEncoder
