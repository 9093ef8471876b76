// The grab callback of a camera: every buffer of the grab loop is checked to be the
// multi-part frame the viewer shows (a point cloud, an intensity part and an optional
// confidence part of one geometry), given to the automatic configuration, copied into a
// frame with the depth range and invalid-data value in force, and published. Runs on the
// grab thread.
#include "Camera.h"

#include "DataLayerLogSources.h"
#include "ViewerLog.h"

#include <GenICam/GCException.h>

#include <boost/make_shared.hpp>

#include <exception>

namespace {

// PFNC codes of the formats the parts may have.
namespace PixelFormat {
constexpr uint64_t Coord3D_ABC32f = 0x026000C0;
constexpr uint64_t Mono16 = 0x01100007;
constexpr uint64_t Confidence16 = 0x011000C7;
constexpr uint64_t Mono8 = 0x01080001;
constexpr uint64_t Confidence8 = 0x010800C6;
}  // namespace PixelFormat

constexpr size_t kRangePart = 0;
constexpr size_t kIntensityPart = 1;
constexpr size_t kConfidencePart = 2;
// Three 32-bit floats x, y, z.
constexpr size_t kPointBytes = 12;
// The third part's formats in the order they are tried; the first that matches decides.
constexpr uint64_t kConfidenceFormats[] = {PixelFormat::Confidence8, PixelFormat::Mono8, PixelFormat::Confidence16,
                                           PixelFormat::Mono16};

// The range the frames carry while the camera's cannot be read.
constexpr float kDefaultDepthMin = 0.0f;
constexpr float kDefaultDepthMax = 13325.0f;

const QString& cameraSource() { return dataLayerLogSources().camera; }

void logError(const QString& message) { postLogMessage(VeldoViewer::Error, cameraSource(), message); }

QString decimal(uint64_t value) { return QString::number(value); }

// The text of the exception being handled; call it only inside a catch block.
QString currentFailure()
{
    try {
        throw;
    } catch (const GenICam::GenericException& exception) {
        return QString::fromLatin1(exception.GetDescription());
    } catch (const std::exception& exception) {
        return QString::fromLocal8Bit(exception.what());
    } catch (...) {
        return Camera::tr("an unknown error");
    }
}

// width x height x bytesPerPixel, or false when the product does not fit: a part
// claiming such a size can only be wrong.
bool partBytes(size_t width, size_t height, size_t bytesPerPixel, size_t& bytes)
{
    size_t pixels = 0;
    return !__builtin_mul_overflow(width, height, &pixels) && !__builtin_mul_overflow(pixels, bytesPerPixel, &bytes);
}

bool holdsExactly(const GenTLConsumerImplHelper::PartInfo& part, size_t width, size_t height, size_t bytesPerPixel)
{
    size_t bytes = 0;
    return partBytes(width, height, bytesPerPixel, bytes) && part.dataSize == bytes;
}

}  // namespace

bool Camera::onImageGrabbed(GrabResult result, std::vector<PartInfo> parts)
{
    // The loop calls back on its own thread, the recorded grab thread.
    if (QThread::currentThread()->isInterruptionRequested()) {
        return false;
    }
    if (result.status == GenTLConsumerImplHelper::Timeout) {
        if (!connected) {
            return false;
        }
        // A real device access: on a camera that is gone it fires the removal callback.
        const bool answers = device && device->IsConnected();
        connected = answers;
        return answers;
    }
    if (result.status != GenTLConsumerImplHelper::Ok) {
        logError(tr("Incomplete image or grab error."));
        return true;
    }
    if (!checkParts(parts)) {
        logError(tr("Consistency check of multi part image failed."));
        return true;
    }

    const PartInfo& range = parts[kRangePart];
    const auto* points = static_cast<const float*>(range.base);
    if (autoConfigArmed) {
        takeAutoConfigurationStep(static_cast<int64_t>(result.timestamp), range.width, range.height, points);
    }
    float depthMinimum = kDefaultDepthMin;
    float depthMaximum = kDefaultDepthMax;
    readDepthRange(depthMinimum, depthMaximum);

    DepthDataSet::ConfidenceSource confidence;
    if (parts.size() == 3) {
        const PartInfo& part = parts[kConfidencePart];
        const bool eightBit =
            part.dataFormat == PixelFormat::Confidence8 || part.dataFormat == PixelFormat::Mono8;
        confidence = {part.base, eightBit ? DepthDataSet::ConfidenceSource::SampleBits::Eight
                                          : DepthDataSet::ConfidenceSource::SampleBits::Sixteen};
    }
    const DepthDataSetPtr frame =
        boost::make_shared<DepthDataSet>(range.width, range.height, parts[kIntensityPart].base, confidence, points,
                                         depthMinimum, depthMaximum, invalidValue.load());
    emit depthDataAvailable(frame);
    return true;
}

bool Camera::checkParts(const std::vector<PartInfo>& parts)
{
    if (parts.size() < 2) {
        logError(tr("Not enough components in multi-part image. At least range and intensity parts must be enabled."));
        return false;
    }
    const PartInfo& range = parts[kRangePart];
    if (range.dataFormat != PixelFormat::Coord3D_ABC32f) {
        logError(tr("Unexpected format for image part 0. Expected: Coord3D_ABC32f (%1), received: %2.")
                     .arg(decimal(PixelFormat::Coord3D_ABC32f), decimal(range.dataFormat)));
        return false;
    }
    if (!holdsExactly(range, range.width, range.height, kPointBytes)) {
        logError(tr("Image part 0: Mismatch between width, height, and size. Width = %1, height = %2, size = %3")
                     .arg(decimal(range.width), decimal(range.height), decimal(range.dataSize)));
        return false;
    }
    // The range part's geometry is the frame's from here on.
    const size_t width = range.width;
    const size_t height = range.height;

    if (parts[kIntensityPart].dataFormat != PixelFormat::Mono16) {
        logError(tr("Unexpected format for image part %1. Expected: %2, received: %3.")
                     .arg(decimal(kIntensityPart), decimal(PixelFormat::Mono16),
                          decimal(parts[kIntensityPart].dataFormat)));
        return false;
    }
    if (!checkPart(parts, kIntensityPart, PixelFormat::Mono16, width, height)) {
        return false;
    }

    // A fourth part and beyond are not looked at.
    if (parts.size() != 3) {
        return true;
    }
    for (const uint64_t format : kConfidenceFormats) {
        if (parts[kConfidencePart].dataFormat == format) {
            return checkPart(parts, kConfidencePart, format, width, height);
        }
    }
    logError(tr("Unexpected format for image part 2. Expected: %1 or %2, received: %3.")
                 .arg(decimal(PixelFormat::Confidence8), decimal(PixelFormat::Confidence16),
                      decimal(parts[kConfidencePart].dataFormat)));
    return false;
}

bool Camera::checkPart(const std::vector<PartInfo>& parts, size_t index, uint64_t expectedFormat, size_t width,
                       size_t height)
{
    size_t bytesPerPixel = 0;
    switch (expectedFormat) {
    case PixelFormat::Mono8:
    case PixelFormat::Confidence8: bytesPerPixel = 1; break;
    case PixelFormat::Mono16:
    case PixelFormat::Confidence16: bytesPerPixel = 2; break;
    default: return false;
    }
    const PartInfo& part = parts[index];
    if (part.dataFormat != expectedFormat) {
        return false;
    }
    if (part.width != width || part.height != height || !holdsExactly(part, width, height, bytesPerPixel)) {
        logError(tr("Inconsistent width, height, or size for part %1. width = %2, height = %3, size = %4.")
                     .arg(decimal(index), decimal(part.width), decimal(part.height), decimal(part.dataSize)));
        return false;
    }
    return true;
}

void Camera::readDepthRange(float& minimum, float& maximum)
{
    if (!depthRangeReadable) {
        return;
    }
    // Cached values of the node map: a frame does not reach the camera for them.
    try {
        const float readMinimum = static_cast<float>(depthMin->GetValue());
        const float readMaximum = static_cast<float>(depthMax->GetValue());
        minimum = readMinimum;
        maximum = readMaximum;
    } catch (...) {
        CAMERA_CRITICAL_LINE_OF("onImageGrabbed", tr("Camera::onImageGrabbed: Failed to access DepthMin or DepthMax."));
        // The depth colours change with the range: the user learns why, once.
        logError(tr("Failed to access DepthMin or DepthMax: %1. The depth range %2 to %3 mm is used until the camera "
                    "is opened again.")
                     .arg(currentFailure(), QString::number(kDefaultDepthMin), QString::number(kDefaultDepthMax)));
        // For every later frame of this open camera.
        depthRangeReadable = false;
        minimum = kDefaultDepthMin;
        maximum = kDefaultDepthMax;
    }
}
