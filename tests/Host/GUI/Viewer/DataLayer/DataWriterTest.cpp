// A frame written as a save request asks: which files, in which order, with which
// messages; point clouds as the point cloud library's readers and tools see them.
#include "DataWriter.h"

#include "FileSizeLimit.h"
#include "IndependentReaders.h"
#include "SyntheticFrame.h"
#include "WriterReports.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <pcl/exceptions.h>
#include <pcl/io/pcd_io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <boost/make_shared.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

using F = FileSaveInfo;
using synthetic_frames::FrameSpec;
using synthetic_frames::InvalidPattern;
using synthetic_frames::SyntheticFrame;
using writer_tests::runTool;
using writer_tests::WriterReports;

// A small frame keeps each save quick: the wall scene cut to 16 by 12 pixels, its principal point
// set to the centre (8, 6) of that size, and a checkerboard of pixels without a measurement so
// that both measured and unmeasured pixels pass through the writers.
FrameSpec smallWall()
{
    FrameSpec spec = FrameSpec::wall(1500);
    spec.width = 16;
    spec.height = 12;
    spec.scene.principalPointU = 8;
    spec.scene.principalPointV = 6;
    spec.invalid = {InvalidPattern::Checkerboard};
    return spec;
}

// A request for one kind of data into `dir`.
FileSaveInfo requestFor(const QTemporaryDir& dir, int dataType, int fileType, const QString& name = "file")
{
    // The mask holds only this kind, and the name and file type are stored under the same kind as
    // key; the folder gets a trailing '/' because the writer joins folder and name as they stand.
    FileSaveInfo info;
    info.dataTypes = dataType;
    info.folder = dir.path() + '/';
    info.fileNames.insert(dataType, name);
    info.fileTypes.insert(dataType, fileType);
    return info;
}

QStringList filesIn(const QTemporaryDir& dir)
{
    // Sorted by name, so the list is alphabetical and says nothing about the order in which files
    // were written.
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

TEST(DataWriter, AnEmptyMaskWritesNothing)
{
    QTemporaryDir dir;
    WriterReports reports;
    FileSaveInfo info = requestFor(dir, F::ImageIntensity, F::TiffGray16);
    // Clearing the mask after requestFor has stored a name and type for the kind shows that the
    // mask alone decides what is written; an empty mask still counts as success and logs nothing.
    info.dataTypes = 0;
    EXPECT_TRUE(DataWriter::save(SyntheticFrame(smallWall()).dataSet(), info));
    EXPECT_TRUE(filesIn(dir).isEmpty());
    EXPECT_TRUE(reports.logRows().empty());
}

TEST(DataWriter, AllSevenKindsAreWrittenInBitOrder)
{
    QTemporaryDir dir;
    FileSaveInfo info;
    info.folder = dir.path() + '/';
    const QMap<int, int> types{{F::PointCloudColor, F::PcdBinary},  {F::PointCloudIntensity, F::PlyBinary},
                               {F::RangeMapGray, F::TiffGray16},    {F::RangeMapColor, F::PngRgb8},
                               {F::ImageIntensity, F::PngGray16},   {F::ImageConfidence, F::TiffGray8},
                               {F::DeviceSettings, F::DeviceSettingsFile}};
    // Every kind's bit is ORed into one mask, and each name is the kind's name plus its type's
    // extension, for example "RangeMapColor" and ".png".
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        info.dataTypes |= it.key();
        info.fileTypes.insert(it.key(), it.value());
        info.fileNames.insert(it.key(), QStringLiteral("%1%2").arg(dataTypeNames().value(F::DataType(it.key())),
                                                                   fileTypeExtension(it.value())));
    }
    WriterReports reports;

    EXPECT_TRUE(DataWriter::save(SyntheticFrame(smallWall()).dataSet(), info));

    // Six files for seven kinds: the device settings file type writes no file here, as
    // FileTypesPerKind also shows.
    EXPECT_EQ(filesIn(dir), (QStringList{"ImageConfidence.tiff", "ImageIntensity.png", "PointCloudColor.pcd",
                                         "PointCloudIntensity.ply", "RangeMapColor.png", "RangeMapGray.tiff"}));
    const QString folder = info.folder;
    // The log rows, unlike the listing, show the order of writing: the two clouds, then the two
    // range maps, then the two images, with no row for the settings.
    EXPECT_EQ(reports.logMessages(),
              (QStringList{"Saved point cloud to file " + folder + "PointCloudColor.pcd.",
                           "Saved point cloud to file " + folder + "PointCloudIntensity.ply.",
                           "Saved image to file " + folder + "RangeMapGray.tiff.",
                           "Saved image to file " + folder + "RangeMapColor.png.",
                           "Saved image to file " + folder + "ImageIntensity.png.",
                           "Saved image to file " + folder + "ImageConfidence.tiff."}));
    for (const writer_tests::LogRow& row : reports.logRows()) {
        EXPECT_EQ(row.level, "Information");
        EXPECT_EQ(row.source, "File IO");
    }
    // A fully successful save puts nothing on the asynchronous error queue.
    EXPECT_TRUE(reports.queueEntries().empty());
}

// For every kind, each of the file types 0 to 11: written (W) or refused without a file
// (-). Image kinds take the file types of their channel count; point cloud types write a
// cloud for any kind; a point cloud kind has no image; type 10 is the settings file.
TEST(DataWriter, FileTypesPerKind)
{
    const SyntheticFrame frame(smallWall());
    // Each string holds one character per file type 0 to 11; for example, RangeMapColor's
    // "----WWWWWW--" refuses types 0 to 3 and writes 4 to 9.
    const QMap<int, const char*> outcomes{
        {F::PointCloudColor, "------WWWW--"},     {F::PointCloudIntensity, "------WWWW--"},
        {F::RangeMapGray, "WWWW--WWWW--"},        {F::RangeMapColor, "----WWWWWW--"},
        {F::ImageIntensity, "WWWW--WWWW--"},      {F::ImageConfidence, "WWWW--WWWW--"},
        {F::DeviceSettings, "------WWWWW-"}};
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it) {
        for (int fileType = 0; fileType <= 11; ++fileType) {
            // A fresh folder for each case, so the existence check below sees only the file of
            // this kind and type.
            QTemporaryDir dir;
            WriterReports reports;
            const bool saved = DataWriter::save(frame.dataSet(), requestFor(dir, it.key(), fileType));
            const bool expected = it.value()[fileType] == 'W';
            const std::string what = QStringLiteral("kind %1, file type %2").arg(it.key()).arg(fileType).toStdString();
            EXPECT_EQ(saved, expected) << what;
            // The settings file is the caller's: it "succeeds" without a file.
            const bool fileExpected = expected && fileType != F::DeviceSettingsFile;
            EXPECT_EQ(QFileInfo::exists(dir.filePath("file")), fileExpected) << what;
            // Type 11, and the settings type on any other kind, must be refused silently; other
            // refusals are not checked for log rows here.
            if (fileType == 11 || (fileType == 10 && it.key() != F::DeviceSettings)) {
                EXPECT_TRUE(reports.logRows().empty()) << what;
            }
        }
    }
}

TEST(DataWriter, TheFolderIsJoinedToTheNameAsItStands)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    const DepthDataSetPtr frame = SyntheticFrame(smallWall()).dataSet();
    FileSaveInfo info = requestFor(dir, F::ImageIntensity, F::TiffGray16, "x.tiff");
    // With the trailing separator the name lands inside "out", as out/x.tiff.
    info.folder = dir.filePath("out") + '/';
    ASSERT_TRUE(DataWriter::save(frame, info));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("out/x.tiff")));
    // Without the separator the name runs on from the folder's last component.
    info.folder = dir.filePath("out");
    ASSERT_TRUE(DataWriter::save(frame, info));
    // "out" and "x.tiff" run together into "outx.tiff", a sibling of the folder rather than a file
    // in it.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("outx.tiff")));
}

TEST(DataWriter, AFrameWithoutConfidenceSavesNoConfidenceImage)
{
    FrameSpec spec = smallWall();
    spec.confidence = synthetic_frames::ConfidencePart::None;
    const DepthDataSetPtr frame = SyntheticFrame(spec).dataSet();
    struct Case {
        int fileType;
        QStringList logMessages;
        int queueEntries;
    };
    QTemporaryDir dir;
    // "file" is requestFor's default name, and the one folder serves both cases, so each absence
    // check also covers files the earlier case could have left.
    const QString path = dir.filePath("file");
    // The two writers fail differently: PNG gives one log row and one queue entry, TIFF gives two
    // log rows and no queue entry.
    const Case cases[] = {
        // The PNG writer leaves it to libpng, which finds no buffer.
        {F::PngGray16, {"Invalid image data for ImageConfidence "}, 1},
        // No empty TIFF is written and counted as saved.
        {F::TiffGray16, {"Invalid image data for ImageConfidence ", "No pixel data to save to " + path + "."}, 0},
    };
    for (const Case& c : cases) {
        WriterReports reports;
        EXPECT_FALSE(DataWriter::save(frame, requestFor(dir, F::ImageConfidence, c.fileType))) << c.fileType;
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(reports.logMessages(), c.logMessages);
        EXPECT_EQ(static_cast<int>(reports.queueEntries().size()), c.queueEntries);
    }
}

TEST(DataWriter, PointCloudsNeedAPointCloudFormatAndAFrameWithPoints)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("cloud").toStdString();
    const uint16_t intensity[4] = {1, 2, 3, 4};
    // A 2 by 2 frame built from intensity values alone, without points.
    const DepthDataSetPtr withoutPoints =
        boost::make_shared<DepthDataSet>(2, 2, intensity, DepthDataSet::ConfidenceSource{}, nullptr, 0.0f, 1000.0f, 0.0f);
    const DepthDataSetPtr frame = SyntheticFrame(smallWall()).dataSet();
    struct Case {
        DepthDataSetPtr frame;
        int fileType;
        const char* message;
    };
    // Each refusal names its cause: a wrong format is reported by its file type number, while a
    // frame without points and a null frame both give the same invalid-data message, named for the
    // kind.
    const Case cases[] = {
        {frame, F::PngRgb8, "Format 5 is not a point cloud format"},
        {frame, F::TiffGray16, "Format 0 is not a point cloud format"},
        {frame, F::DeviceSettingsFile, "Format 10 is not a point cloud format"},
        {withoutPoints, F::PcdBinary, "Invalid point cloud data for PointCloudColor"},
        {DepthDataSetPtr(), F::PlyBinary, "Invalid point cloud data for PointCloudColor"},
    };
    for (const Case& c : cases) {
        WriterReports reports;
        EXPECT_FALSE(DataWriter::savePointCloud(c.frame, path, F::PointCloudColor, c.fileType, false, true));
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
        const std::vector<writer_tests::LogRow> rows = reports.logRows();
        // Each refusal gives exactly one row, at Error level from File IO, and creates no file.
        ASSERT_EQ(rows.size(), 1u) << c.message;
        EXPECT_EQ(rows[0].level, "Error");
        EXPECT_EQ(rows[0].source, "File IO");
        EXPECT_EQ(rows[0].message, c.message);
    }
    // The image kinds answer a frame without points with an empty image.
    EXPECT_EQ(DataWriter::imageForType(withoutPoints, F::ImageIntensity, FileSaveInfo()).getData(), nullptr);
    EXPECT_EQ(DataWriter::imageForType(DepthDataSetPtr(), F::RangeMapGray, FileSaveInfo()).getData(), nullptr);
}

TEST(DataWriter, ImagesShareTheFramesPixels)
{
    const DepthDataSetPtr frame = SyntheticFrame(smallWall()).dataSet();
    FileSaveInfo radial;
    radial.radialDistances = true;
    // Equal data pointers show that imageForType hands back the frame's own image buffers rather
    // than new pixels.
    EXPECT_EQ(DataWriter::imageForType(frame, F::ImageIntensity, radial).getData(),
              frame->getIntensityImage().getData());
    EXPECT_EQ(DataWriter::imageForType(frame, F::ImageConfidence, radial).getData(),
              frame->getConfidenceImage().getData());
    // radialDistances in the request is passed on to the range map getters: true here, and false
    // from a default FileSaveInfo for the colour map below.
    EXPECT_EQ(DataWriter::imageForType(frame, F::RangeMapGray, radial).getData(),
              frame->getRangeMapGray16(true).getData());
    EXPECT_EQ(DataWriter::imageForType(frame, F::RangeMapColor, FileSaveInfo()).getData(),
              frame->getRangeMapColor(false).getData());
    // Kinds with no image, the clouds and the settings, give an image without data.
    EXPECT_EQ(DataWriter::imageForType(frame, F::PointCloudColor, radial).getData(), nullptr);
    EXPECT_EQ(DataWriter::imageForType(frame, F::DeviceSettings, radial).getData(), nullptr);
}

// The header of a PCD or PLY file: its text lines up to the line that starts the data.
QStringList headerOf(const QString& path, const QString& lastLine)
{
    QFile file(path);
    // A file that cannot be opened gives an empty list, which fails any header comparison.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines;
    // At most 40 lines are read, so a file without the marker line stops early instead of being
    // read in full as text.
    while (!file.atEnd() && lines.size() < 40) {
        lines << QString::fromLatin1(file.readLine()).trimmed();
        // The marker line is kept as the last entry, so callers can check it, for example "DATA
        // binary".
        if (lines.last().startsWith(lastLine)) {
            break;
        }
    }
    return lines;
}

// A full frame with every second pixel without a point, read back by PCL's reader.
class PointCloudFiles : public testing::Test {
protected:
    // frame is declared before data, so it is built first and data can be taken from it.
    PointCloudFiles() : frame(spec()), data(frame.dataSet()) {}

    static FrameSpec spec()
    {
        FrameSpec spec = FrameSpec::boxInFrontOfWall(800, 2000);
        spec.invalid = {InvalidPattern::Checkerboard};
        return spec;
    }

    pcl::PointCloud<pcl::PointXYZRGB> read(const QString& path)
    {
        pcl::PointCloud<pcl::PointXYZRGB> cloud;
        // loadPCDFile returns 0 on success.
        EXPECT_EQ(pcl::io::loadPCDFile(path.toStdString(), cloud), 0);
        return cloud;
    }

    // Every pixel: NaN exactly without a measurement; otherwise the frame's point with y
    // and z times `sign` and the colour bytes of `colors` (single precision, truncated).
    void expectCloud(const pcl::PointCloud<pcl::PointXYZRGB>& cloud, float sign, const osg::Vec4Array& colors)
    {
        // The box scene gives a 640 by 480 organised cloud, and the unmeasured pixels make it not
        // dense.
        ASSERT_EQ(cloud.width, 640u);
        ASSERT_EQ(cloud.height, 480u);
        EXPECT_FALSE(cloud.is_dense);
        // k counts measured pixels only, because the colour array holds one entry per measured
        // pixel, in row-major order.
        size_t k = 0;
        size_t mismatches = 0;
        for (uint32_t row = 0; row < 480; ++row) {
            for (uint32_t col = 0; col < 640; ++col) {
                const pcl::PointXYZRGB& p = cloud.at(col, row);
                if (!frame.hasMeasurement(col, row)) {
                    // An unmeasured pixel must be NaN in x, y and z, with black colour and alpha
                    // 255.
                    mismatches += !(std::isnan(p.x) && std::isnan(p.y) && std::isnan(p.z) && p.r == 0 && p.g == 0 &&
                                    p.b == 0 && p.a == 255);
                    continue;
                }
                const synthetic_frames::Point point = frame.pointAt(col, row);
                const osg::Vec4& c = colors.at(k++);
                // Truncation, not rounding: 0.8 gives 204 because 0.8f × 255 is just over 204.
                const auto byte = [](float v) { return static_cast<int>(v * 255.0f); };
                mismatches += !(p.x == point.x && p.y == point.y * sign && p.z == point.z * sign &&
                                p.r == byte(c.r()) && p.g == byte(c.g()) && p.b == byte(c.b()) && p.a == 255);
            }
        }
        // k reaching measuredPixels shows that every colour was used and none was left over.
        EXPECT_EQ(k, frame.measuredPixels());
        EXPECT_EQ(mismatches, 0u);
    }

    QTemporaryDir dir;
    SyntheticFrame frame;
    DepthDataSetPtr data;
};

TEST_F(PointCloudFiles, BinaryPcdIsOrganisedWithNanAtInvalidPixelsAndInvertedZ)
{
    const QString path = dir.filePath("cloud.pcd");
    ASSERT_TRUE(DataWriter::savePointCloud(data, path.toStdString(), F::PointCloudIntensity, F::PcdBinary, false, true));

    // One field per coordinate plus packed rgb, organised as 640 by 480, so POINTS is 640 × 480 =
    // 307200, including the NaN pixels.
    EXPECT_EQ(headerOf(path, "DATA"),
              (QStringList{"# .PCD v0.7 - Point Cloud Data file format", "VERSION 0.7", "FIELDS x y z rgb",
                           "SIZE 4 4 4 4", "TYPE F F F U", "COUNT 1 1 1 1", "WIDTH 640", "HEIGHT 480",
                           "VIEWPOINT 0 0 0 0 -1 0 0", "POINTS 307200", "DATA binary"}));
    const pcl::PointCloud<pcl::PointXYZRGB> cloud = read(path);
    // With these flags y and z come out negated, so the sign is -1, and the colours are the
    // frame's intensity colours.
    expectCloud(cloud, -1.0f, *data->getIntensityColors());
    // Intensity colours keep the high byte: full scale gives 255, a high byte of 127 gives 127.
    bool full = false;
    bool half = false;
    for (const pcl::PointXYZRGB& p : cloud) {
        full = full || p.r == 255;
        half = half || p.r == 127;
    }
    EXPECT_TRUE(full);
    EXPECT_TRUE(half);
}

TEST_F(PointCloudFiles, ColourCloudOfRadialDistancesKeepsZ)
{
    const QString path = dir.filePath("cloud.pcd");
    // With both flags swapped from the test above, y and z keep their sign and the colours are the
    // range colours of radial distances.
    ASSERT_TRUE(DataWriter::savePointCloud(data, path.toStdString(), F::PointCloudColor, F::PcdBinary, true, false));
    expectCloud(read(path), 1.0f, *data->getRangeColors(true));
}

TEST_F(PointCloudFiles, OtherKindsAreGrey204)
{
    const QString path = dir.filePath("cloud.pcd");
    // RangeMapGray is not a cloud kind, so each point gets the fixed grey 0.8, which truncates to
    // 204 per channel.
    ASSERT_TRUE(DataWriter::savePointCloud(data, path.toStdString(), F::RangeMapGray, F::PcdBinary, false, true));
    // One grey entry per measured pixel, matching expectCloud's colour indexing.
    osg::ref_ptr<osg::Vec4Array> grey = new osg::Vec4Array(frame.measuredPixels());
    std::fill(grey->begin(), grey->end(), osg::Vec4(0.8f, 0.8f, 0.8f, 0.8f));
    const pcl::PointCloud<pcl::PointXYZRGB> cloud = read(path);
    expectCloud(cloud, -1.0f, *grey);
    ASSERT_TRUE(frame.hasMeasurement(0, 0));
    EXPECT_EQ(cloud.at(0, 0).r, 204);
}

TEST_F(PointCloudFiles, TextPcdReadsBackTheSameCloud)
{
    const QString path = dir.filePath("cloud.pcd");
    ASSERT_TRUE(DataWriter::savePointCloud(data, path.toStdString(), F::PointCloudIntensity, F::PcdText, false, true));
    EXPECT_EQ(headerOf(path, "DATA").last(), "DATA ascii");
    // Eight significant digits hold every float of the frame's millimetres exactly enough.
    const pcl::PointCloud<pcl::PointXYZRGB> cloud = read(path);
    // The text file stays organised: all 640 × 480 points, NaN included.
    ASSERT_EQ(cloud.size(), 307200u);
    size_t far = 0;
    // A sample of every seventh row and every third column keeps the check quick.
    for (uint32_t row = 0; row < 480; row += 7) {
        for (uint32_t col = 0; col < 640; col += 3) {
            const pcl::PointXYZRGB& p = cloud.at(col, row);
            if (!frame.hasMeasurement(col, row)) {
                far += !std::isnan(p.z);
                continue;
            }
            // Text output is compared to the negated z with a tolerance of 1e-3 rather than
            // exactly.
            far += std::fabs(p.z + frame.pointAt(col, row).z) > 1e-3f;
        }
    }
    EXPECT_EQ(far, 0u);
}

TEST_F(PointCloudFiles, PlyHoldsTheValidPointsAndTheRangeGrid)
{
    for (const int fileType : {F::PlyBinary, F::PlyText}) {
        const QString path = dir.filePath(QStringLiteral("cloud%1.ply").arg(fileType));
        ASSERT_TRUE(DataWriter::savePointCloud(data, path.toStdString(), F::PointCloudIntensity, fileType, false, true));
        const QStringList header = headerOf(path, "end_header");
        EXPECT_TRUE(header.contains(fileType == F::PlyBinary ? "format binary_little_endian 1.0" : "format ascii 1.0"));
        // The vertex element holds only measured points, while the range grid has one entry per
        // pixel, 307200, and obj_info records the 640 by 480 grid.
        EXPECT_TRUE(header.contains(QStringLiteral("element vertex %1").arg(frame.measuredPixels())))
            << header.join('\n').toStdString();
        EXPECT_TRUE(header.contains("element range_grid 307200")) << header.join('\n').toStdString();
        EXPECT_TRUE(header.contains("obj_info num_cols 640"));
        EXPECT_TRUE(header.contains("obj_info num_rows 480"));
    }
    // PCL's own converter restores the organised cloud from the range grid.
    const QString converted = dir.filePath("converted.pcd");
    // cloud8.ply is one of the two files the loop just wrote, named by its file type number.
    const writer_tests::ToolRun run = runTool("pcl_ply2pcd", {dir.filePath("cloud8.ply"), converted});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QStringList header = headerOf(converted, "DATA");
    EXPECT_TRUE(header.contains("WIDTH 640")) << header.join('\n').toStdString();
    EXPECT_TRUE(header.contains("HEIGHT 480"));
}

// The point cloud library's stream writers do not check their writes; a file cut short
// (here by the limit on file sizes, as a full disk would) must not count as written.
TEST(DataWriter, ACloudCutShortIsNotReportedAsWritten)
{
    // At 160 by 120 the cloud has 19200 points; at 16 bytes each in binary PCD that is 307200
    // bytes, far over the 16 KiB limit below.
    FrameSpec spec = FrameSpec::wall(1500);
    spec.width = 160;
    spec.height = 120;
    spec.scene.principalPointU = 80;
    spec.scene.principalPointV = 60;
    const DepthDataSetPtr data = SyntheticFrame(spec).dataSet();
    QTemporaryDir dir;
    for (const int fileType : {F::PcdBinary, F::PcdText, F::PlyBinary, F::PlyText}) {
        const QString path = dir.filePath(QStringLiteral("cloud%1").arg(fileType));
        WriterReports reports;
        bool saved = true;
        bool thrown = false;
        {
            // The limit lives only in this block, so it is lifted before the checks and before the
            // next file type.
            writer_tests::FileSizeLimit limit(16 * 1024);
            ASSERT_TRUE(limit.ok());
            try {
                saved = DataWriter::savePointCloud(data, path.toStdString(), F::PointCloudIntensity, fileType, false,
                                                   true);
            } catch (const std::exception&) {
                thrown = true;
            }
        }
        // The binary PCD writer reserves its file first, and throws to the caller.
        EXPECT_EQ(thrown, fileType == F::PcdBinary) << fileType;
        // Unless it threw, the writer must return false for the file that was cut short.
        EXPECT_FALSE(thrown ? false : saved) << fileType;
        const std::vector<writer_tests::QueueEntry> entries = reports.queueEntries();
        // Each of the other three writers reports one queue error with the system's text for
        // EFBIG, the error a write past the size limit gives.
        if (fileType != F::PcdBinary) {
            ASSERT_EQ(entries.size(), 1u) << fileType;
            EXPECT_EQ(entries[0].severity, AsyncErrorQueue::Error);
            EXPECT_EQ(entries[0].message, "Failed to write point cloud file " + path);
            EXPECT_EQ(entries[0].details, QString::fromLocal8Bit(std::strerror(EFBIG)));
        }
        // Failures go to the queue, never to the log.
        EXPECT_TRUE(reports.logRows().empty()) << fileType;
    }
}

// A folder that does not exist: the binary PCD writer throws its I/O error to the caller;
// the others report the system's text and leave no file.
TEST(DataWriter, ACloudIntoAMissingFolderIsNotWritten)
{
    QTemporaryDir dir;
    const DepthDataSetPtr data = SyntheticFrame(smallWall()).dataSet();
    for (const int fileType : {F::PcdBinary, F::PcdText, F::PlyBinary, F::PlyText}) {
        const QString path = dir.filePath(QStringLiteral("missing/cloud%1").arg(fileType));
        WriterReports reports;
        if (fileType == F::PcdBinary) {
            // Only the binary PCD writer throws, as pcl::IOException.
            EXPECT_THROW(DataWriter::savePointCloud(data, path.toStdString(), F::PointCloudColor, fileType, false, true),
                         pcl::IOException);
        } else {
            EXPECT_FALSE(DataWriter::savePointCloud(data, path.toStdString(), F::PointCloudColor, fileType, false, true));
            const std::vector<writer_tests::QueueEntry> entries = reports.queueEntries();
            ASSERT_EQ(entries.size(), 1u) << fileType;
            EXPECT_EQ(entries[0].severity, AsyncErrorQueue::Error);
            EXPECT_EQ(entries[0].message, "Failed to write point cloud file " + path);
            // The text is the system's for ENOENT, a path whose folder does not exist.
            EXPECT_EQ(entries[0].details, QString::fromLocal8Bit(std::strerror(ENOENT)));
        }
        EXPECT_TRUE(reports.logRows().empty()) << fileType;
        // No writer creates the missing folder.
        EXPECT_FALSE(QDir(dir.filePath("missing")).exists());
    }
}

TEST(DataWriter, AFrameWithoutValidPointsGivesACloudOfNaN)
{
    FrameSpec spec = smallWall();
    // Every pixel without a measurement, so not one point is valid.
    spec.invalid = {InvalidPattern::All};
    QTemporaryDir dir;
    const QString path = dir.filePath("cloud.pcd");
    for (const int dataType : {F::PointCloudColor, F::PointCloudIntensity}) {
        ASSERT_TRUE(
            DataWriter::savePointCloud(SyntheticFrame(spec).dataSet(), path.toStdString(), dataType, F::PcdBinary, false, true));
        pcl::PointCloud<pcl::PointXYZRGB> cloud;
        ASSERT_EQ(pcl::io::loadPCDFile(path.toStdString(), cloud), 0);
        // The cloud still holds all 16 × 12 = 192 pixels, each with z NaN, for both cloud kinds
        // written over the same path.
        ASSERT_EQ(cloud.size(), 16u * 12u);
        for (const pcl::PointXYZRGB& p : cloud) {
            EXPECT_TRUE(std::isnan(p.z));
        }
    }
}

}  // namespace
