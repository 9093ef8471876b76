#include "GrabThread.h"

#include "Camera.h"
#include "DataLayerLogSources.h"
#include "OperationErrors.h"

namespace {

constexpr size_t kGrabBufferCount = 5;
constexpr uint32_t kGrabTimeoutMs = 3000;

}  // namespace

GrabThread::GrabThread(Camera* camera, GrabCallback grabCallback) : camera(camera), grabCallback(grabCallback) {}

GrabThread::~GrabThread() { camera = nullptr; }

void GrabThread::run()
{
    setPriority(QThread::NormalPriority);
    if (!camera || !camera->device) {
        return;
    }
    // Also the failures the loop raises before grabbing (the device closed, a grab already
    // running) end here, each reported once.
    runReportingExceptions(dataLayerLogSources().camera, QStringLiteral("run"), tr("Failed to acquire images."), [this] {
        camera->device->GrabContinuous(kGrabBufferCount, kGrabTimeoutMs, camera, grabCallback);
    });
}
