// The viewer camera's grab callback on one 640 x 480 three-part frame, as the grab thread
// runs it: the part checks, the depth range read from the camera's node map, the frame
// built and emitted to four direct receivers that, like busy views, only try a semaphore.
// Beside it the frame's construction alone, so the ratio shows what the intake adds, and
// the automatic configuration's score of one frame. Run on one core:
//   taskset -c 3 build/benchmarks/frame_intake_benchmark
#include "Host/GUI/Viewer/DataLayer/CameraTestAccess.h"
#include "Host/GUI/Viewer/DataLayer/DepthCameraMap.h"
#include "Host/GUI/Viewer/DataLayer/GrabFrameParts.h"

#include <benchmark/benchmark.h>

#include <QSemaphore>

#include <malloc.h>

#include <array>

namespace {

using data_layer_tests::completeBuffer;
using data_layer_tests::DepthCameraMap;
using data_layer_tests::partsOf;
using synthetic_frames::ConfidencePart;
using synthetic_frames::FrameSpec;
using synthetic_frames::SyntheticFrame;

const SyntheticFrame& threePartFrame()
{
    static const SyntheticFrame frame = [] {
        FrameSpec spec = FrameSpec::boxInFrontOfWall(900, 2500);
        spec.confidence = ConfidencePart::Confidence16;
        return SyntheticFrame(spec);
    }();
    return frame;
}

void BM_OnImageGrabbed(benchmark::State& state)
{
    DepthCameraMap map;
    Camera camera("device");
    camera.prepareFeatures(map.map(), nullptr, nullptr);
    // The views' semaphores while they still draw the previous frame: nothing to acquire.
    std::array<QSemaphore, 4> busy;
    int64_t skipped = 0;
    for (QSemaphore& semaphore : busy) {
        QObject::connect(
            &camera, &Camera::depthDataAvailable, &camera,
            [&semaphore, &skipped](DepthDataSetPtr) {
                if (semaphore.tryAcquire()) {
                    semaphore.release();
                } else {
                    ++skipped;
                }
            },
            Qt::DirectConnection);
    }
    const auto parts = partsOf(threePartFrame());
    for (auto _ : state) {
        benchmark::DoNotOptimize(CameraTestAccess::onImageGrabbed(camera, completeBuffer(), parts));
    }
    if (skipped != 4 * static_cast<int64_t>(state.iterations())) {
        state.SkipWithError("a frame missed a receiver");
    }
}
BENCHMARK(BM_OnImageGrabbed)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FrameConstructionAlone(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(threePartFrame().dataSet().get());
    }
}
BENCHMARK(BM_FrameConstructionAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ScoreFrame(benchmark::State& state)
{
    const SyntheticFrame& frame = threePartFrame();
    for (auto _ : state) {
        int32_t observedMin = 13325;
        int32_t observedMax = 0;
        benchmark::DoNotOptimize(CameraTestAccess::scoreFrame(frame.width(), frame.height(),
                                                              frame.pointPart().data(), observedMin, observedMax,
                                                              0.0f));
    }
}
BENCHMARK(BM_ScoreFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Freed frames stay in the heap, as in a viewer that grabs continuously.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
