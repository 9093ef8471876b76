// One default save request at 640 x 480 (an intensity cloud as binary PLY, the 16-bit gray
// range map and the intensity image as 16-bit TIFFs; no device settings) through the data
// serializer, on the GUI thread where it runs, beside the data writer alone on the same
// request: the difference is the serializer's own work (placeholders, path check, folder,
// wait cursor). Also the grab thread's cost of handing over a frame. The whole request
// blocks the GUI thread, so its time is the GUI thread's blocked time per request and
// bounds the rate of a sequence.
//   taskset -c 3 build/benchmarks/data_serializer_benchmark --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
#include "Camera.h"
#include "DataSerializer.h"
#include "DataWriter.h"
#include "SyntheticFrame.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMetaObject>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using F = FileSaveInfo;

DepthDataSetPtr newFrame()
{
    static const synthetic_frames::SyntheticFrame frame([] {
        synthetic_frames::FrameSpec spec = synthetic_frames::FrameSpec::boxInFrontOfWall(800, 2000);
        spec.invalid = {synthetic_frames::InvalidPattern::Random, 5, 7};
        return spec;
    }());
    return frame.dataSet();
}

FileSaveInfo defaultRequest(const QString& folder)
{
    FileSaveInfo info;
    info.folder = folder + '/';
    const QMap<int, int> kinds = {
        {F::PointCloudIntensity, F::PlyBinary}, {F::RangeMapGray, F::TiffGray16}, {F::ImageIntensity, F::TiffGray16}};
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        info.dataTypes |= it.key();
        info.fileTypes.insert(it.key(), it.value());
        info.fileNames.insert(it.key(), QStringLiteral("{ModelName}-{SerialNumber}-%1%2")
                                            .arg(dataTypeNames().value(static_cast<F::DataType>(it.key())))
                                            .arg(fileTypeExtension(it.value())));
    }
    return info;
}

void BM_SerializerRequest(benchmark::State& state)
{
    QTemporaryDir dir;
    Camera camera(QStringLiteral("Korvel Nivra-Q4 (BENCH)"));
    DataSerializer serializer(nullptr);
    serializer.setCamera(&camera);
    const FileSaveInfo info = defaultRequest(dir.path());
    for (auto _ : state) {
        state.PauseTiming();
        // Argument 0: the last frame goes before the next is made, as in the writer's loop,
        // so that both reuse the same memory. 1: it stays until the next arrives, as while
        // grabbing, and the request's display data lands on fresh pages.
        if (state.range(0) == 0) {
            serializer.shutDown();
        }
        emit camera.depthDataAvailable(newFrame());
        state.ResumeTiming();
        QMetaObject::invokeMethod(&serializer, "save", Qt::DirectConnection, Q_ARG(FileSaveInfo, info));
    }
}
BENCHMARK(BM_SerializerRequest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriterAlone(benchmark::State& state)
{
    QTemporaryDir dir;
    FileSaveInfo info = defaultRequest(dir.path());
    for (auto& name : info.fileNames) {
        name.replace(QStringLiteral("{ModelName}-{SerialNumber}"), QStringLiteral("N_A-N_A"));
    }
    for (auto _ : state) {
        state.PauseTiming();
        const DepthDataSetPtr frame = newFrame();
        state.ResumeTiming();
        if (!DataWriter::save(frame, info)) {
            state.SkipWithError("not saved");
            return;
        }
    }
}
BENCHMARK(BM_WriterAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// What each frame costs the grab thread: the latest-frame swap under the mutex.
void BM_FrameHandOver(benchmark::State& state)
{
    Camera camera(QStringLiteral("Korvel Nivra-Q4 (BENCH)"));
    DataSerializer serializer(nullptr);
    serializer.setCamera(&camera);
    const DepthDataSetPtr frames[2] = {newFrame(), newFrame()};
    size_t i = 0;
    for (auto _ : state) {
        emit camera.depthDataAvailable(frames[i++ & 1]);
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_FrameHandOver);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
