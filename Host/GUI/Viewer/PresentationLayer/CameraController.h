// The one owner of the viewer's current camera. It turns the device the user picks into a
// Camera, opens it, gives it its initial configuration, starts continuous acquisition and
// announces every step through six signals, all carrying the Camera concerned:
//
//   a new device while another grabs:  cameraToBeDisconnected(old), cameraDisconnected(old),
//                                       cameraChanged(nullptr), cameraChanged(new),
//                                       cameraConnected(new), grabStarted(new)
//
// It also owns the five camera actions of the main window (their texts and icons are the
// window's) and keeps them enabled as the camera's state allows. A camera that is unplugged
// or lost on the network is closed once and then retried every second until it opens again,
// when it is configured and grabs once more by itself; Open stays disabled meanwhile. A
// Rescan that finds no camera meanwhile leaves it current and the retries going.
//
// One controller per process, made on first use and deleted at exit; GUI thread only. The
// one signal that comes in from another thread, Camera::removed, is taken queued.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class Camera;
class QAction;
class QTimer;

class CameraController : public QObject {
    Q_OBJECT

public:
    static constexpr int kReconnectIntervalMs = 1000;

    static CameraController* instance();
    ~CameraController() override;

    // Null when no device is selected.
    Camera* camera() const { return currentCamera.get(); }
    bool isCameraOpen() const;
    bool isGrabbing() const;

    // Each made on its first call (without text or icon) and the same object afterwards.
    QAction* openAction();
    QAction* closeAction();
    QAction* startGrabAction();
    QAction* stopGrabAction();
    QAction* autoConfigureAction();

signals:
    void cameraChanged(Camera* camera);
    // Opened and configured; acquisition starts right after.
    void cameraConnected(Camera* camera);
    // Still open while this is emitted.
    void cameraToBeDisconnected(Camera* camera);
    void cameraDisconnected(Camera* camera);
    void grabStarted(Camera* camera);
    void grabStopped(Camera* camera);

public slots:
    // Replaces the current camera by one for this device and brings it up, even when it is
    // the device already current. A device that does not open stays current, closed. An
    // empty name (no device listed) leaves no camera current, unless the current one is lost
    // and still retried.
    void setCameraId(QString strUniqueName);
    // Opens the current camera and brings it up; false when there is none or it does not
    // open (its own failure report is the camera's).
    bool openCamera();
    // The camera stays current, so that it can be opened again.
    void closeCamera();
    // False without a camera. A camera that grabs already keeps its one acquisition.
    bool startContinuousGrab();
    // Returns once the acquisition thread has ended.
    void stopContinuousGrab();
    // Arms the automatic exposure and depth-range configuration over the next frames.
    void autoConfigureCamera();
    // Closes and deletes the current camera.
    void shutDown();

private slots:
    void updateActions();
    void configureInitially();
    void discardCamera();

private:
    CameraController();

    // What follows every successful open.
    void bringUp();
    // Once per camera object: its removal closes it and starts the retries, but only while
    // it is still the current camera when the GUI thread gets to it.
    void watchRemoval(Camera* camera);
    bool isCurrent(const QPointer<Camera>& camera) const;
    // The retries run (a removal started them and no camera has opened since) and the
    // current camera is closed.
    bool isAwaitingReturn() const;
    QAction* makeAction(QAction*& action, const char* slot);

    std::unique_ptr<Camera> currentCamera;
    QAction* openCameraAction = nullptr;
    QAction* closeCameraAction = nullptr;
    QAction* startAction = nullptr;
    QAction* stopAction = nullptr;
    QAction* autoConfigAction = nullptr;
    QTimer* reconnectTimer = nullptr;
    // The camera object that carries the removal connections; cleared when it is deleted,
    // so that a later object at the same address is never taken for it.
    QPointer<Camera> removalWatched;
};
