// Continuous acquisition of a camera: the grab thread started and stopped on the GUI thread.
#include "Camera.h"

#include "DataLayerLogSources.h"
#include "ViewerLog.h"

bool Camera::startContinuousGrab()
{
    if (isGrabbing()) {
        return true;
    }
    // A loop that ended by itself may still be leaving its thread; the device takes one
    // loop at a time.
    if (GrabThread* ended = grabThread.data()) {
        ended->wait();
    }
    // The thread owns itself: it is deleted on the GUI thread once its run has ended.
    auto* thread = new GrabThread(this, &Camera::onImageGrabbed);
    thread->setObjectName(QStringLiteral("Camera::GrabThread"));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    grabThread = thread;
    grabbing = true;
    thread->start(QThread::InheritPriority);
    postLogMessage(VeldoViewer::Info, dataLayerLogSources().camera, tr("Started continuous image acquisition."));
    return true;
}

void Camera::stopContinuousGrab()
{
    if (device && grabbing) {
        // A thread whose run has ended may have deleted itself already; then there is
        // nothing to interrupt or wait for.
        if (GrabThread* thread = grabThread.data()) {
            thread->requestInterruption();
            thread->wait();
        }
        grabThread.clear();
        postLogMessage(VeldoViewer::Info, dataLayerLogSources().camera, tr("Stopped image acquisition."));
    }
    grabbing = false;
    // The grab thread has ended, so its run's state is this thread's to reset.
    abandonAutoConfiguration();
}
