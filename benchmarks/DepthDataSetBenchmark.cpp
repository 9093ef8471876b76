// The viewer's frame model on one 640 x 480 frame: building a frame on the grab thread
// beside a memcpy of the bytes it writes, and each derived display item. Run on one core:
//   taskset -c 3 build/benchmarks/depth_data_set_benchmark
//
// A frame and its items take megabytes that are freed and allocated again with every
// frame. Running, the viewer keeps such blocks in the heap; a benchmark that frees all of
// a frame at once would have glibc hand them back to the system and fault every page in
// again on the next one. The main below keeps freed memory in the heap, so that the
// figures are the code's; BM_ConstructOnFreshPages shows what the page faults add.
#include "DepthDataSet.h"
#include "SyntheticFrame.h"

#include "support/CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <malloc.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

using synthetic_frames::FrameSpec;
using synthetic_frames::InvalidPattern;
using synthetic_frames::SyntheticFrame;

constexpr uint64_t kWidth = 640;
constexpr uint64_t kHeight = 480;
constexpr uint64_t kPixels = kWidth * kHeight;

// A box in front of a wall with the given share of valid pixels, scattered at random
// (the hardest case for branches), with all three parts.
const SyntheticFrame& frameWithValidPercent(int validPercent) {
    static std::map<int, std::unique_ptr<SyntheticFrame>> frames;
    std::unique_ptr<SyntheticFrame>& frame = frames[validPercent];
    if (!frame) {
        FrameSpec spec = FrameSpec::boxInFrontOfWall(900, 2500);
        spec.invalid = {InvalidPattern::Random, static_cast<uint32_t>(100 - validPercent), 11};
        frame = std::make_unique<SyntheticFrame>(spec);
    }
    return *frame;
}

DepthDataSetPtr build(const SyntheticFrame& frame) {
    return boost::make_shared<DepthDataSet>(
        kWidth, kHeight, frame.intensityPart().data(),
        DepthDataSet::ConfidenceSource{frame.confidencePart().data(),
                                       DepthDataSet::ConfidenceSource::SampleBits::Sixteen},
        frame.pointPart().data(), 0.0f, 13325.0f, 0.0f);
}

// Intensity and confidence images, the valid points and the index map.
uint64_t bytesWritten(const SyntheticFrame& frame) {
    return 2 * (2 * kPixels) + 12 * uint64_t{frame.measuredPixels()} + 4 * kPixels;
}

void BM_Construct(benchmark::State& state) {
    const SyntheticFrame& frame = frameWithValidPercent(static_cast<int>(state.range(0)));
    size_t allocations = 0;
    for (auto _ : state) {
        const size_t before = test_support::Allocations();
        DepthDataSetPtr data = build(frame);
        allocations += test_support::Allocations() - before;
        benchmark::DoNotOptimize(data.get());
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesWritten(frame)));
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Construct)->ArgName("valid%")->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same with every freed page given back to the system before each frame.
void BM_ConstructOnFreshPages(benchmark::State& state) {
    const SyntheticFrame& frame = frameWithValidPercent(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
        DepthDataSetPtr data = build(frame);
        benchmark::DoNotOptimize(data.get());
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConstructOnFreshPages)->ArgName("valid%")->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same number of bytes in one memcpy between buffers that are already mapped.
void BM_MemcpyOfWrittenBytes(benchmark::State& state) {
    const uint64_t bytes = bytesWritten(frameWithValidPercent(static_cast<int>(state.range(0))));
    std::vector<uint8_t> source(bytes, 1), target(bytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyOfWrittenBytes)->ArgName("valid%")->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One derived item of a new frame per iteration: building it is what the first asker pays.
void deriveItem(benchmark::State& state, const std::function<void(const DepthDataSet&)>& prepare,
                const std::function<void(const DepthDataSet&)>& derive) {
    const SyntheticFrame& frame = frameWithValidPercent(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        DepthDataSetPtr data = build(frame);
        prepare(*data);
        state.ResumeTiming();
        derive(*data);
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
}

void nothing(const DepthDataSet&) {}

#define DERIVED_ITEM(name, prepare, expression)                                                                    \
    void BM_##name(benchmark::State& state) {                                                                      \
        deriveItem(state, prepare, [](const DepthDataSet& f) { benchmark::DoNotOptimize(expression); });          \
    }                                                                                                              \
    BENCHMARK(BM_##name)->ArgName("valid%")->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime()

DERIVED_ITEM(RadialDistances, nothing, f.getRadialDistances().get());
DERIVED_ITEM(IntensityColors, nothing, f.getIntensityColors().get());
DERIVED_ITEM(RangeMapGray8Z, nothing, f.getRangeMapGray8(false).getData());
DERIVED_ITEM(RangeMapGray8Radial, nothing, f.getRangeMapGray8(true).getData());
DERIVED_ITEM(RangeMapGray16Z, nothing, f.getRangeMapGray16(false).getData());
DERIVED_ITEM(RangeMapGray16Radial, nothing, f.getRangeMapGray16(true).getData());
DERIVED_ITEM(RangeMapColorZ, nothing, f.getRangeMapColor(false).getData());
DERIVED_ITEM(RangeMapColorRadial, nothing, f.getRangeMapColor(true).getData());
// The colour arrays build the colour map of their mode first, unless a view already did.
DERIVED_ITEM(RangeColorsZ, nothing, f.getRangeColors(false).get());
DERIVED_ITEM(RangeColorsRadial, nothing, f.getRangeColors(true).get());
DERIVED_ITEM(RangeColorsWithIntensity, nothing, f.getRangeColorsWithIntensity().get());
DERIVED_ITEM(RangeColorsZMapBuilt, [](const DepthDataSet& f) { f.getRangeMapColor(false); },
             f.getRangeColors(false).get());
DERIVED_ITEM(RangeColorsWithIntensityMapBuilt, [](const DepthDataSet& f) { f.getRangeMapColor(false); },
             f.getRangeColorsWithIntensity().get());

}  // namespace

int main(int argc, char** argv) {
    // Freed frames stay in the heap, as in a viewer that grabs continuously.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
