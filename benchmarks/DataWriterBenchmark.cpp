// Writing a 640 x 480 frame: one file of each type, and the viewer's default request (a
// binary PLY intensity cloud and two 16-bit TIFFs), beside a plain write of as many bytes
// as the binary PCD holds. Each iteration saves a new frame, whose display data (range
// maps, colours) is built on the way, as for the first save of a frame.
// On a busy machine run it on one core and read the fastest repetition:
//   taskset -c 3 build/benchmarks/data_writer_benchmark --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
#include "DataWriter.h"
#include "SyntheticFrame.h"

#include <benchmark/benchmark.h>
#include <pcl/conversions.h>
#include <pcl/io/ply_io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using F = FileSaveInfo;

// The fastest repetition: on a shared machine the others measure the neighbours too.
double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

DepthDataSetPtr newFrame()
{
    static const synthetic_frames::SyntheticFrame frame([] {
        synthetic_frames::FrameSpec spec = synthetic_frames::FrameSpec::boxInFrontOfWall(800, 2000);
        spec.invalid = {synthetic_frames::InvalidPattern::Random, 5, 7};
        return spec;
    }());
    return frame.dataSet();
}

// Cold: the save builds the frame's display data (range maps, colours) it needs, as the
// first save of a frame does. Warm: the views built them before.
enum class Frame { Cold, Warm };

void saveRequest(benchmark::State& state, const QMap<int, int>& fileTypes, Frame kind = Frame::Cold)
{
    QTemporaryDir dir;
    FileSaveInfo info;
    info.folder = dir.path() + '/';
    for (auto it = fileTypes.cbegin(); it != fileTypes.cend(); ++it) {
        info.dataTypes |= it.key();
        info.fileTypes.insert(it.key(), it.value());
        info.fileNames.insert(it.key(), QStringLiteral("file%1%2").arg(it.key()).arg(fileTypeExtension(it.value())));
    }
    for (auto _ : state) {
        state.PauseTiming();
        const DepthDataSetPtr frame = newFrame();
        if (kind == Frame::Warm) {
            frame->getIntensityColors();
            frame->getRangeMapGray16(false);
            frame->getRangeMapColor(false);
        }
        state.ResumeTiming();
        if (!DataWriter::save(frame, info)) {
            state.SkipWithError("not saved");
            return;
        }
    }
}

void BM_FileType(benchmark::State& state)
{
    const int fileType = static_cast<int>(state.range(0));
    const Frame kind = state.range(1) != 0 ? Frame::Warm : Frame::Cold;
    const int dataType = fileType >= F::PcdBinary                     ? F::PointCloudIntensity
                         : (fileType == F::TiffRgb8 || fileType == F::PngRgb8) ? F::RangeMapColor
                                                                                : F::ImageIntensity;
    saveRequest(state, {{dataType, fileType}}, kind);
}
BENCHMARK(BM_FileType)
    ->ArgNames({"type", "warm"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()->ComputeStatistics("min", fastest);

void BM_DefaultRequest(benchmark::State& state)
{
    saveRequest(state,
                {{F::PointCloudIntensity, F::PlyBinary}, {F::RangeMapGray, F::TiffGray16}, {F::ImageIntensity, F::TiffGray16}},
                state.range(0) != 0 ? Frame::Warm : Frame::Cold);
}
BENCHMARK(BM_DefaultRequest)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", fastest);

// Beside the binary PLY of the writer (the cloud built in the library's generic form,
// written into memory, copied to the file with checked writes): the plain road, a
// pcl::PointCloud converted with pcl::toPCLPointCloud2 and written straight to the file.
void BM_PlyBinaryPlainRoad(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("plain.ply").toStdString();
    for (auto _ : state) {
        state.PauseTiming();
        const DepthDataSetPtr frame = newFrame();
        frame->getIntensityColors();
        state.ResumeTiming();
        pcl::PointCloud<pcl::PointXYZRGB> cloud(static_cast<uint32_t>(frame->getWidth()),
                                                static_cast<uint32_t>(frame->getHeight()));
        cloud.is_dense = false;
        const std::vector<int32_t>& indexMap = *frame->getIndexMap();
        const osg::Vec3Array& points = *frame->getPoints();
        const osg::Vec4Array& colors = *frame->getIntensityColors();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        size_t k = 0;
        for (size_t i = 0; i < cloud.size(); ++i) {
            pcl::PointXYZRGB& point = cloud[i];
            if (indexMap[i] == -1) {
                point.x = point.y = point.z = nan;
                continue;
            }
            point.x = points[k].x();
            point.y = -points[k].y();
            point.z = -points[k].z();
            point.r = point.g = point.b = static_cast<uint8_t>(static_cast<int>(colors[k].r() * 255.0f));
            ++k;
        }
        pcl::PCLPointCloud2 blob;
        pcl::toPCLPointCloud2(cloud, blob);
        pcl::PLYWriter writer;
        benchmark::DoNotOptimize(writer.writeBinary(path, blob, Eigen::Vector4f::Zero(),
                                                    Eigen::Quaternionf(0.0f, -1.0f, 0.0f, 0.0f), false));
    }
}
BENCHMARK(BM_PlyBinaryPlainRoad)->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", fastest);

// The floor: 4.9 MB (a binary PCD of the frame) written with one write.
void BM_PlainWriteOfAPcdsBytes(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("plain").toStdString();
    const std::vector<char> bytes(307200 * 16, 'x');
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
        close(fd);
    }
}
BENCHMARK(BM_PlainWriteOfAPcdsBytes)->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
