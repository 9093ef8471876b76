/*
 * Times clicks on a view's point-cloud widget. The point under the shown frame's centre pixel is
 * projected into widget coordinates, a synthetic press and release are sent there, and pointPicked
 * signals are counted to learn how many clicks picked.
 */
#include "ClickLatency.h"

#include "OSGWidget.h"
#include "ViewBase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <osg/Camera>
#include <osg/Viewport>

namespace {

// Where a scene point shows in the widget, in its own (device-independent) coordinates.
QPointF widgetPositionOf(const osg::Camera& camera, const osg::Vec3f& point, qreal ratio)
{
    const osg::Viewport& viewport = *camera.getViewport();
    const osg::Vec3d window = osg::Vec3d(point) * camera.getViewMatrix() * camera.getProjectionMatrix() *
                              viewport.computeWindowMatrix();
    // OpenGL window y grows upward and Qt's grows downward, hence the flip; dividing by the ratio
    // turns device pixels back into widget units. Window y 200 in a 1200-pixel viewport at ratio 2
    // gives (1200-200)/2 = 500.
    return QPointF(window.x() / ratio, (viewport.height() - window.y()) / ratio);
}

void send(QWidget& widget, QEvent::Type type, QPointF at)
{
    // Both events name the left button. Held buttons are left on press and none on release, as
    // after a real release.
    QMouseEvent event(type, at, widget.mapToGlobal(at.toPoint()), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

}  // namespace

ClickTimes measureClicks(QWidget& view, int clicks)
{
    ClickTimes times;
    auto* widget = view.findChild<OSGWidget*>();
    // Without a widget, frame or viewport there is nothing to aim at, so empty times are returned.
    if (widget == nullptr || !widget->depthData() || widget->getCamera()->getViewport() == nullptr) {
        return times;
    }
    const DepthDataSetPtr frame = widget->depthData();
    // For a 640x480 frame, the aim is the point of pixel (320, 240).
    const QPointF at = widgetPositionOf(*widget->getCamera(),
                                        frame->getPoint(frame->getWidth() / 2, frame->getHeight() / 2),
                                        widget->devicePixelRatioF());
    // The lambda captures times by reference, so the connection is ended before returning.
    const QMetaObject::Connection counting =
        QObject::connect(widget, QOverload<size_t, size_t, DepthDataSetPtr>::of(&OSGWidget::pointPicked),
                         [&times](size_t, size_t, DepthDataSetPtr) { ++times.picks; });
    for (int i = 0; i < clicks; ++i) {
        QElapsedTimer timer;
        timer.start();
        send(*widget, QEvent::MouseButtonPress, at);
        send(*widget, QEvent::MouseButtonRelease, at);
        // sendEvent delivers synchronously, so this time includes the pick that runs inside the
        // release.
        times.milliseconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // The repaints the clicks asked for come between clicks, as they would for a user.
        QCoreApplication::processEvents();
    }
    QObject::disconnect(counting);
    return times;
}
