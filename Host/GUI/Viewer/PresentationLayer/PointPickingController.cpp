/*
 * Implements the controller: a pick's column and row are checked against the frame, read into a
 * PickedPointInfo (point, intensity, confidence, radial distance and the mean distance of a window
 * around the pixel) and emitted. While a camera is connected, each of its frames replays the
 * stored pick's column and row through the same path, so the values follow the stream; clearing
 * the pick stops that. Failures while reading a frame are logged and the previous pick stays.
 */
#include "PointPickingController.h"

#include "LogSourceNames.h"
#include "ReportLine.h"

#include <GenICam/GCException.h>

#include <QAction>

#include <algorithm>
#include <exception>

namespace {

// The same two strings serve connect and disconnect, so removeCamera undoes exactly the connection
// setCamera made; string-based connection lets the camera be any QObject with that signal.
const char* const kFrameSignal = SIGNAL(depthDataAvailable(DepthDataSetPtr));
const char* const kFrameSlot = SLOT(setDepthDataSet(DepthDataSetPtr));

}  // namespace

PointPickingController::PointPickingController(QObject* parent) : QObject(parent)
{
    // Frames arrive queued from the grab thread.
    registerDepthDataSetPtrMetaType();
    registerPickedPointInfoMetaType();
}

PointPickingController::~PointPickingController() = default;

QAction* PointPickingController::pointPickingAction()
{
    // Built lazily and parented to the controller, so it is deleted with it; the triggered
    // connection is made only once.
    if (pickingAction == nullptr) {
        pickingAction = new QAction(this);
        connect(pickingAction, &QAction::triggered, this, &PointPickingController::clearPickedPoint);
    }
    return pickingAction;
}

void PointPickingController::setCamera(QObject* newCamera)
{
    // The previous camera is disconnected first, so switching never leaves two sources refreshing
    // the pick; for null this is all that happens.
    removeCamera();
    if (newCamera != nullptr) {
        camera = newCamera;
        connect(newCamera, kFrameSignal, this, kFrameSlot);
    }
}

void PointPickingController::removeCamera()
{
    // camera is a QPointer, so it reads null once the camera object is gone and the disconnect is
    // skipped.
    if (camera) {
        disconnect(camera, kFrameSignal, this, kFrameSlot);
    }
    camera = nullptr;
}

void PointPickingController::setDepthDataSet(DepthDataSetPtr depthData)
{
    // Without a pick, frames are ignored; with one, its column and row are read again from the new
    // frame, and the replaced pick keeps them for the next frame.
    if (pickedPoint) {
        handlePointPicking(pickedPoint->getCol(), pickedPoint->getRow(), std::move(depthData));
    }
}

void PointPickingController::clearPickedPoint()
{
    // Reset before emitting, so receivers asking currentPick already see null.
    pickedPoint.reset();
    emit pickedPointCleared();
}

void PointPickingController::handlePointPicking(size_t u, size_t v, DepthDataSetPtr depthData)
{
    // Also a refresh for a frame in which the pick lies outside: the old values stay.
    if (!depthData || !depthData->getPoints() || u >= depthData->getWidth() || v >= depthData->getHeight()) {
        // Returns without emitting; pickedPoint is left unchanged.
        return;
    }
    try {
        const osg::Vec3f point = depthData->getPoint(u, v);
        // 16 bits: a frame without the image gives 65535.
        const auto intensity = static_cast<uint16_t>(depthData->getIntensity(u, v));
        const auto confidence = static_cast<uint16_t>(depthData->getConfidence(u, v));
        const float distance = depthData->getRadialDistance(u, v);
        const float mean = meanDistance(*depthData, u, v);
        // Replaced only after every read succeeded, so a throw midway keeps the previous pick.
        pickedPoint = std::make_shared<const PickedPointInfo>(u, v, point, intensity, confidence, distance, mean);
        emit pickedPointInfoAvailable(*pickedPoint);
    } catch (const GenICam::GenericException&) {
        // The source names are built once, on the first failure, as a function-local static.
        static const VeldoViewer::LogSourceNames sources = VeldoViewer::LogSourceNames::translated();
        VIEWER_CRITICAL_LINE(tr("Handling Pointpicking failed!"), sources.view3D);
    } catch (const std::exception&) {
        static const VeldoViewer::LogSourceNames sources = VeldoViewer::LogSourceNames::translated();
        VIEWER_CRITICAL_LINE(tr("Handling Pointpicking failed!"), sources.view3D);
    } catch (...) {
        static const VeldoViewer::LogSourceNames sources = VeldoViewer::LogSourceNames::translated();
        VIEWER_CRITICAL_LINE(tr("Handling Pointpicking failed!"), sources.view3D);
    }
}

float PointPickingController::meanDistance(const DepthDataSet& frame, uint64_t u, uint64_t v) const
{
    if (!frame.getPoints() || frame.getWidth() == 0 || frame.getHeight() == 0) {
        return 0.0f;
    }
    // The window is cut at the border, not shifted; invalid pixels add 0 and still count.
    const auto clamp = [](int64_t value, uint64_t size) {
        // Limits to 0..size-1; the early return guarantees size is at least 1, so size - 1 is
        // never negative.
        return static_cast<uint64_t>(std::clamp<int64_t>(value, 0, static_cast<int64_t>(size) - 1));
    };
    const int64_t col = static_cast<int64_t>(u);
    const int64_t row = static_cast<int64_t>(v);
    // windowWidth / 2 is 4 for 9. At column 2 of a 640-wide frame: left = clamp(-2) = 0, right =
    // 6, so 7 columns; at column 100 it is 96..104, 9 columns.
    const uint64_t left = clamp(col - windowWidth / 2, frame.getWidth());
    const uint64_t right = clamp(col + windowWidth / 2, frame.getWidth());
    const uint64_t top = clamp(row - windowHeight / 2, frame.getHeight());
    const uint64_t bottom = clamp(row + windowHeight / 2, frame.getHeight());
    float sum = 0.0f;
    for (uint64_t r = top; r <= bottom; ++r) {
        for (uint64_t c = left; c <= right; ++c) {
            sum += frame.getRadialDistance(c, r);
        }
    }
    // The clamp is monotonic, so left <= right and top <= bottom; at the corner (2, 2) this counts
    // 7 × 7 = 49 pixels.
    const uint64_t pixels = (right - left + 1) * (bottom - top + 1);
    return pixels == 0 ? 0.0f : sum / static_cast<float>(pixels);
}
