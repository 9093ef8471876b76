// Decoding speed of compressed camera images, per decoder core, in bytes of decoded
// output per second (goal: at least 500 MB/s on one core). Run by hand:
//   build/benchmarks/decompression_benchmark
#include "CompressionEncoder.h"

#include "compression/ANSDecoder.h"
#include "compression/Decompressor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace CompressionEncoder;
using Compression::CANSDecoder;

// Pixel format codes handed to SyntheticImage and the decoder's expected output layout; the Mono10
// and Mono12 codes are only used with the two-plane 640 x 960 frames.
constexpr uint32_t kMono8 = 0x01080001, kMono10 = 0x01100003, kMono12 = 0x01100005;

// One encoded image laid out as the decoder reads it.
struct Prepared {
    Image image;
    std::vector<uint8_t> descriptor;
    std::vector<uint8_t> payload;
    // Owns the frequency tables that tables and parameters point into, so a Prepared must not be
    // copied: a copy's pointers would still refer to the original's vectors.
    std::vector<std::vector<uint16_t>> frequencies;
    std::vector<const uint16_t*> tables;
    Compression::CodingParameters parameters;
    // Byte streams rebuilt from the chunk's words and states, low byte first, with encoded
    // pointing into them.
    std::vector<uint8_t> words, states, lastLines;
    std::vector<uint64_t> mapping;
    // Holds raw pointers into mapping, words, states and lastLines, so those members must stay
    // untouched after the constructor.
    Compression::EncodedImage encoded;

    Prepared(const CoderShape& shape, uint32_t pixelFormat, uint32_t width, uint32_t height) {
        image = SyntheticImage(pixelFormat, width, height, shape.symbolBits, 3);
        // One region per column and row: a 2 x 2 shape gives 4 regions and map {0, 1, 2, 3}, each
        // region using its own table.
        const size_t regions = size_t{shape.columns} * shape.rows;
        std::vector<uint8_t> map;
        for (size_t r = 0; r < regions; ++r)
            map.push_back(static_cast<uint8_t>(r));
        Descriptor d;
        d.shape = shape;
        d.tables = TablesForImage(shape, map, regions, image);
        descriptor = d.Serialize();
        const CompressedChunk chunk = EncodeImage(d, map, image);
        // The framed payload only feeds the ratio counter and DecompressPayload; Decode reads the
        // chunk's fields directly.
        payload = BuildChunkPayload({Chunk{CompressedChunkId, chunk.Serialize()}}, false);
        for (const TableExponents& t : d.tables) {
            std::vector<uint16_t> f;
            // Each exponent e becomes the frequency 1 << e, so an exponent of 3 becomes 8.
            for (uint8_t e : t)
                f.push_back(static_cast<uint16_t>(1u << e));
            frequencies.push_back(std::move(f));
        }
        for (const auto& f : frequencies)
            tables.push_back(f.data());
        parameters = {shape.symbolBits, shape.rangeBits, shape.columns, shape.rows, shape.multipliers, tables.size(),
                      tables.data()};
        // Each 16-bit word becomes two bytes, low first: 0x1234 is pushed as 0x34, then 0x12.
        for (uint16_t w : chunk.words) {
            words.push_back(static_cast<uint8_t>(w));
            words.push_back(static_cast<uint8_t>(w >> 8));
        }
        // Each 32-bit state becomes four bytes, lowest first.
        for (uint32_t s : chunk.states)
            for (int shift = 0; shift < 32; shift += 8)
                states.push_back(static_cast<uint8_t>(s >> shift));
        lastLines = chunk.lastLines;
        mapping.assign(map.begin(), map.end());
        // The word stream length is given in bytes, two per word, matching the words vector built
        // above.
        encoded = {image.LineLength(), image.height, mapping.data(), chunk.words.size() * 2,
                   words.data(),       states.data(), lastLines.data()};
    }
};

void Decode(benchmark::State& state, CoderShape shape, uint32_t pixelFormat, uint32_t width, uint32_t height,
            bool generic) {
    // Encoding happens here, outside the timed loop, so only decoding is measured.
    const Prepared p(shape, pixelFormat, width, height);
    // GenericCore forces the generic core; otherwise the constructor chooses, and the label set
    // below records which core actually ran.
    const std::unique_ptr<CANSDecoder> decoder =
        generic ? std::make_unique<CANSDecoder>(p.parameters, CANSDecoder::GenericCore{})
                : std::make_unique<CANSDecoder>(p.parameters);
    std::vector<uint8_t> out(p.image.bytes.size());
    for (auto _ : state) {
        decoder->Decode(Compression::DecodedImage{out.size(), out.data()}, p.encoded);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Only the last iteration's output is checked, after timing ends.
    if (out != p.image.bytes)
        state.SkipWithError("decoded image differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
    // Decoded size over payload size, so chunk framing counts against the ratio.
    state.counters["ratio"] = static_cast<double>(out.size()) / static_cast<double>(p.payload.size());
    state.SetLabel(decoder->IsSpecialised() ? "specialised" : "generic");
}

// The whole payload path: chunk parse, checks, decode and the rewritten trailers.
void DecompressPayload(benchmark::State& state, CoderShape shape, uint32_t pixelFormat, uint32_t width,
                       uint32_t height) {
    const Prepared p(shape, pixelFormat, width, height);
    const Compression::CDecompressor decompressor(p.descriptor.data(), p.descriptor.size());
    std::vector<uint8_t> out(p.image.bytes.size() + 64);
    for (auto _ : state) {
        // Reset every iteration because Decompress gets size by address; its result is not checked
        // here.
        size_t size = out.size();
        decompressor.Decompress(out.data(), &size, p.payload.data(), p.payload.size());
        benchmark::DoNotOptimize(out.data());
    }
    // Counted as the image size rather than out.size(), so the 64 spare bytes do not raise the
    // rate.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.image.bytes.size()));
}

// A Mono8 VGA image, and the camera's 16-bit frame of two 640 x 480 planes stacked.
#define MONO8(name, shape, generic) BENCHMARK_CAPTURE(Decode, name, shape, kMono8, 640, 480, generic)
// A height of 960 holds the two 480-line planes stacked.
#define PLANES(name, shape, format, generic) BENCHMARK_CAPTURE(Decode, name, shape, format, 640, 960, generic)

MONO8(Mono8_6x1x4, (CoderShape{8, 10, 6, 1, 4}), false);
MONO8(Mono8_6x1x4_generic, (CoderShape{8, 10, 6, 1, 4}), true);
MONO8(Mono8_2x2x4, (CoderShape{8, 10, 2, 2, 4}), false);
MONO8(Mono8_2x2x4_generic, (CoderShape{8, 10, 2, 2, 4}), true);
MONO8(Mono8_2x1x4, (CoderShape{8, 10, 2, 1, 4}), false);
MONO8(Mono8_2x1x4_generic, (CoderShape{8, 10, 2, 1, 4}), true);
MONO8(Mono8_4x1x4, (CoderShape{8, 10, 4, 1, 4}), false);
MONO8(Mono8_4x1x4_generic, (CoderShape{8, 10, 4, 1, 4}), true);
// generic is false, so the label shows whether this shape got a specialised core.
MONO8(Mono8_3x1x4_generic_only, (CoderShape{8, 10, 3, 1, 4}), false);
PLANES(TwoPlanes10_2x2x4, (CoderShape{10, 12, 2, 2, 4}), kMono10, false);
PLANES(TwoPlanes10_2x2x4_generic, (CoderShape{10, 12, 2, 2, 4}), kMono10, true);
PLANES(TwoPlanes10_2x1x4, (CoderShape{10, 12, 2, 1, 4}), kMono10, false);
PLANES(TwoPlanes10_2x1x4_generic, (CoderShape{10, 12, 2, 1, 4}), kMono10, true);
PLANES(TwoPlanes12_2x2x4, (CoderShape{12, 14, 2, 2, 4}), kMono12, false);
PLANES(TwoPlanes12_2x2x4_generic, (CoderShape{12, 14, 2, 2, 4}), kMono12, true);
PLANES(TwoPlanes12_2x1x4, (CoderShape{12, 14, 2, 1, 4}), kMono12, false);
PLANES(TwoPlanes12_2x1x4_generic, (CoderShape{12, 14, 2, 1, 4}), kMono12, true);
// The full path is measured for one shape per frame kind only.
BENCHMARK_CAPTURE(DecompressPayload, Mono8_2x2x4, (CoderShape{8, 10, 2, 2, 4}), kMono8, 640, 480);
BENCHMARK_CAPTURE(DecompressPayload, TwoPlanes12_2x2x4, (CoderShape{12, 14, 2, 2, 4}), kMono12, 640, 960);

}  // namespace

BENCHMARK_MAIN();
