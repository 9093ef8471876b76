// The point cloud files of the data writer: the only unit that includes the point cloud
// library, whose headers are heavy.
#include "DataWriter.h"

#include "AsyncErrorReporting.h"
#include "DataLayerLogSources.h"
#include "MemoryFile.h"
#include "ViewerLog.h"

#include <QCoreApplication>

#include <pcl/PCLPointCloud2.h>
#include <pcl/conversions.h>
#include <pcl/io/pcd_io.h>
#include <pcl/io/ply_io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The camera looks along +z with y down; a half turn about the x axis shows the cloud
// upright in viewers that look along -z. Quaternion (w, x, y, z).
const Eigen::Vector4f kSensorOrigin = Eigen::Vector4f::Zero();
const Eigen::Quaternionf kSensorOrientation(0.0f, -1.0f, 0.0f, 0.0f);
constexpr int kTextPrecision = 8;

// One colour per valid point, in point order.
osg::ref_ptr<osg::Vec4Array> colorsFor(const DepthDataSet& frame, int dataType, bool radialDistances)
{
    osg::ref_ptr<osg::Vec4Array> colors;
    if (dataType == FileSaveInfo::PointCloudColor) {
        colors = frame.getRangeColors(radialDistances);
    } else if (dataType == FileSaveInfo::PointCloudIntensity) {
        colors = frame.getIntensityColors();
    } else {
        colors = new osg::Vec4Array(static_cast<unsigned int>(frame.getPoints()->size()));
        std::fill(colors->begin(), colors->end(), osg::Vec4(0.8f, 0.8f, 0.8f, 0.8f));
    }
    // A frame without valid points has no colours either, and needs none.
    return colors ? colors : osg::ref_ptr<osg::Vec4Array>(new osg::Vec4Array);
}

uint8_t colorByte(float component)
{
    return static_cast<uint8_t>(static_cast<int>(component * 255.0f));
}

// Hands `store` every pixel's point in pixel order: the frame's point with y and z times
// the sign, coloured; or NaN in black with alpha 255 where the pixel has no point.
template <class Store>
void walkPoints(const DepthDataSet& frame, int dataType, bool radialDistances, bool invertZAxis, Store&& store)
{
    const float sign = invertZAxis ? -1.0f : 1.0f;
    const osg::Vec3Array& points = *frame.getPoints();
    const std::vector<int32_t>& indexMap = *frame.getIndexMap();
    const osg::ref_ptr<osg::Vec4Array> colors = colorsFor(frame, dataType, radialDistances);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const pcl::PointXYZRGB invalid(nan, nan, nan, 0, 0, 0);
    const auto pixels = static_cast<uint32_t>(frame.getWidth() * frame.getHeight());
    size_t k = 0;
    for (uint32_t i = 0; i < pixels; ++i) {
        if (indexMap[i] == -1) {
            store(i, invalid);
            continue;
        }
        const osg::Vec3f& source = points.at(k);
        const osg::Vec4f& color = colors->at(k);
        store(i, pcl::PointXYZRGB(source.x(), source.y() * sign, source.z() * sign, colorByte(color.r()),
                                  colorByte(color.g()), colorByte(color.b())));
        ++k;
    }
}

// The organised cloud, one point per pixel; for the binary PCD writer.
pcl::PointCloud<pcl::PointXYZRGB> buildCloud(const DepthDataSet& frame, int dataType, bool radialDistances,
                                             bool invertZAxis)
{
    pcl::PointCloud<pcl::PointXYZRGB> cloud(static_cast<uint32_t>(frame.getWidth()),
                                            static_cast<uint32_t>(frame.getHeight()));
    cloud.is_dense = false;
    cloud.sensor_origin_ = kSensorOrigin;
    cloud.sensor_orientation_ = kSensorOrientation;
    walkPoints(frame, dataType, radialDistances, invertZAxis,
               [&cloud](uint32_t i, const pcl::PointXYZRGB& point) { cloud[i] = point; });
    return cloud;
}

// The same cloud in the library's generic form, as pcl::toPCLPointCloud2 makes it (fields
// x, y, z and rgb, 32 bytes a point), built in place instead of converted: for the other
// writers, whose files are the same either way.
pcl::PCLPointCloud2 buildBlob(const DepthDataSet& frame, int dataType, bool radialDistances, bool invertZAxis)
{
    pcl::PCLPointCloud2 blob;
    pcl::toPCLPointCloud2(pcl::PointCloud<pcl::PointXYZRGB>(), blob);  // the fields
    blob.width = static_cast<uint32_t>(frame.getWidth());
    blob.height = static_cast<uint32_t>(frame.getHeight());
    blob.is_dense = false;
    blob.row_step = blob.point_step * blob.width;
    blob.data.resize(size_t{blob.row_step} * blob.height);
    static_assert(sizeof(pcl::PointXYZRGB) == 32, "the generic form's point step");
    uint8_t* data = blob.data.data();
    walkPoints(frame, dataType, radialDistances, invertZAxis, [data](uint32_t i, const pcl::PointXYZRGB& point) {
        std::memcpy(data + size_t{i} * sizeof point, &point, sizeof point);
    });
    return blob;
}

int writeWithPcl(const pcl::PCLPointCloud2& blob, const std::string& path, int fileType)
{
    if (fileType == FileSaveInfo::PcdText) {
        pcl::PCDWriter writer;
        writer.setMapSynchronization(false);
        return writer.writeASCII(path, blob, kSensorOrigin, kSensorOrientation, kTextPrecision);
    }
    pcl::PLYWriter writer;
    return fileType == FileSaveInfo::PlyBinary
               ? writer.writeBinary(path, blob, kSensorOrigin, kSensorOrientation, false)
               : writer.writeASCII(path, blob, kSensorOrigin, kSensorOrientation, kTextPrecision, false);
}

// The binary PCD writer reserves the whole file before it writes and throws when the disk
// is full. The other writers ignore failed writes and would leave a file cut short as
// written: they write into memory, and the file is copied to its place with every write
// checked.
bool writeCloud(const DepthDataSet& frame, const std::string& path, int dataType, int fileType,
                bool radialDistances, bool invertZAxis)
{
    if (fileType == FileSaveInfo::PcdBinary) {
        pcl::PCDWriter writer;
        writer.setMapSynchronization(false);
        return writer.writeBinary(path, buildCloud(frame, dataType, radialDistances, invertZAxis)) == 0;
    }
    const pcl::PCLPointCloud2 blob = buildBlob(frame, dataType, radialDistances, invertZAxis);
    const MemoryFile memory;
    QString error = QCoreApplication::translate("DataWriter", "The file cannot be prepared in memory.");
    if (memory.isOpen()) {
        if (writeWithPcl(blob, memory.path(), fileType) != 0) {
            return false;
        }
        if (memory.copyTo(path, error)) {
            return true;
        }
    }
    showErrorMessageAsync(dataLayerLogSources().fileIO, QStringLiteral("savePointCloud"),
                          QCoreApplication::translate("DataWriter", "Failed to write point cloud file %1")
                              .arg(QString::fromUtf8(path.c_str())),
                          error);
    return false;
}

}  // namespace

namespace DataWriter {

bool savePointCloud(const DepthDataSetPtr& frame, const std::string& path, int dataType, int fileType,
                    bool radialDistances, bool invertZAxis)
{
    if (fileType < FileSaveInfo::PcdBinary || fileType == FileSaveInfo::DeviceSettingsFile) {
        postLogMessage(VeldoViewer::Error, dataLayerLogSources().fileIO,
                       QStringLiteral("Format %1 is not a point cloud format").arg(fileType));
        return false;
    }
    // The cloud has one point per pixel, found through the index map.
    if (!frame || !frame->getPoints() || !frame->getIndexMap() ||
        frame->getIndexMap()->size() < frame->getWidth() * frame->getHeight()) {
        const QString name = dataTypeNames().value(static_cast<FileSaveInfo::DataType>(dataType),
                                                   QString::number(dataType));
        postLogMessage(VeldoViewer::Error, dataLayerLogSources().fileIO, QStringLiteral("Invalid point cloud data for %1").arg(name));
        return false;
    }
    if (fileType > FileSaveInfo::DeviceSettingsFile) {
        return false;
    }
    if (!writeCloud(*frame, path, dataType, fileType, radialDistances, invertZAxis)) {
        return false;
    }
    postLogMessage(VeldoViewer::Info, dataLayerLogSources().fileIO,
                   QCoreApplication::translate("DataWriter", "Saved point cloud to file %1.")
                       .arg(QString::fromUtf8(path.c_str())));
    return true;
}

}  // namespace DataWriter
