// The thread a camera acquires on: it runs the consumer helper's blocking grab loop on the
// camera's device (5 buffers, a 3000 ms wait per buffer) and hands every buffer to the
// camera's grab callback, which decides when the loop ends. What the loop throws ends the
// thread and is reported as "Failed to acquire images.".
//
// The camera creates it without a parent and it deletes itself (deleteLater) once its run
// has ended, so the camera holds it only by a guarded pointer.
#pragma once

#include <GrabResources.h>

#include <QThread>

#include <vector>

class Camera;

class GrabThread : public QThread {
    Q_OBJECT

public:
    using GrabCallback = bool (Camera::*)(GenTLConsumerImplHelper::GrabResult,
                                          std::vector<GenTLConsumerImplHelper::PartInfo>);

    GrabThread(Camera* camera, GrabCallback grabCallback);
    ~GrabThread() override;

protected:
    void run() override;

private:
    Camera* camera;  // not owned
    GrabCallback grabCallback;
};
