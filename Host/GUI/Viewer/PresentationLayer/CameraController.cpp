#include "CameraController.h"

#include "Camera.h"
#include "InitialCameraConfiguration.h"
#include "LogSourceNames.h"
#include "OperationErrors.h"

#include <QAction>
#include <QMetaType>
#include <QTimer>

namespace {

const QString& cameraSource()
{
    static const QString source = VeldoViewer::LogSourceNames::translated().camera;
    return source;
}

}  // namespace

CameraController* CameraController::instance()
{
    // Deleted at exit, in reverse order of creation among the other exit-time work: the
    // data layer, started before the first call, is stopped after the controller is gone.
    static const std::unique_ptr<CameraController> controller(new CameraController);
    return controller.get();
}

CameraController::CameraController() : QObject(nullptr), reconnectTimer(new QTimer(this))
{
    qRegisterMetaType<Camera*>("Camera*");
    connect(this, &CameraController::cameraChanged, this, &CameraController::updateActions);
    connect(this, &CameraController::cameraConnected, this, &CameraController::updateActions);
    connect(this, &CameraController::cameraDisconnected, this, &CameraController::updateActions);
    connect(this, &CameraController::grabStarted, this, &CameraController::updateActions);
    connect(this, &CameraController::grabStopped, this, &CameraController::updateActions);

    reconnectTimer->setInterval(kReconnectIntervalMs);
    connect(reconnectTimer, &QTimer::timeout, this, &CameraController::openCamera);
    connect(this, &CameraController::cameraConnected, reconnectTimer, &QTimer::stop);
}

CameraController::~CameraController() { discardCamera(); }

bool CameraController::isCameraOpen() const { return currentCamera && currentCamera->isOpen(); }

bool CameraController::isGrabbing() const { return currentCamera && currentCamera->isGrabbing(); }

// ---- Bringing a camera up and down

void CameraController::setCameraId(QString strUniqueName)
{
    // A Rescan empties the device list before it fills it again, and one that finds nothing
    // names no device: neither is a choice of another camera, and a lost camera that the
    // retries still wait for stays current, to be opened once it answers.
    if (strUniqueName.isEmpty() && isAwaitingReturn()) {
        return;
    }
    discardCamera();
    // The device selector's "No camera found." names no device: a camera made for it could
    // never open, yet would leave Open enabled.
    if (strUniqueName.isEmpty()) {
        return;
    }
    currentCamera = std::make_unique<Camera>(strUniqueName);
    const QPointer<Camera> camera(currentCamera.get());
    emit cameraChanged(camera);
    // A receiver of cameraChanged may have chosen yet another camera.
    if (isCurrent(camera) && camera->open()) {
        bringUp();
    }
}

bool CameraController::openCamera()
{
    if (!currentCamera || !currentCamera->open()) {
        return false;
    }
    bringUp();
    return true;
}

void CameraController::bringUp()
{
    const QPointer<Camera> camera(currentCamera.get());
    watchRemoval(camera);
    configureInitially();
    emit cameraConnected(camera);
    // Receivers of cameraConnected may have replaced or dropped the camera meanwhile.
    if (isCurrent(camera)) {
        camera->startContinuousGrab();
        emit grabStarted(camera);
    }
}

void CameraController::watchRemoval(Camera* camera)
{
    if (removalWatched == camera) {
        return;
    }
    removalWatched = camera;
    // The removal is reported on the thread that found the device gone and reaches the GUI
    // thread later, perhaps after the user chose another camera: then it concerns nothing
    // current any more, and the new camera must neither be closed nor retried.
    const QPointer<Camera> removedCamera(camera);
    connect(camera, &Camera::removed, this, [this, removedCamera] {
            if (isCurrent(removedCamera)) {
                // Retrying before it closes: the actions, set as it closes, never offer Open,
                // which would only try what the retries try, and fail without a word.
                reconnectTimer->start();
                closeCamera();
            }
        }, Qt::QueuedConnection);
}

bool CameraController::isCurrent(const QPointer<Camera>& camera) const
{
    return camera && camera.data() == currentCamera.get();
}

bool CameraController::isAwaitingReturn() const
{
    return reconnectTimer->isActive() && currentCamera && !currentCamera->isOpen();
}

void CameraController::configureInitially()
{
    if (!currentCamera) {
        return;
    }
    GenApi::INodeMap* nodeMap = nullptr;
    if (runReportingExceptions(cameraSource(), QStringLiteral("configureInitially"),
                               tr("Failed to apply initial camera configuration"),
                               [&] { nodeMap = currentCamera->getDeviceNodeMap(); })) {
        configureCameraInitially(nodeMap);
    }
}

void CameraController::closeCamera()
{
    if (!currentCamera) {
        return;
    }
    Camera* camera = currentCamera.get();
    emit cameraToBeDisconnected(camera);
    camera->close();
    emit cameraDisconnected(camera);
}

void CameraController::discardCamera()
{
    if (!currentCamera) {
        return;
    }
    Camera* camera = currentCamera.get();
    if (camera->isOpen()) {
        emit cameraToBeDisconnected(camera);
        camera->close();
        emit cameraDisconnected(camera);
    }
    emit cameraChanged(nullptr);
    currentCamera.reset();
    // The actions were last set while the camera was still there.
    updateActions();
}

void CameraController::shutDown() { discardCamera(); }

// ---- Acquisition

bool CameraController::startContinuousGrab()
{
    if (!currentCamera) {
        return false;
    }
    Camera* camera = currentCamera.get();
    const bool started = camera->startContinuousGrab();
    emit grabStarted(camera);
    return started;
}

void CameraController::stopContinuousGrab()
{
    if (!currentCamera) {
        return;
    }
    Camera* camera = currentCamera.get();
    camera->stopContinuousGrab();
    emit grabStopped(camera);
}

void CameraController::autoConfigureCamera()
{
    runReportingExceptions(cameraSource(), QStringLiteral("autoConfigureCamera"), tr("Failed to configure camera"),
                           [&] {
                               if (currentCamera) {
                                   currentCamera->startAutoConfiguration();
                               }
                           });
}

// ---- Actions

QAction* CameraController::openAction() { return makeAction(openCameraAction, SLOT(openCamera())); }

QAction* CameraController::closeAction() { return makeAction(closeCameraAction, SLOT(closeCamera())); }

QAction* CameraController::startGrabAction() { return makeAction(startAction, SLOT(startContinuousGrab())); }

QAction* CameraController::stopGrabAction() { return makeAction(stopAction, SLOT(stopContinuousGrab())); }

QAction* CameraController::autoConfigureAction()
{
    return makeAction(autoConfigAction, SLOT(autoConfigureCamera()));
}

QAction* CameraController::makeAction(QAction*& action, const char* slot)
{
    if (!action) {
        action = new QAction(this);
        connect(action, SIGNAL(triggered()), this, slot);
        // Born in step with the camera, not enabled until the camera's next change.
        updateActions();
    }
    return action;
}

void CameraController::updateActions()
{
    const bool exists = currentCamera != nullptr;
    const bool open = exists && currentCamera->isOpen();
    const bool grabbing = exists && currentCamera->isGrabbing();
    const auto enable = [](QAction* action, bool enabled) {
        if (action) {
            action->setEnabled(enabled);
        }
    };
    // While the retries wait for a lost camera to answer, a click on Open could do nothing
    // else; the first retry that finds it back opens it.
    enable(openCameraAction, exists && !open && !reconnectTimer->isActive());
    enable(closeCameraAction, open);
    enable(startAction, open && !grabbing);
    enable(stopAction, grabbing);
    enable(autoConfigAction, grabbing);
}
