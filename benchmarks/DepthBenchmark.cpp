// One 640 x 480 frame through the depth kernels (range to point cloud, gamma intensity,
// confidence) and through the whole processing of a camera buffer into a consumer buffer,
// beside a memcpy of the bytes those parts hold.
#include "host/DepthKernels.h"
#include "host/ImageProcessor.h"
#include "host/PixelFormats.h"
#include "producer/host/FakeProcessingSettings.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace ProducerHost::depth;

// 307,200 pixels per frame.
constexpr uint32_t kWidth = 640, kHeight = 480, kPixels = kWidth * kHeight;

struct Frame {
    // The same pinhole values that ImageProcessorFrame passes to PinholeCameraRegisters, so the
    // kernels and the processor work with the same geometry.
    RayTables rays = BuildRayTables(kWidth, kHeight, 320, 240, 610);
    std::vector<uint16_t> gamma = BuildGammaTable();
    std::vector<uint16_t> range, intensity;
    std::vector<float> points = std::vector<float>(kPixels * 3);
    std::vector<uint16_t> intensityOut = std::vector<uint16_t>(kPixels), confidence = std::vector<uint16_t>(kPixels);
    Frame() : range(kPixels), intensity(kPixels) {
        for (uint32_t k = 0; k < kPixels; ++k) {
            // Every 97th pixel has range 0, the rest run from 3000 to 7999: k = 0 gives 0, k = 1
            // gives 3001, k = 5000 gives 3000.
            range[k] = static_cast<uint16_t>(k % 97 == 0 ? 0 : 3000 + k % 5000);
            // Wraps at 16 bits, so intensities cover the whole range.
            intensity[k] = static_cast<uint16_t>(k * 7);
        }
    }
};

void ProcessFrame(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        RangeToPointCloud(f.rays, kWidth, kHeight, f.range.data(), kPixels, f.points.data(), f.points.size(),
                          {0, 0, 0});
        ApplyGamma(f.gamma, f.intensity.data(), f.intensityOut.data(), kPixels, kPixels);
        // Reads the raw intensity, not the gamma output, so it does not depend on ApplyGamma
        // running first.
        ComputeConfidence(32, f.intensity.data(), f.range.data(), f.confidence.data(), kPixels, kPixels);
        // Only points is passed to DoNotOptimize; ClobberMemory makes the intensity and confidence
        // writes count as well.
        benchmark::DoNotOptimize(f.points.data());
        benchmark::ClobberMemory();
    }
    // 16 bytes per pixel: 12 for a point of three floats, 2 for intensity and 2 for confidence, so
    // 4,915,200 bytes per frame.
    state.SetBytesProcessed(state.iterations() * kPixels * (12 + 2 + 2));
}
BENCHMARK(ProcessFrame)->Unit(benchmark::kMicrosecond);

// Each kernel alone, to see where a frame's time goes.
void PointCloudOnly(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        RangeToPointCloud(f.rays, kWidth, kHeight, f.range.data(), kPixels, f.points.data(), f.points.size(),
                          {0, 0, 0});
        benchmark::DoNotOptimize(f.points.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PointCloudOnly)->Unit(benchmark::kMicrosecond);

void GammaOnly(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        ApplyGamma(f.gamma, f.intensity.data(), f.intensityOut.data(), kPixels, kPixels);
        benchmark::DoNotOptimize(f.intensityOut.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GammaOnly)->Unit(benchmark::kMicrosecond);

void ConfidenceOnly(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        ComputeConfidence(32, f.intensity.data(), f.range.data(), f.confidence.data(), kPixels, kPixels);
        benchmark::DoNotOptimize(f.confidence.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ConfidenceOnly)->Unit(benchmark::kMicrosecond);

void ProcessFrameWithTransform(benchmark::State& state) {
    Frame f;
    Transform t;
    t.rotationX = 10;
    t.translationZ = 100;
    for (auto _ : state) {
        RangeToPointCloud(f.rays, kWidth, kHeight, f.range.data(), kPixels, f.points.data(), f.points.size(),
                          {0, 0, 0});
        // Transforms in place the points computed just before, so each iteration starts again from
        // untransformed points.
        TransformPoints(t, f.points.data(), kPixels, {0, 0, 0});
        benchmark::DoNotOptimize(f.points.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ProcessFrameWithTransform)->Unit(benchmark::kMicrosecond);

// The rotation and translation alone; argument 1 pins the baseline instructions.
void TransformOnly(benchmark::State& state) {
    Frame f;
    // Computed once outside the loop, so each iteration transforms the previous iteration's output
    // in place.
    RangeToPointCloud(f.rays, kWidth, kHeight, f.range.data(), kPixels, f.points.data(), f.points.size(), {0, 0, 0});
    Transform t;
    t.rotationX = 10;
    t.translationZ = 100;
    // Argument 1 restricts TransformPoints to baseline instructions, argument 0 does not.
    UseBaselineInstructionsOnly(state.range(0) != 0);
    for (auto _ : state) {
        TransformPoints(t, f.points.data(), kPixels, {0, 0, 0});
        benchmark::DoNotOptimize(f.points.data());
        benchmark::ClobberMemory();
    }
    // Switched back off so the setting does not carry into benchmarks that run later in the
    // process.
    UseBaselineInstructionsOnly(false);
}
BENCHMARK(TransformOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What the grab thread does per frame: camera buffer (both planes) to a consumer buffer
// with a point cloud, gamma-corrected intensity and confidence. The argument is the number
// of camera and consumer buffers taken in turn: 1 keeps every plane in the cache, 16 (as
// many as a stream announces) makes each frame come from memory as it does while grabbing.
void ImageProcessorFrame(benchmark::State& state) {
    using namespace ProducerHost;
    auto settings = std::make_shared<FakeProcessingSettings>();
    // The consumer layout of three parts; requiredSize below derives the consumer buffer size from
    // it.
    settings->builder->setParts({ProcessingPart(ComponentId::Range, PixelFormat::Coord3D_ABC32f, kWidth, kHeight),
                                 ProcessingPart(ComponentId::Intensity, PixelFormat::Mono16, kWidth, kHeight),
                                 ProcessingPart(ComponentId::Confidence, PixelFormat::Confidence16, kWidth, kHeight)},
                                PayloadFormat::MultiPart);
    ImageProcessor processor;
    processor.setup(PinholeCameraRegisters(320, 240, 610, kWidth, kHeight), settings);
    Frame f;
    const auto count = static_cast<size_t>(state.range(0));
    std::vector<std::unique_ptr<CDefaultStreamBuffer>> cameras, consumers;
    for (size_t k = 0; k < count; ++k) {
        auto camera = std::make_unique<CDefaultStreamBuffer>(0, 0);
        auto consumer = std::make_unique<CDefaultStreamBuffer>(1, 0);
        // Four bytes per pixel: a 16-bit range plane and a 16-bit intensity plane.
        camera->Announce(kPixels * 4, nullptr, nullptr);
        consumer->Announce(settings->builder->requiredSize(), nullptr, nullptr);
        // Range fills the first plane and intensity the second, at an offset of kPixels * 2 bytes.
        std::memcpy(camera->GetMemory(), f.range.data(), kPixels * 2);
        std::memcpy(static_cast<uint8_t*>(camera->GetMemory()) + kPixels * 2, f.intensity.data(), kPixels * 2);
        camera->WriteFill([](BufferFillState& fill) {
            fill.width = kWidth;
            // The two planes are reported as one image twice the frame's height, 1,228,800 bytes
            // filled.
            fill.height = kHeight * 2;
            fill.filledSize = kPixels * 4;
        });
        cameras.push_back(std::move(camera));
        consumers.push_back(std::move(consumer));
    }
    size_t next = 0;
    for (auto _ : state) {
        // A failure marks the run as failed.
        if (!processor.process(*cameras[next], *consumers[next]))
            state.SkipWithError("processing failed");
        benchmark::ClobberMemory();
        // Cycles through the buffers: with 16, each pair comes back only after 15 others.
        next = (next + 1) % count;
    }
    // Same 16 bytes per pixel as ProcessFrame, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * kPixels * (12 + 2 + 2));
}
BENCHMARK(ImageProcessorFrame)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

void MemcpySameBytes(benchmark::State& state) {
    // kPixels * 16 bytes, the byte count ProcessFrame reports per frame.
    std::vector<uint8_t> from(kPixels * 16), to(kPixels * 16);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * from.size());
}
BENCHMARK(MemcpySameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
