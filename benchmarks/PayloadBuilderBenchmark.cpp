// Cost of laying out one frame's payload on the grab thread: begin, the three parts'
// places, the part table and, for GenDC, the descriptor in front of the data. No pixels
// are written; this is the builder's own overhead per frame.
#include "host/PayloadBuilder.h"
#include "host/PixelFormats.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace ProducerHost;

void BM_PayloadFrame(benchmark::State& state) {
    const auto format = static_cast<PayloadFormat>(state.range(0));
    PayloadBuilder builder;
    builder.setParts({{ComponentId::Range, PixelFormat::Coord3D_ABC32f, 640, 480, 0, 0, 0},
                      {ComponentId::Intensity, PixelFormat::Mono16, 640, 480, 0, 0, 0},
                      {ComponentId::Confidence, PixelFormat::Confidence16, 640, 480, 0, 0, 0}},
                     format);
    std::vector<uint8_t> buffer(builder.requiredSize());
    BufferPartTable table;
    uint64_t frame = 0;
    for (auto _ : state) {
        builder.begin(buffer.size(), buffer.data());
        while (builder.nextPart().size() != 0) {
        }
        ++frame;
        builder.finish(frame, frame, &table, nullptr, false);
        benchmark::DoNotOptimize(table);
        benchmark::ClobberMemory();
    }
    state.SetLabel(format == PayloadFormat::GenDC ? "GenDC" : "multi-part");
}
BENCHMARK(BM_PayloadFrame)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
