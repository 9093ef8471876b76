/*
 * Runs the save loop and the image files of the data writer: save walks allDataTypes, keeps the
 * kinds whose bit is set in the request, and sends each one by file type either to saveImage,
 * through imageForType, or to savePointCloud. Each image writer is a function-local static, made
 * on the first save of its format and reused by later calls.
 */
#include "DataWriter.h"

#include "DataLayerLogSources.h"
#include "PngWriter.h"
#include "TiffWriter.h"
#include "ViewerLog.h"

#include <QCoreApplication>

namespace {

// The folder and the file name are joined with no separator added; a kind without a file name
// gives the folder alone.
std::string pathOf(const FileSaveInfo& info, int dataType)
{
    return (info.folder + info.fileNames.value(dataType)).toUtf8().toStdString();
}

// Image file types form the range TiffGray16 to PngRgb8; any type outside it, except
// DeviceSettingsFile, goes to the point cloud writer.
bool isImageFileType(int fileType)
{
    return fileType >= FileSaveInfo::TiffGray16 && fileType <= FileSaveInfo::PngRgb8;
}

}  // namespace

namespace DataWriter {

bool save(const DepthDataSetPtr& frame, const FileSaveInfo& info)
{
    bool result = true;
    const auto mask = static_cast<uint32_t>(info.dataTypes);
    for (const FileSaveInfo::DataType dataType : allDataTypes()) {
        if ((mask & static_cast<uint32_t>(dataType)) == 0) {
            continue;
        }
        // A kind without a file type is written as TiffGray16.
        const int fileType = info.fileTypes.value(dataType, FileSaveInfo::TiffGray16);
        bool ok = false;
        if (fileType == FileSaveInfo::DeviceSettingsFile) {
            // The settings file is the caller's; any other kind asked for it is not written.
            ok = dataType == FileSaveInfo::DeviceSettings;
        } else if (isImageFileType(fileType)) {
            const Image image = imageForType(frame, dataType, info);
            // Only logged: the save is still attempted, and its result decides ok.
            if (image.getData() == nullptr) {
                postLogMessage(VeldoViewer::Error, dataLayerLogSources().fileIO,
                               QStringLiteral("Invalid image data for %1 ").arg(dataTypeNames().value(dataType)));
            }
            ok = saveImage(image, pathOf(info, dataType), fileType);
        } else {
            ok = savePointCloud(frame, pathOf(info, dataType), dataType, fileType, info.radialDistances,
                                info.invertZAxis);
        }
        // ok is computed before this line, so every requested kind is still written after a
        // failure. For example, with kinds A, B and C requested and B failing, all three are
        // attempted and save returns false.
        result = result && ok;
    }
    return result;
}

Image imageForType(const DepthDataSetPtr& frame, int dataType, const FileSaveInfo& info)
{
    if (!frame || !frame->getPoints()) {
        return Image();
    }
    switch (dataType) {
    case FileSaveInfo::RangeMapGray: return frame->getRangeMapGray16(info.radialDistances);
    case FileSaveInfo::RangeMapColor: return frame->getRangeMapColor(info.radialDistances);
    case FileSaveInfo::ImageIntensity: return frame->getIntensityImage();
    case FileSaveInfo::ImageConfidence: return frame->getConfidenceImage();
    default: return Image();
    }
}

bool saveImage(const Image& image, const std::string& path, int fileType)
{
    bool ok = false;
    switch (fileType) {
    case FileSaveInfo::PngGray8:
    case FileSaveInfo::PngGray16:
    case FileSaveInfo::PngRgb8: {
        // Initialized once, on the first PNG save, under C++'s thread-safe static initialization.
        static const PngWriter pngWriter;
        ok = pngWriter.saveImage(image, path, fileType);
        break;
    }
    case FileSaveInfo::TiffGray16:
    case FileSaveInfo::TiffGray8:
    case FileSaveInfo::TiffRgb8: {
        // Created on the first TIFF, which installs libtiff's handlers.
        static const TiffWriter tiffWriter;
        ok = tiffWriter.saveImage(image, path, fileType);
        break;
    }
    default:
        // Unknown types return here, before the success log.
        return false;
    }
    if (ok) {
        postLogMessage(VeldoViewer::Info, dataLayerLogSources().fileIO,
                       QCoreApplication::translate("DataWriter", "Saved image to file %1.")
                           .arg(QString::fromUtf8(path.c_str())));
    }
    return ok;
}

}  // namespace DataWriter
