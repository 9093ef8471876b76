// The main window's data windows: their kinds, titles and wiring, the default set and the
// Window menu.
#include "MainWindow.h"

#include "Camera.h"
#include "CameraController.h"
#include "ConfidenceMapView.h"
#include "IntensityImageView.h"
#include "PointCloudView.h"
#include "PointPickingController.h"
#include "RangeMapView.h"

#include <QAction>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPixmap>

#include <array>

namespace {

// Windows of one group share one run of numbers, for the life of the process.
enum TitleGroup { ConfidenceMaps, IntensityImages, PointClouds, DepthMaps, GroupCount };

// One zero-started counter per group, shared by every MainWindow of the process;
// restartWindowNumbers sets them all back to 0.
std::array<unsigned, GroupCount>& windowCounters()
{
    static std::array<unsigned, GroupCount> counters{};
    return counters;
}

unsigned& windowCounter(TitleGroup group) { return windowCounters()[group]; }

// A 1 by 1 fully transparent pixmap, so the icon draws nothing.
QIcon blankWindowIcon()
{
    QPixmap pixmap(1, 1);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

// The camera's frames and radial-distance state to one view. Connecting a view twice still
// hands it each frame once.
void connectViewToCamera(QWidget* widget, Camera* camera)
{
    auto* view = qobject_cast<ViewBase*>(widget);
    if (!view) {
        return;
    }
    // Dropping the frame connection first is what keeps a second call from handing each frame
    // twice; the radial-distance connection gets the same from Qt::UniqueConnection.
    view->disconnectFrameSource(camera);
    view->connectFrameSource(camera);
    if (auto* rangeMap = qobject_cast<RangeMapView*>(view)) {
        QObject::connect(camera, &Camera::useRadialDistances, rangeMap, &RangeMapView::setUseRadialDistance,
                         Qt::UniqueConnection);
    }
}

}  // namespace

void MainWindow::restartWindowNumbers() { windowCounters().fill(0); }

QMdiSubWindow* MainWindow::createWindow(WindowType type)
{
    ViewBase* view = nullptr;
    // The three point-cloud kinds keep this group, so they share one run of numbers, as do both
    // range-map kinds.
    TitleGroup group = PointClouds;
    QString title;
    switch (type) {
    case wtPointCloudIntensity:
    case wtPointCloudConfidenceColor:
    case wtPointCloudDistance: {
        // Colour modes 1, 3 and 4 are those windowTypeName maps back to the three kinds when
        // saving.
        const int colorMode = type == wtPointCloudIntensity ? 1 : type == wtPointCloudDistance ? 3 : 4;
        view = new PointCloudView(colorMode);
        title = tr("Point Cloud");
        break;
    }
    case wtIntensityImage:
        view = new IntensityImageView;
        group = IntensityImages;
        title = tr("Intensity Image");
        break;
    case wtConfidenceMap:
        view = new ConfidenceMapView;
        group = ConfidenceMaps;
        title = tr("Confidence Map");
        break;
    case wtRangeMapGray:
    case wtRangeMapColor:
        view = new RangeMapView(type == wtRangeMapColor ? 1 : 0, false);
        group = DepthMaps;
        title = tr("Depth Map");
        break;
    default:
        return nullptr;
    }
    // Counted only after the switch, so an unknown kind uses no number. Three depth maps, gray,
    // colour, gray, get "Depth Map", "Depth Map #2" and "Depth Map #3".
    const unsigned number = ++windowCounter(group);

    // Picks go from each view to the one controller, and its results, clears and enabling go back
    // to every view.
    connect(view, &ViewBase::pointPicked, pickingController, &PointPickingController::handlePointPicking);
    connect(pickingController, &PointPickingController::pickedPointInfoAvailable, view, &ViewBase::setPickedPointInfo);
    connect(pickingController, &PointPickingController::pickedPointCleared, view, &ViewBase::clearPickedPoint);
    connect(pickingController, &PointPickingController::pointPickingEnabled, view, &ViewBase::enablePointPicking);

    view->setWindowTitle(number < 2 ? title : title + QStringLiteral(" #%1").arg(number));
    const QIcon icon = blankWindowIcon();
    view->setWindowIcon(icon);
    QMdiSubWindow* window = mdiArea->addSubWindow(view);
    view->setWindowIcon(icon);

    CameraController* controller = CameraController::instance();
    // A view made while no camera is open gets no frames here; connectAllWindowsToCamera connects
    // every window present when it runs.
    if (controller->camera() && controller->isCameraOpen()) {
        connectViewToCamera(view, controller->camera());
    }
    view->show();
    // A pick already current is shown at once, so the new view matches the others.
    if (const auto pick = pickingController->currentPick()) {
        view->setPickedPointInfo(*pick);
    }
    return window;
}

void MainWindow::createDefaultWindows()
{
    QMdiSubWindow* last = nullptr;
    // Four windows in this order, tiled, with the last, the confidence-coloured point cloud, made
    // active.
    for (WindowType type : {wtIntensityImage, wtConfidenceMap, wtRangeMapColor, wtPointCloudConfidenceColor}) {
        last = createWindow(type);
    }
    mdiArea->tileSubWindows();
    mdiArea->setActiveSubWindow(last);
}

void MainWindow::connectAllWindowsToCamera(Camera* camera)
{
    if (!camera) {
        return;
    }
    // A null camera does nothing; each window's view gets frames as connectViewToCamera sets up,
    // and widgets not derived from ViewBase are passed over.
    for (QMdiSubWindow* window : mdiArea->subWindowList()) {
        connectWindowToCamera(window, camera);
    }
}

void MainWindow::connectWindowToCamera(QMdiSubWindow* window, Camera* camera)
{
    if (window && camera) {
        connectViewToCamera(window->widget(), camera);
    }
}

void MainWindow::disconnectAllWindowsFromCamera(Camera* camera)
{
    if (!camera) {
        return;
    }
    for (QMdiSubWindow* window : mdiArea->subWindowList()) {
        disconnectWindowFromCamera(window, camera);
    }
}

void MainWindow::disconnectWindowFromCamera(QMdiSubWindow* window, Camera* camera)
{
    // Either pointer null does nothing; a widget that is not a ViewBase is left as it is.
    if (!window || !camera) {
        return;
    }
    // The radial-distance connection stays: it ends with the camera or the view.
    if (auto* view = qobject_cast<ViewBase*>(window->widget())) {
        view->disconnectFrameSource(camera);
        // The view keeps the camera's last frame; without a word it would pass for live.
        view->markFrameStale(tr("Camera disconnected: showing the last frame received."));
    }
}

void MainWindow::updateWindowMenu()
{
    // The menu is built anew on each call: clear drops every entry, the shared actions are added
    // back and one checkable entry is made per window.
    windowMenu->clear();
    for (QAction* action : {newPointCloudColorAct, newPointCloudIntensityAct, newPointCloudConfidenceColorAct,
                            newDepthMapColorAct, newDepthMapGrayAct, newIntensityImageAct, newConfidenceMapAct}) {
        windowMenu->addAction(action);
    }
    windowMenu->addSeparator();
    windowMenu->addAction(closeAct);
    windowMenu->addAction(closeAllAct);
    windowMenu->addSeparator();
    windowMenu->addAction(tileAct);
    windowMenu->addAction(cascadeAct);
    windowMenu->addSeparator();
    windowMenu->addAction(nextAct);
    windowMenu->addAction(previousAct);
    windowMenu->addAction(windowMenuSeparatorAct);

    const QList<QMdiSubWindow*> windows = mdiArea->subWindowList();
    // The separator before the window list shows only when there is a window to list.
    windowMenuSeparatorAct->setVisible(!windows.isEmpty());
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows.at(i);
        // Only the first nine get an accelerator digit: the first window is "&1 title", the tenth
        // just "10 title".
        const QString text = i < 9 ? tr("&%1 %2").arg(QString::number(i + 1), window->windowTitle())
                                   : tr("%1 %2").arg(QString::number(i + 1), window->windowTitle());
        QAction* action = windowMenu->addAction(text);
        action->setShortcut(QKeySequence());
        action->setCheckable(true);
        action->setChecked(window == mdiArea->activeSubWindow());
        // Tied to the window as context, so the connection goes when the window is destroyed.
        connect(action, &QAction::triggered, window, [this, window] { mdiArea->setActiveSubWindow(window); });
    }
}
