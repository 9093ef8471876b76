// The viewer's one top-level window: the data views as MDI windows around which sit the
// camera selector and camera toolbars, the feature, documentation, pixel-information and
// message-log docks, the menus, and the boxes of the errors queued for the user.
//
// The window wires the camera controller's signals to the views, docks and serializers, keeps
// its layout and its views in the settings ("MainWindow/...", "Windows") and writes the
// default feature favourites on the first start. Errors are shown one box at a time: what
// arrives while a box is open waits for it to close, and equal waiting errors are shown once
// with their count. GUI thread only.
#pragma once

#include "AsyncErrorQueue.h"
#include "ErrorBoxQueue.h"

#include <QMainWindow>
#include <QString>

class Camera;
class DeviceSelector;
class DocWindowDock;
class FeatureTreeDock;
class LogWindow;
class PickedPointInfoDock;
class PointPickingController;
class QAction;
class QCloseEvent;
class QDockWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The kinds of data window; each name is also the text kept in the settings.
    enum WindowType : int {
        wtPointCloudIntensity = 1,
        wtPointCloudConfidenceColor = 2,
        wtPointCloudDistance = 3,
        wtIntensityImage = 4,
        wtConfidenceMap = 5,
        wtRangeMapGray = 6,
        wtRangeMapColor = 7
    };
    Q_ENUM(WindowType)

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Data windows are numbered per kind for the life of the process; after this the next
    // one of each kind is numbered as in a new process. For a process that starts over,
    // such as a test program between its cases.
    static void restartWindowNumbers();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void about();
    void showHelp();
    void openNivraTovadocUrl();
    void openSoftwareDlUrl();
    void openFirmwareDlUrl();
    void openSwUpdateUrl();
    void openDiagnosticInfoUrl();
    void showSamples();
    void openAddrtool();
    void showReleaseNotes();
    void showProgrammersGuide();
    void updateWindowMenu();
    void connectAllWindowsToCamera(Camera* camera);
    void connectWindowToCamera(QMdiSubWindow* window, Camera* camera);
    void disconnectAllWindowsFromCamera(Camera* camera);
    void disconnectWindowFromCamera(QMdiSubWindow* window, Camera* camera);
    void onDisplayError(AsyncErrorQueue::ErrorSeverity severity, QString message, QString details, QWidget* parent,
                        QString source = QString());

private:
    void createActions();
    void createMenus();
    void createToolBars();
    void createDockWindows();
    void addToolBarWithToggle(QToolBar*& toolBar, const QString& title, const char* objectName);
    void showErrorBox(const ErrorBoxQueue::Entry& entry);

    // Null for a value outside the enumeration.
    QMdiSubWindow* createWindow(WindowType type);
    void createDefaultWindows();
    void saveSettings();
    // Whether the window's own geometry and state were restored.
    bool restoreSettings();
    // Whether at least one data window was created.
    bool restoreWindows();
    void initFavorites();
    // The docks as their settings elements follow each other.
    QList<QDockWidget*> docksInCreationOrder() const;

    PointPickingController* pickingController = nullptr;
    QDockWidget* logDock = nullptr;
    LogWindow* logWindow = nullptr;
    PickedPointInfoDock* pixelInformationDock = nullptr;
    FeatureTreeDock* featureDock = nullptr;
    DocWindowDock* documentationDock = nullptr;
    DeviceSelector* deviceSelector = nullptr;
    QMdiArea* mdiArea = nullptr;

    QAction* exitAct = nullptr;
    QAction* helpAct = nullptr;
    QAction* aboutAct = nullptr;
    QAction* cameraHelpAct = nullptr;
    QAction* softwareUpdatesAct = nullptr;
    QAction* firmwareUpdatesAct = nullptr;
    QAction* updateCameraFirmwareAct = nullptr;
    QAction* diagnosticInfoAct = nullptr;
    QAction* samplesAct = nullptr;
    QAction* addrtoolAct = nullptr;
    QAction* releaseNotesAct = nullptr;
    QAction* programmersGuideAct = nullptr;
    QAction* closeAct = nullptr;
    QAction* closeAllAct = nullptr;
    QAction* tileAct = nullptr;
    QAction* cascadeAct = nullptr;
    QAction* nextAct = nullptr;
    QAction* previousAct = nullptr;
    QAction* newPointCloudIntensityAct = nullptr;
    QAction* newPointCloudConfidenceColorAct = nullptr;
    QAction* newPointCloudColorAct = nullptr;
    QAction* newIntensityImageAct = nullptr;
    QAction* newDepthMapGrayAct = nullptr;
    QAction* newDepthMapColorAct = nullptr;
    QAction* newConfidenceMapAct = nullptr;
    QAction* windowMenuSeparatorAct = nullptr;

    QMenu* viewMenu = nullptr;
    QMenu* windowMenu = nullptr;

    ErrorBoxQueue errorBoxes;
};
