/*
 * Runs one measured phase: builds a main window with an MDI area holding one instrumented view per
 * requested kind, plus PaintMeters on their OpenGL surfaces. It can optionally wire in the Pixel
 * Information dock and picking controller. Once the window is exposed, it connects the views to a
 * FrameFeeder and runs a warm-up. It then clears every counter, measures for the requested
 * seconds, and collects the feeder's figures and the application's busy time. Each ViewStats lives
 * behind a unique_ptr, so the references held by views and meters stay valid while the result
 * vector grows.
 */
#include "SandboxPhase.h"

#include "FrameFeeder.h"
#include "GuiBusyMeter.h"
#include "PaintMeter.h"
#include "PickedPointInfoDock.h"
#include "PointPickingController.h"
#include "ViewCatalog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QOpenGLWidget>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// Runs a local event loop so that frames, updates and paints keep flowing; the delay is truncated
// to whole milliseconds, so 0.3 s becomes 300 ms.
void runEventsFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000.0), &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls for up to 10 s, handling events for 20 ms per round, until the native window exists and is
// exposed.
bool waitUntilExposed(QWidget& window)
{
    const QDeadlineTimer deadline(10000);
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// What the user sees: the X server's picture of the window, composed OpenGL widgets and all.
bool saveScreenshot(QWidget& window, const QString& file)
{
    QPixmap shot;
    // Grabs the native window from its screen first; if there is no screen or the grab comes back
    // empty, it falls back to rendering the widget itself.
    if (QScreen* screen = window.screen()) {
        shot = screen->grabWindow(window.winId());
    }
    if (shot.isNull()) {
        shot = window.grab();
    }
    return !shot.isNull() && shot.save(file, "PNG");
}

}  // namespace

PhaseResult runPhase(const SandboxOptions& options, const QString& label, const QStringList& kinds,
                     const std::vector<synthetic_frames::SyntheticFrame>& frames, const QString& screenshot)
{
    PhaseResult result;
    result.label = label;
    // The default size depends on the view count: a single view gets 960x720, two or more get
    // 1920x1200.
    result.windowSize = options.windowSize.isValid()
                            ? options.windowSize
                            : (kinds.size() == 1 ? QSize(960, 720) : QSize(1920, 1200));

    FrameFeeder feeder(frames, options.framesPerSecond);
    PointPickingController controller;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("viewer-sandbox"));
    auto* area = new QMdiArea(&window);
    window.setCentralWidget(area);

    std::vector<ViewBase*> views;
    for (const QString& name : kinds) {
        const ViewKind* kind = findViewKind(name);
        result.views.push_back(std::make_unique<ViewStats>());
        ViewStats& stats = *result.views.back();
        stats.name = name;
        // The stats object is passed in before the view exists, so counting starts with the first
        // prepare step.
        ViewBase* view = kind->create(stats);
        QMdiSubWindow* sub = area->addSubWindow(view);
        sub->setWindowTitle(kind->title);
        // findChildren does not include the view itself, so a view that is itself a QOpenGLWidget
        // gets its meter from the check below instead. Each meter is parented to its widget.
        for (QOpenGLWidget* surface : view->findChildren<QOpenGLWidget*>()) {
            new PaintMeter(surface, stats);
        }
        if (auto* surface = qobject_cast<QOpenGLWidget*>(view)) {
            new PaintMeter(surface, stats);
        }
        views.push_back(view);
    }
    // The wiring matches the viewer: a pick in any view goes to the controller, and its answer
    // goes to the dock and back to every view.
    if (options.dock) {
        auto* dock = new PickedPointInfoDock(QObject::tr("Pixel Information"), &window);
        dock->setObjectName(QStringLiteral("PointPickingWindow"));
        window.addDockWidget(Qt::RightDockWidgetArea, dock);
        window.resizeDocks({dock}, {320}, Qt::Horizontal);
        QObject::connect(&controller, &PointPickingController::pickedPointInfoAvailable, dock,
                         &PickedPointInfoDock::setPickedPointInfo);
        QObject::connect(&controller, &PointPickingController::pickedPointCleared, dock,
                         &PickedPointInfoDock::clearPickedPoint);
        for (ViewBase* view : views) {
            QObject::connect(view, &ViewBase::pointPicked, &controller, &PointPickingController::handlePointPicking);
            QObject::connect(&controller, &PointPickingController::pickedPointInfoAvailable, view,
                             &ViewBase::setPickedPointInfo);
            QObject::connect(&controller, &PointPickingController::pickedPointCleared, view,
                             &ViewBase::clearPickedPoint);
        }
        // The feeder serves as the controller's camera.
        controller.setCamera(&feeder);
    }
    window.resize(result.windowSize);
    window.show();
    for (ViewBase* view : views) {
        view->show();
    }
    area->tileSubWindows();
    // Frames are connected only after the window is shown and tiled, so the warm-up starts against
    // visible surfaces.
    waitUntilExposed(window);

    for (ViewBase* view : views) {
        view->connectFrameSource(&feeder);
    }
    feeder.start();
    // The pick as a click would make it, once a frame is there; from then on the controller
    // refreshes it with every frame.
    QTimer picker;
    if (options.pick) {
        const QSize pixel = *options.pick;
        // Polls every 50 ms until the feeder has a frame, then picks once and stops the timer.
        QObject::connect(&picker, &QTimer::timeout, &controller, [&] {
            if (const DepthDataSetPtr frame = feeder.latest()) {
                controller.handlePointPicking(static_cast<size_t>(pixel.width()), static_cast<size_t>(pixel.height()),
                                              frame);
                picker.stop();
            }
        });
        picker.start(50);
    }
    runEventsFor(options.warmUpSeconds);

    // The counters are cleared after the warm-up, so the measured figures cover only the measured
    // seconds.
    for (auto& stats : result.views) {
        stats->reset();
    }
    feeder.resetCounters();
    auto* application = static_cast<MeasuringApplication*>(QCoreApplication::instance());
    application->startMeasuring();
    QElapsedTimer measured;
    measured.start();
    runEventsFor(options.seconds);
    // Busy time and elapsed time are read before the feeder stops, so both cover the same
    // interval.
    result.busyMilliseconds = application->busyMilliseconds();
    result.seconds = static_cast<double>(measured.nsecsElapsed()) / 1e9;
    feeder.stop();
    result.sent = feeder.sent();
    result.lateTicks = feeder.lateTicks();
    result.buildMilliseconds = feeder.meanBuildMilliseconds();

    if (!screenshot.isEmpty()) {
        // The frames in flight land first, so the picture is a settled one.
        runEventsFor(0.3);
        result.screenshotSaved = saveScreenshot(window, screenshot);
    }
    // Views stop taking updates before the window and feeder go out of scope.
    for (ViewBase* view : views) {
        view->stopUpdates();
    }
    return result;
}
