/*
 * Builds the application's main window: an MDI area for data windows, with menus, tool bars and
 * docks around it. It also wires the camera controller and the two serializers to the windows and
 * docks that follow the connected camera. The constructor registers the window with
 * PresentationLayer, then makes actions, menus, tool bars and docks in that order, because each
 * later step adds to menus or uses actions an earlier step made. It finally restores or sets up
 * the geometry and the data windows and asks the device selector to refresh. Closing saves
 * settings and shuts the controllers down before the sub-windows close; destruction deletes the
 * docks first and unregisters the window only if it is still the registered one.
 */
#include "MainWindow.h"

#include "Camera.h"
#include "CameraController.h"
#include "DataSerializer.h"
#include "DeviceSelector.h"
#include "DocWindowDock.h"
#include "FeatureSerializer.h"
#include "FeatureTreeDock.h"
#include "LogWindow.h"
#include "PickedPointInfoDock.h"
#include "PointPickingController.h"
#include "PresentationLayer.h"
#include "ViewerHelp.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QLayout>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QToolBar>

#include <cmath>
#include <vector>

namespace {

// Qt resource path under which every icon file of this window is looked up.
const QString resourcePrefix = QStringLiteral(":/presentationlayer/Resources/");

// Adds every listed size and @2x file to one QIcon, which picks the file that best fits each
// requested size.
QIcon applicationIcon()
{
    QIcon icon;
    for (const char* file : {"nivra_16x16.png", "nivra_16x16@2x.png", "nivra_32x32.png", "nivra_32x32@2x.png",
                             "nivra_48x48.png", "nivra_64x64.png", "nivra_64x64@2x.png", "nivra_128x128.png",
                             "nivra_128x128@2x.png", "nivra_256x256.png", "nivra_256x256@2x.png"}) {
        icon.addFile(resourcePrefix + QLatin1String(file));
    }
    return icon;
}

// Sets an action's text, tool tip and icon; a null shortcut leaves the action's existing shortcut
// alone, while the icon is always replaced.
void dress(QAction* action, const QString& text, const QString& toolTip, const char* shortcut, const char* iconFile)
{
    action->setText(text);
    action->setToolTip(toolTip);
    if (shortcut) {
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    }
    action->setIcon(QIcon(resourcePrefix + QLatin1String(iconFile)));
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    // Registered first, so PresentationLayer::mainWindow() returns this window during the rest of
    // construction.
    PresentationLayer::setMainWindow(this);
    initFavorites();
    setWindowIcon(applicationIcon());

    mdiArea = new QMdiArea;
    setCentralWidget(mdiArea);
    // Made without a parent; createToolBars puts it on the camera selector tool bar, which takes
    // ownership of it.
    deviceSelector = new DeviceSelector;

    // The first use of each accessor makes the controllers in the order camera controller,
    // data serializer, feature serializer; the exit handlers delete them in reverse.
    CameraController* controller = CameraController::instance();
    // Picking a camera in the selector hands its ID to the controller.
    connect(deviceSelector, &DeviceSelector::cameraSelected, controller, &CameraController::setCameraId);
    // A lost camera that a retry opened may be missing from the box: a Rescan while it was
    // away listed no camera.
    connect(controller, &CameraController::cameraConnected, deviceSelector,
            [this](Camera* camera) { deviceSelector->showOpenedCamera(camera->getUniqueId()); });
    // The data windows and both serializers follow each connected camera, as do the feature dock
    // and point picking, which are wired in createDockWindows; cameraToBeDisconnected reaches the
    // matching remove slots of the same receivers.
    connect(controller, &CameraController::cameraConnected, this, &MainWindow::connectAllWindowsToCamera);
    connect(controller, &CameraController::cameraConnected, DataSerializer::instance(), &DataSerializer::setCamera);
    connect(controller, &CameraController::cameraConnected, FeatureSerializer::instance(),
            &FeatureSerializer::setCamera);
    connect(controller, &CameraController::cameraToBeDisconnected, this, &MainWindow::disconnectAllWindowsFromCamera);
    connect(controller, &CameraController::cameraToBeDisconnected, DataSerializer::instance(),
            &DataSerializer::removeCamera);
    connect(controller, &CameraController::cameraToBeDisconnected, FeatureSerializer::instance(),
            &FeatureSerializer::removeCamera);
    // Both grab state changes let the feature serializer re-evaluate its actions.
    connect(controller, &CameraController::grabStarted, FeatureSerializer::instance(),
            &FeatureSerializer::updateActions);
    connect(controller, &CameraController::grabStopped, FeatureSerializer::instance(),
            &FeatureSerializer::updateActions);
    // Errors posted to the asynchronous error queue are shown by onDisplayError.
    connect(AsyncErrorQueue::instance(), &AsyncErrorQueue::displayError, this, &MainWindow::onDisplayError);

    // Order matters: menus add actions made by createActions, and tool bars and docks add their
    // toggles to viewMenu, which createMenus makes.
    createActions();
    createMenus();
    createToolBars();
    createDockWindows();

    // Without stored settings, the window takes 90% of the available screen area, centred. For
    // example, an available area of 1920 by 1040 gives 1728 by 936, truncated toward zero.
    const bool restored = restoreSettings();
    const QRect available = screen()->availableGeometry();
    if (!restored) {
        QRect initial(0, 0, static_cast<int>(std::trunc(0.9 * available.width())),
                      static_cast<int>(std::trunc(0.9 * available.height())));
        initial.moveCenter(available.center());
        setGeometry(initial);
    }
    // Data windows are restored from settings; otherwise a default set is made.
    if (!restoreWindows()) {
        createDefaultWindows();
    }
    // A layout stored on a larger desktop must not reach beyond this one.
    const QRect current = geometry();
    // QRect right minus left is the width minus one on both sides, so this compares widths and
    // heights. For example, a stored 2400-wide layout on a 1920-wide screen falls back to the
    // available area, maximised.
    if (available.right() - available.left() < current.right() - current.left() ||
        available.bottom() - available.top() < current.bottom() - current.top()) {
        setGeometry(available);
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    // Called by name through the meta-object system, so refresh must stay a slot or invokable;
    // with the selector in this thread, AutoConnection runs it at once.
    QMetaObject::invokeMethod(deviceSelector, "refresh", Qt::AutoConnection);
}

MainWindow::~MainWindow()
{
    // The docks go first, while the window and its other children are whole: they store
    // their settings from the widgets they show.
    std::vector<QPointer<QDockWidget>> docks;
    // Guarded pointers: a dock deleted along with an earlier one reads as null, and deleting null
    // does nothing.
    for (QDockWidget* dock : findChildren<QDockWidget*>()) {
        docks.emplace_back(dock);
    }
    for (const QPointer<QDockWidget>& dock : docks) {
        delete dock.data();
    }
    // Cleared only while this window is the registered one, so a newer window's registration is
    // kept.
    if (PresentationLayer::mainWindow() == this) {
        PresentationLayer::setMainWindow(nullptr);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Settings are saved while every dock and window is still open. Then the camera controller,
    // data serializer and feature serializer shut down in that order, and only after that do the
    // sub-windows close.
    saveSettings();
    CameraController::instance()->shutDown();
    DataSerializer::instance()->shutDown();
    FeatureSerializer::instance()->shutDown();
    mdiArea->closeAllSubWindows();
    // The base handler accepts the event, so the window closes.
    QMainWindow::closeEvent(event);
}

// Makes every action of the window from one table. Each row names the member that receives the
// action, its text and status tip for translation, a standard shortcut, and how triggered is
// answered.
void MainWindow::createActions()
{
    // How an action's `triggered` is answered: a slot of the window, a slot of the MDI area,
    // a new data window of a kind, or nothing.
    enum class Target { Window, Mdi, NewWindow, None };
    struct Row {
        // Pointer to the MainWindow member that is set to the new action.
        QAction* MainWindow::*action;
        const char* text;
        const char* statusTip;
        QKeySequence::StandardKey shortcut;
        Target target;
        const char* slot;
        WindowType windowType;
    };
    constexpr auto none = QKeySequence::UnknownKey;
    // Placeholder type for rows whose target is not NewWindow; only NewWindow rows read
    // windowType.
    constexpr WindowType noType = WindowType(0);
    // Texts are only marked with QT_TRANSLATE_NOOP in the MainWindow context, because the table is
    // static; tr translates them when each action is made.
    static const Row rows[] = {
        {&MainWindow::exitAct, QT_TRANSLATE_NOOP("MainWindow", "&Exit"),
         QT_TRANSLATE_NOOP("MainWindow", "Exit the application"), QKeySequence::Quit, Target::Window, SLOT(close()),
         noType},
        {&MainWindow::helpAct, QT_TRANSLATE_NOOP("MainWindow", "nivra Viewer &Help"),
         QT_TRANSLATE_NOOP("MainWindow", "Show nivra Viewer Help."), QKeySequence::HelpContents, Target::Window,
         SLOT(showHelp()), noType},
        {&MainWindow::aboutAct, QT_TRANSLATE_NOOP("MainWindow", "&About nivra Viewer"),
         QT_TRANSLATE_NOOP("MainWindow", "Show the application's About box"), none, Target::Window, SLOT(about()),
         noType},
        {&MainWindow::cameraHelpAct, QT_TRANSLATE_NOOP("MainWindow", "&nivra Camera Help"),
         QT_TRANSLATE_NOOP("MainWindow", "Show nivra Camera Help"), none, Target::Window,
         SLOT(openNivraTovadocUrl()), noType},
        {&MainWindow::softwareUpdatesAct, QT_TRANSLATE_NOOP("MainWindow", "&Check for Software Updates"),
         QT_TRANSLATE_NOOP("MainWindow", "Check for Software Updates"), none, Target::Window,
         SLOT(openSoftwareDlUrl()), noType},
        {&MainWindow::firmwareUpdatesAct, QT_TRANSLATE_NOOP("MainWindow", "Check for &Firmware Updates"),
         QT_TRANSLATE_NOOP("MainWindow", "Check for Firmware Updates"), none, Target::Window,
         SLOT(openFirmwareDlUrl()), noType},
        {&MainWindow::updateCameraFirmwareAct, QT_TRANSLATE_NOOP("MainWindow", "&Update Camera Firmware"),
         QT_TRANSLATE_NOOP("MainWindow", "Update Camera Firmware"), none, Target::Window, SLOT(openSwUpdateUrl()),
         noType},
        {&MainWindow::diagnosticInfoAct, QT_TRANSLATE_NOOP("MainWindow", "&Download DiagnosticInfo.tar.gz"),
         QT_TRANSLATE_NOOP("MainWindow", "Download DiagnosticInfo.tar.gz from camera"), none, Target::Window,
         SLOT(openDiagnosticInfoUrl()), noType},
        {&MainWindow::samplesAct, QT_TRANSLATE_NOOP("MainWindow", "nivra &Samples"),
         QT_TRANSLATE_NOOP("MainWindow", "Show the nivra Samples folder"), none, Target::Window, SLOT(showSamples()),
         noType},
        {&MainWindow::addrtoolAct, QT_TRANSLATE_NOOP("MainWindow", "&veldo Addrtool"),
         QT_TRANSLATE_NOOP("MainWindow", "Run veldo Addrtool"), none, Target::Window, SLOT(openAddrtool()), noType},
        {&MainWindow::releaseNotesAct, QT_TRANSLATE_NOOP("MainWindow", "&Release Notes"),
         QT_TRANSLATE_NOOP("MainWindow", "Show Release Notes"), none, Target::Window, SLOT(showReleaseNotes()),
         noType},
        {&MainWindow::programmersGuideAct, QT_TRANSLATE_NOOP("MainWindow", "nivra &Programmers Guide"),
         QT_TRANSLATE_NOOP("MainWindow", "Show the nivra programmers guide"), none, Target::Window,
         SLOT(showProgrammersGuide()), noType},
        {&MainWindow::closeAct, QT_TRANSLATE_NOOP("MainWindow", "Cl&ose"),
         QT_TRANSLATE_NOOP("MainWindow", "Close the active window"), none, Target::Mdi,
         SLOT(closeActiveSubWindow()), noType},
        {&MainWindow::newPointCloudIntensityAct, QT_TRANSLATE_NOOP("MainWindow", "New Point Cloud Window (Intensity)"),
         QT_TRANSLATE_NOOP("MainWindow",
                           "Open a point cloud window. Points are colored using the intensity data."),
         none, Target::NewWindow, nullptr, wtPointCloudIntensity},
        {&MainWindow::newPointCloudConfidenceColorAct,
         QT_TRANSLATE_NOOP("MainWindow", "New Point Cloud Window (Confidence Color)"),
         QT_TRANSLATE_NOOP("MainWindow",
                           "Open a point cloud window. Points are colored using the depth and confidence data."),
         none, Target::NewWindow, nullptr, wtPointCloudConfidenceColor},
        {&MainWindow::newPointCloudColorAct, QT_TRANSLATE_NOOP("MainWindow", "New Point Cloud Window (Color)"),
         QT_TRANSLATE_NOOP("MainWindow", "Open a point cloud window. Points are colored according their distance."),
         none, Target::NewWindow, nullptr, wtPointCloudDistance},
        {&MainWindow::newDepthMapColorAct, QT_TRANSLATE_NOOP("MainWindow", "New Depth Map Window (Color)"),
         QT_TRANSLATE_NOOP("MainWindow", "Open a colored depth map window."), none, Target::NewWindow, nullptr,
         wtRangeMapColor},
        {&MainWindow::newDepthMapGrayAct, QT_TRANSLATE_NOOP("MainWindow", "New Depth Map Window (Gray Values)"),
         QT_TRANSLATE_NOOP("MainWindow", "Open a gray value depth map window."), none, Target::NewWindow, nullptr,
         wtRangeMapGray},
        {&MainWindow::newIntensityImageAct, QT_TRANSLATE_NOOP("MainWindow", "New Intensity Image Window"),
         QT_TRANSLATE_NOOP("MainWindow", "Open an intensity image window"), none, Target::NewWindow, nullptr,
         wtIntensityImage},
        {&MainWindow::newConfidenceMapAct, QT_TRANSLATE_NOOP("MainWindow", "New Confidence Map Window"),
         QT_TRANSLATE_NOOP("MainWindow", "Open a confidence map window"), none, Target::NewWindow, nullptr,
         wtConfidenceMap},
        {&MainWindow::closeAllAct, QT_TRANSLATE_NOOP("MainWindow", "Close &All"),
         QT_TRANSLATE_NOOP("MainWindow", "Close all the windows"), none, Target::Mdi, SLOT(closeAllSubWindows()),
         noType},
        {&MainWindow::tileAct, QT_TRANSLATE_NOOP("MainWindow", "&Tile"),
         QT_TRANSLATE_NOOP("MainWindow", "Tile the windows"), none, Target::Mdi, SLOT(tileSubWindows()), noType},
        {&MainWindow::cascadeAct, QT_TRANSLATE_NOOP("MainWindow", "&Cascade"),
         QT_TRANSLATE_NOOP("MainWindow", "Cascade the windows"), none, Target::Mdi, SLOT(cascadeSubWindows()),
         noType},
        {&MainWindow::nextAct, QT_TRANSLATE_NOOP("MainWindow", "Ne&xt"),
         QT_TRANSLATE_NOOP("MainWindow", "Move the focus to the next window"), QKeySequence::NextChild, Target::Mdi,
         SLOT(activateNextSubWindow()), noType},
        {&MainWindow::previousAct, QT_TRANSLATE_NOOP("MainWindow", "Pre&vious"),
         QT_TRANSLATE_NOOP("MainWindow", "Move the focus to the previous window"), QKeySequence::PreviousChild,
         Target::Mdi, SLOT(activatePreviousSubWindow()), noType},
        {&MainWindow::windowMenuSeparatorAct, nullptr, nullptr, none, Target::None, nullptr, noType},
    };

    for (const Row& row : rows) {
        auto* action = new QAction(this);
        // Stores the new action through the row's member pointer, so every listed member is set
        // before the menus and tool bars use it.
        this->*row.action = action;
        // Only the separator row has no text; its status tip is never read.
        if (row.text) {
            action->setText(tr(row.text));
            action->setStatusTip(tr(row.statusTip));
        }
        // HelpContents gets just the first key sequence of its platform binding, while every other
        // standard key gets all of its bindings through setShortcuts.
        if (row.shortcut == QKeySequence::HelpContents) {
            action->setShortcut(QKeySequence(row.shortcut));
        } else if (row.shortcut != none) {
            action->setShortcuts(row.shortcut);
        }
        switch (row.target) {
        case Target::Window:
            // String-based connection: a SLOT name that matches no slot makes connect fail at run
            // time with a warning, not at build time.
            connect(action, SIGNAL(triggered()), this, row.slot);
            break;
        case Target::Mdi:
            // MDI rows go to the MDI area's own slots, which act on the active sub-window or on
            // all of them.
            connect(action, SIGNAL(triggered()), mdiArea, row.slot);
            break;
        case Target::NewWindow:
            // The window type is copied out of the static row, and createWindow makes a new data
            // window of that type on each trigger.
            connect(action, &QAction::triggered, this, [this, type = row.windowType] { createWindow(type); });
            break;
        case Target::None:
            // The row's action becomes a separator, kept in windowMenuSeparatorAct.
            action->setSeparator(true);
            break;
        }
    }

    // The camera's own web pages exist only while a camera is connected.
    CameraController* controller = CameraController::instance();
    // Both actions start disabled; a connected camera enables them, and a disconnect naming a
    // camera disables them again. The action is each lambda's context, so the connections end with
    // the action.
    for (QAction* action : {updateCameraFirmwareAct, diagnosticInfoAct}) {
        action->setEnabled(false);
        connect(controller, &CameraController::cameraConnected, action,
                [action](Camera* camera) { action->setEnabled(camera != nullptr); });
        connect(controller, &CameraController::cameraDisconnected, action,
                [action](Camera* camera) { action->setDisabled(camera != nullptr); });
    }
}

void MainWindow::createMenus()
{
    // The save entry is the data serializer's own action, so the text that createToolBars sets on
    // it shows here too.
    QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(DataSerializer::instance()->saveAction());
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    // Kept as a member, because createToolBars and createDockWindows add their toggle actions to
    // it.
    viewMenu = menuBar()->addMenu(tr("&View"));

    CameraController* controller = CameraController::instance();
    // Underlined 'a': Alt+C clears the picked point, and a title without a mnemonic of its
    // own gets its first letter from desktops that add mnemonics by themselves.
    QMenu* cameraMenu = menuBar()->addMenu(tr("C&amera"));
    cameraMenu->addAction(deviceSelector->refreshAction());
    // These controller actions are shared with the camera tool bar, whose setup gives them their
    // texts, shortcuts and icons.
    cameraMenu->addAction(controller->openAction());
    cameraMenu->addAction(controller->closeAction());
    cameraMenu->addAction(controller->startGrabAction());
    cameraMenu->addAction(controller->stopGrabAction());
    cameraMenu->addAction(FeatureSerializer::instance()->saveAction());
    cameraMenu->addAction(FeatureSerializer::instance()->loadAction());

    // What is installed beside the program decides which entries exist.
    if (QFileInfo(ViewerHelp::addrtoolPath()).isFile()) {
        QMenu* toolsMenu = menuBar()->addMenu(tr("&Tools"));
        toolsMenu->addAction(addrtoolAct);
    }

    windowMenu = menuBar()->addMenu(tr("&Window"));
    // updateWindowMenu is connected to run each time the Window menu is about to show; the menu
    // gets no actions here.
    connect(windowMenu, &QMenu::aboutToShow, this, &MainWindow::updateWindowMenu);

    QMenu* helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->addAction(helpAct);
    helpMenu->addSeparator();
    helpMenu->addAction(cameraHelpAct);
    helpMenu->addAction(softwareUpdatesAct);
    helpMenu->addAction(firmwareUpdatesAct);
    // Listed even without a camera; createActions keeps this entry and the next disabled until a
    // camera connects.
    helpMenu->addAction(updateCameraFirmwareAct);
    helpMenu->addAction(diagnosticInfoAct);
    const QString samples = ViewerHelp::samplesFolder();
    // The empty check comes first because QDir of an empty path names the current directory, which
    // exists.
    if (!samples.isEmpty() && QDir(samples).exists()) {
        helpMenu->addAction(samplesAct);
    }
    // The guide and the release notes appear only when their files exist at startup; the menu is
    // not rebuilt later.
    if (QFileInfo(ViewerHelp::programmersGuidePath()).isFile()) {
        helpMenu->addAction(programmersGuideAct);
    }
    if (QFileInfo(ViewerHelp::releaseNotesPath()).isFile()) {
        helpMenu->addAction(releaseNotesAct);
    }
    helpMenu->addSeparator();
    helpMenu->addAction(aboutAct);
}

// The object name lets QMainWindow save and restore the bar's state. The bar is fixed in place,
// and its show/hide toggle goes to the View menu, so viewMenu must exist first.
void MainWindow::addToolBarWithToggle(QToolBar*& toolBar, const QString& title, const char* objectName)
{
    toolBar = addToolBar(title);
    toolBar->setObjectName(QLatin1String(objectName));
    toolBar->setMovable(false);
    viewMenu->addAction(toolBar->toggleViewAction());
}

void MainWindow::createToolBars()
{
    QToolBar* selectorBar = nullptr;
    addToolBarWithToggle(selectorBar, tr("Camera Selector"), "ToolbarCameraSelector");
    // Guards a null selector, although the constructor makes one before this runs.
    if (deviceSelector) {
        selectorBar->addWidget(deviceSelector);
    }

    QToolBar* fileBar = nullptr;
    addToolBarWithToggle(fileBar, tr("File Toolbar"), "FileToolBar");
    QAction* save = DataSerializer::instance()->saveAction();
    // Shortcuts are given as portable text that QKeySequence parses.
    dress(save, tr("&Save Depth and Image Data..."), tr("Save depth and image data to files."), "Ctrl+S",
          "save_64.png");
    fileBar->addAction(save);

    QToolBar* cameraBar = nullptr;
    addToolBarWithToggle(cameraBar, tr("Camera Control"), "ToolbarCameraControl");
    CameraController* controller = CameraController::instance();
    dress(controller->openAction(), tr("&Open"), tr("Open camera connection."), "Ctrl+O", "connect.png");
    dress(controller->closeAction(), tr("&Close"), tr("Close camera connection."), "Ctrl+L", "disconnect.png");
    dress(controller->startGrabAction(), tr("Con&tinuous Shot"), tr("Start continuous image acquisition."), "F7",
          "media-playback-start.png");
    dress(controller->stopGrabAction(), tr("&Stop"), tr("Stop image acquisition."), "F8",
          "media-playback-stop.png");
    // With no shortcut given, auto configure keeps whatever shortcut the controller gave it.
    dress(controller->autoConfigureAction(), tr("&Auto Configure"), tr("Auto configure camera."), nullptr,
          "autoimageadjustment_64.png");
    cameraBar->addAction(controller->openAction());
    cameraBar->addAction(controller->closeAction());
    cameraBar->addSeparator();
    cameraBar->addAction(controller->startGrabAction());
    cameraBar->addAction(controller->stopGrabAction());
    cameraBar->addAction(controller->autoConfigureAction());

    FeatureSerializer* features = FeatureSerializer::instance();
    // Only texts and tool tips change here; both actions were placed in the Camera menu earlier
    // and show these texts there.
    features->loadAction()->setText(tr("&Load Features"));
    features->loadAction()->setToolTip(tr("Load camera features from a file."));
    features->saveAction()->setText(tr("Save &Features"));
    features->saveAction()->setToolTip(tr("Save camera features to a file."));
}

void MainWindow::createDockWindows()
{
    CameraController* controller = CameraController::instance();
    FeatureSerializer* features = FeatureSerializer::instance();

    // Each dock's object name keys its place in the saved window state.
    featureDock = new FeatureTreeDock(tr("Camera Features"), this);
    connect(controller, &CameraController::cameraConnected, featureDock, &FeatureTreeDock::setCamera);
    connect(controller, &CameraController::cameraToBeDisconnected, featureDock, &FeatureTreeDock::removeCamera);
    featureDock->setObjectName(QStringLiteral("FeatureTreeWindow"));
    featureDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    viewMenu->addAction(featureDock->toggleViewAction());
    addDockWidget(Qt::LeftDockWidgetArea, featureDock);
    // While a feature file loads, the feature tree's node callbacks are switched off, and the
    // serializer can ask the tree to refresh its node map.
    connect(features, &FeatureSerializer::featureStreamLoadStarted, featureDock,
            &FeatureTreeDock::disableNodeCallbacks);
    connect(features, &FeatureSerializer::featureStreamLoadFinished, featureDock,
            &FeatureTreeDock::enableNodeCallbacks);
    connect(features, &FeatureSerializer::nodeMapRefreshRequest, featureDock, &FeatureTreeDock::nodeMapRefresh);

    // Made without a parent; addDockWidget below reparents it to the window.
    documentationDock = new DocWindowDock(tr("Documentation"));
    // The documentation follows the node selected in the feature tree.
    connect(featureDock, &FeatureTreeDock::currentNodeChanged, documentationDock, &DocWindowDock::setCurrentNode);
    documentationDock->setObjectName(QStringLiteral("DocumentationWindow"));
    viewMenu->addAction(documentationDock->toggleViewAction());
    documentationDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    addDockWidget(Qt::BottomDockWidgetArea, documentationDock);

    // Owned by the window; it follows the connected camera the same way the docks do.
    pickingController = new PointPickingController(this);
    connect(controller, &CameraController::cameraConnected, pickingController, &PointPickingController::setCamera);
    connect(controller, &CameraController::cameraToBeDisconnected, pickingController,
            &PointPickingController::removeCamera);

    pixelInformationDock = new PickedPointInfoDock(tr("Pixel Information"));
    pixelInformationDock->setObjectName(QStringLiteral("PointPickingWindow"));
    viewMenu->addAction(pixelInformationDock->toggleViewAction());
    pixelInformationDock->setAllowedAreas(Qt::AllDockWidgetAreas);
    addDockWidget(Qt::LeftDockWidgetArea, pixelInformationDock);
    connect(pickingController, &PointPickingController::pickedPointInfoAvailable, pixelInformationDock,
            &PickedPointInfoDock::setPickedPointInfo);
    connect(pickingController, &PointPickingController::pickedPointCleared, pixelInformationDock,
            &PickedPointInfoDock::clearPickedPoint);
    // On the window itself, so that Alt+C clears the pick wherever the focus is.
    QAction* clearPick = pickingController->pointPickingAction();
    // This shortcut is why the Camera menu title underlines its second letter.
    clearPick->setShortcut(QKeySequence(QStringLiteral("Alt+C")));
    addAction(clearPick);

    logDock = new QDockWidget(tr("Message Log"), this);
    // LogWindow ignores the title argument; the dock shows its own title.
    logWindow = new LogWindow(QStringLiteral("Message Log"), this);
    logWindow->setObjectName(tr("FeatureLogWindow"));
    // Margins are removed so the log table fills the dock.
    if (QLayout* layout = logWindow->layout()) {
        layout->setContentsMargins(0, 0, 0, 0);
    }
    logDock->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    logDock->setWidget(logWindow);
    logDock->setObjectName(QStringLiteral("LogDockWidget"));
    addDockWidget(Qt::BottomDockWidgetArea, logDock);
    viewMenu->addAction(logDock->toggleViewAction());
    // The log and the documentation share one tab area at the bottom; show and raise put the log
    // tab in front.
    tabifyDockWidget(logDock, documentationDock);
    logDock->show();
    logDock->raise();
}

// Thin slots named in the action table, each forwarding to ViewerHelp.
void MainWindow::about() { ViewerHelp::showAbout(this); }
void MainWindow::showHelp() { ViewerHelp::openViewerHelp(); }
void MainWindow::openNivraTovadocUrl() { ViewerHelp::openCameraDocumentation(); }
void MainWindow::openSoftwareDlUrl() { ViewerHelp::openSoftwareDownloads(); }
void MainWindow::openFirmwareDlUrl() { ViewerHelp::openFirmwareDownloads(); }
void MainWindow::openSwUpdateUrl() { ViewerHelp::openCameraFirmwareUpdate(); }
void MainWindow::openDiagnosticInfoUrl() { ViewerHelp::openDiagnosticArchive(); }
void MainWindow::showSamples() { ViewerHelp::showSamples(); }
// Reached only through the Tools menu, which exists only when the tool's file was found at
// startup.
void MainWindow::openAddrtool() { ViewerHelp::startAddrtool(); }
void MainWindow::showReleaseNotes() { ViewerHelp::showReleaseNotes(); }
void MainWindow::showProgrammersGuide() { ViewerHelp::showProgrammersGuide(); }
