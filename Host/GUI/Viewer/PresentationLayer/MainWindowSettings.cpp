// What the main window keeps in the settings: its geometry and layout, its docks, its data
// windows and, on the first start, the default feature favourites.
#include "MainWindow.h"

#include "ConfidenceMapView.h"
#include "DocWindowDock.h"
#include "FeatureTreeDock.h"
#include "PickedPointInfoDock.h"
#include "IntensityImageView.h"
#include "LogSourceNames.h"
#include "PointCloudView.h"
#include "RangeMapView.h"
#include "ViewerLog.h"

#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaEnum>
#include <QSettings>

#include <algorithm>

namespace {

// Looked up on the first call, then kept for the life of the process.
const QString& applicationSource()
{
    static const QString source = VeldoViewer::LogSourceNames::translated().application;
    return source;
}

// The name kept for a view, empty for one that cannot be restored.
QString windowTypeName(QWidget* widget)
{
    // The kept text is the enumerator's own name as Q_ENUM registers it, so restoreWindows turns
    // it back with keyToValue; a colour range map, for one, is kept as "wtRangeMapColor".
    const QMetaEnum types = QMetaEnum::fromType<MainWindow::WindowType>();
    const auto name = [&types](MainWindow::WindowType type) { return QString::fromLatin1(types.valueToKey(type)); };
    // Modes 1 and 0 are those createWindow gives the colour and gray range maps; any other is
    // logged and kept as nothing.
    if (auto* rangeMap = qobject_cast<RangeMapView*>(widget)) {
        switch (rangeMap->getColorMode()) {
        case 1:
            return name(MainWindow::wtRangeMapColor);
        case 0:
            return name(MainWindow::wtRangeMapGray);
        default:
            postLogMessage(VeldoViewer::Error, applicationSource(),
                           MainWindow::tr("Can not save unknown colorization of RangeMapView."));
            return {};
        }
    }
    // Modes 1, 3 and 4 match createWindow's intensity, distance and confidence-colour point
    // clouds; any other gives empty text without a log row.
    if (auto* pointCloud = qobject_cast<PointCloudView*>(widget)) {
        switch (pointCloud->getColorMode()) {
        case 1:
            return name(MainWindow::wtPointCloudIntensity);
        case 3:
            return name(MainWindow::wtPointCloudDistance);
        case 4:
            return name(MainWindow::wtPointCloudConfidenceColor);
        default:
            return {};
        }
    }
    if (qobject_cast<ConfidenceMapView*>(widget)) {
        return name(MainWindow::wtConfidenceMap);
    }
    if (qobject_cast<IntensityImageView*>(widget)) {
        return name(MainWindow::wtIntensityImage);
    }
    postLogMessage(VeldoViewer::Error, applicationSource(), MainWindow::tr("Can not save unknown window type."));
    return {};
}

}  // namespace

QList<QDockWidget*> MainWindow::docksInCreationOrder() const
{
    // Not the order of the window's children: raising a dock (a click on its tab) moves it
    // to their end, and the stored elements would then go to other docks.
    QList<QDockWidget*> docks;
    // Saving and restoring both index the docks by this list, so element i of "MainWindow/docks"
    // goes back to the dock it was saved from; a dock put before others would shift their elements
    // onto other docks.
    docks << featureDock << documentationDock << pixelInformationDock << logDock;
    return docks;
}

void MainWindow::saveSettings()
{
    QSettings settings;
    settings.setValue(QStringLiteral("MainWindow/geometry"), saveGeometry());
    // The version 0 has to match the one restoreState is given, or the stored state is refused.
    settings.setValue(QStringLiteral("MainWindow/windowState"), saveState(0));

    const QList<QDockWidget*> docks = docksInCreationOrder();
    settings.beginWriteArray(QStringLiteral("MainWindow/docks"));
    for (int i = 0; i < docks.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("visible"), docks.at(i)->isVisible());
        settings.setValue(QStringLiteral("floating"), docks.at(i)->isFloating());
        settings.setValue(QStringLiteral("geometry"), docks.at(i)->geometry());
    }
    settings.endArray();

    // Raising a window moves it among the area's children, so their order is not that of
    // creation.
    const QList<QMdiSubWindow*> windows = mdiArea->subWindowList(QMdiArea::CreationOrder);
    settings.beginWriteArray(QStringLiteral("Windows"));
    for (int j = 0; j < windows.size(); ++j) {
        QMdiSubWindow* window = windows.at(j);
        settings.setArrayIndex(j);
        settings.setValue(QStringLiteral("visible"), window->isVisible());
        settings.setValue(QStringLiteral("geometry"), window->geometry());
        settings.setValue(QStringLiteral("maximized"), window->isMaximized());
        const QString type = windowTypeName(window->widget());
        // An element without windowType still has its other values and its index, so the elements
        // after it keep their places; restoreWindows logs it and skips it.
        if (!type.isEmpty()) {
            settings.setValue(QStringLiteral("windowType"), type);
        }
    }
    settings.endArray();
}

bool MainWindow::restoreSettings()
{
    QSettings settings;
    // On a first start nothing is stored, the empty array fails restoreGeometry, and the state and
    // docks are not read either; each failure returns false at once.
    if (!restoreGeometry(settings.value(QStringLiteral("MainWindow/geometry")).toByteArray())) {
        return false;
    }
    if (!restoreState(settings.value(QStringLiteral("MainWindow/windowState")).toByteArray(), 0)) {
        return false;
    }
    const QList<QDockWidget*> docks = docksInCreationOrder();
    const int stored = settings.beginReadArray(QStringLiteral("MainWindow/docks"));
    // Docks without a stored element keep what restoreState gave them; stored elements beyond the
    // list are ignored.
    for (int i = 0; i < std::min(stored, docks.size()); ++i) {
        settings.setArrayIndex(i);
        QDockWidget* dock = docks.at(i);
        dock->setVisible(settings.value(QStringLiteral("visible"), true).toBool());
        const bool floating = settings.value(QStringLiteral("floating"), false).toBool();
        // A docked dock gets only its visibility, its place coming from the window state; a
        // floating one gets its geometry before it floats, then size limits from 1 by 1 upward.
        if (floating) {
            dock->setGeometry(settings.value(QStringLiteral("geometry"), QRect()).toRect());
            dock->setFloating(floating);
            dock->update();
            dock->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            dock->setMinimumSize(1, 1);
        }
    }
    settings.endArray();
    return true;
}

bool MainWindow::restoreWindows()
{
    QSettings settings;
    const int stored = settings.beginReadArray(QStringLiteral("Windows"));
    // No stored array: the array read is still closed, and false tells that no window was made.
    if (stored == 0) {
        settings.endArray();
        return false;
    }
    const QMetaEnum types = QMetaEnum::fromType<WindowType>();
    bool created = false;
    for (int i = 0; i < stored; ++i) {
        settings.setArrayIndex(i);
        const bool visible = settings.value(QStringLiteral("visible"), true).toBool();
        const bool maximized = settings.value(QStringLiteral("maximized"), false).toBool();
        const QRect geometry = settings.value(QStringLiteral("geometry"), QRect()).toRect();
        const QByteArray name = settings.value(QStringLiteral("windowType")).toString().toLatin1();
        bool known = false;
        // An empty name is not looked up and leaves known false; "wtConfidenceMap" gives 5 with
        // known true, and a name not in the enumeration is logged and skipped.
        const int type = name.isEmpty() ? 0 : types.keyToValue(name.constData(), &known);
        if (!known) {
            postLogMessage(VeldoViewer::Error, applicationSource(), tr("Tried to load unknown view."));
            continue;
        }
        QMdiSubWindow* window = createWindow(static_cast<WindowType>(type));
        if (!window) {
            continue;
        }
        // A missing geometry reads as QRect(), whose right is -1 against left 0, so it fails here
        // and the window keeps the place addSubWindow gave it.
        if (geometry.left() <= geometry.right() && geometry.top() <= geometry.bottom()) {
            window->setGeometry(geometry);
        }
        if (maximized) {
            window->showMaximized();
        }
        // Called after showMaximized, so a window stored hidden ends hidden even when it was
        // maximized.
        window->setVisible(visible);
        created = true;
    }
    settings.endArray();
    return created;
}

void MainWindow::initFavorites()
{
    QSettings settings;
    // Version is written together with the favourites, so once it exists they are never written
    // again here and the user's own list stays.
    if (settings.contains(QStringLiteral("Favorites/Version"))) {
        return;
    }
    settings.beginGroup(QStringLiteral("Favorites"));
    const char* const favorites[] = {"OperatingMode*Operating Mode*Device", "FastMode*Fast Mode*Device",
                                     "ExposureTime*Exposure Time*Device", "DepthMin*Minimum Depth*Device",
                                     "DepthMax*Maximum Depth*Device"};
    int index = 0;
    for (const char* favorite : favorites) {
        // Keys "0" to "4" hold the entries in the array's order, and index ends at their count, 5,
        // which NumberOfEntries records.
        settings.setValue(QString::number(index++), QString::fromLatin1(favorite));
    }
    settings.setValue(QStringLiteral("NumberOfEntries"), index);
    settings.setValue(QStringLiteral("Version"), 3);
    settings.setValue(QStringLiteral("ViewAll"), 1);
    settings.setValue(QStringLiteral("Expanded"), 1);
    settings.endGroup();
}
