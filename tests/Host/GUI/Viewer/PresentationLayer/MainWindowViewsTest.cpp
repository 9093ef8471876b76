// The main window's data windows and what it keeps in the settings: the first start, the
// round trip of a layout, stored windows it cannot or must not take as they are, the
// numbering of titles and the Window menu.
#include "ConfidenceMapView.h"
#include "IntensityImageView.h"
#include "MainWindowTestSupport.h"
#include "PointCloudView.h"
#include "RangeMapView.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <cmath>

namespace main_window_tests {
namespace {

using MainWindowViews = MainWindowFixture;

// A view's kind as the settings name it, or "?".
QString kindOf(QMdiSubWindow* sub)
{
    // Each check is a qobject_cast, which yields null for a widget of another class, so the first
    // class that matches decides the name.
    QWidget* view = sub->widget();
    // A range map is named by its colour mode alone: mode 1 gives the colour kind, and any other
    // value gives the grey one.
    if (auto* rangeMap = qobject_cast<RangeMapView*>(view)) {
        return rangeMap->getColorMode() == 1 ? "wtRangeMapColor" : "wtRangeMapGray";
    }
    if (auto* cloud = qobject_cast<PointCloudView*>(view)) {
        // Only modes 1, 3 and 4 have names here; a point cloud in another mode leaves the switch
        // and goes on to the checks below.
        switch (cloud->getColorMode()) {
        case 1:
            return "wtPointCloudIntensity";
        case 3:
            return "wtPointCloudDistance";
        case 4:
            return "wtPointCloudConfidenceColor";
        }
    }
    if (qobject_cast<IntensityImageView*>(view)) {
        return "wtIntensityImage";
    }
    if (qobject_cast<ConfidenceMapView*>(view)) {
        return "wtConfidenceMap";
    }
    return "?";
}

// Searches only the actions whose parent is the window itself and compares the whole text,
// ampersands included; when none matches it records a non-fatal failure and returns null.
QAction* actionTexted(QMainWindow& window, const char* text)
{
    for (QAction* action : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (action->text() == QLatin1String(text)) {
            return action;
        }
    }
    ADD_FAILURE() << "no action " << text;
    return nullptr;
}

// Returns the menu of the menu-bar entry whose text is exactly "&Window", or null when there is
// none, which the caller checks with ASSERT_NE.
QMenu* windowMenuOf(QMainWindow& window)
{
    for (QAction* action : window.menuBar()->actions()) {
        if (action->text() == "&Window") {
            return action->menu();
        }
    }
    return nullptr;
}

TEST_F(MainWindowViews, FirstStartWritesTheFavouritesTakesMostOfTheScreenAndTilesTheDefaultWindows)
{
    MainWindow& window = open();

    // The default settings file has to lie under XDG_CONFIG_HOME, so the test stops here rather
    // than read a file from anywhere else.
    const QString ini = QSettings().fileName();
    ASSERT_TRUE(ini.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << ini.toStdString();
    // The file is read by path through a QSettings object of its own, in INI format, as it lies on
    // disk.
    QSettings stored(ini, QSettings::IniFormat);
    stored.beginGroup("Favorites");
    // Nine keys: the five numbered entries plus NumberOfEntries, Version, ViewAll and Expanded,
    // all of which are checked below.
    EXPECT_EQ(stored.allKeys().size(), 9);
    const char* const favorites[] = {"OperatingMode*Operating Mode*Device", "FastMode*Fast Mode*Device",
                                     "ExposureTime*Exposure Time*Device", "DepthMin*Minimum Depth*Device",
                                     "DepthMax*Maximum Depth*Device"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(stored.value(QString::number(i)).toString(), QLatin1String(favorites[i]));
    }
    EXPECT_EQ(stored.value("NumberOfEntries").toInt(), 5);
    EXPECT_EQ(stored.value("Version").toInt(), 3);
    EXPECT_EQ(stored.value("ViewAll").toInt(), 1);
    EXPECT_EQ(stored.value("Expanded").toInt(), 1);
    stored.endGroup();

    const QRect available = window.screen()->availableGeometry();
    // Ninety percent of each side, truncated, then centred; on a 1920 x 1080 area this gives 1728
    // x 972 with its top-left corner at (96, 54).
    QRect expected(0, 0, int(std::trunc(0.9 * available.width())), int(std::trunc(0.9 * available.height())));
    expected.moveCenter(available.center());
    EXPECT_EQ(window.geometry(), expected);

    window.show();
    // Sub-windows come in creation order, so indexes 0 to 3 are the four default windows, in the
    // order of the titles below.
    const QList<QMdiSubWindow*> subs = mdi()->subWindowList();
    ASSERT_EQ(subs.size(), 4);
    EXPECT_EQ(titles(), (QStringList{"Intensity Image", "Confidence Map", "Depth Map", "Point Cloud"}));
    EXPECT_EQ(kindOf(subs[2]), "wtRangeMapColor");
    EXPECT_EQ(kindOf(subs[3]), "wtPointCloudConfidenceColor");
    EXPECT_EQ(mdi()->activeSubWindow(), subs[3]);
    // Tiled: side by side, none over another, together most of the area.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return subs[3]->isVisible(); }));
    // The areas are summed; because no pair overlaps, as checked below, the sum is the area the
    // windows cover together.
    int covered = 0;
    for (int i = 0; i < subs.size(); ++i) {
        covered += subs[i]->width() * subs[i]->height();
        for (int j = i + 1; j < subs.size(); ++j) {
            // Each pair is checked once, with j always above i.
            EXPECT_FALSE(subs[i]->geometry().intersects(subs[j]->geometry())) << i << " " << j;
        }
    }
    const QSize area = mdi()->viewport()->size();
    // Integer arithmetic: an 800 x 600 viewport needs more than 432000 covered pixels.
    EXPECT_GT(covered, area.width() * area.height() * 9 / 10);
}

TEST_F(MainWindowViews, ALayoutComesBackInItsOrderWithFreshNumbers)
{
    {
        MainWindow& window = open();
        window.show();
        // The three new windows are appended after the four defaults, at indexes 4, 5 and 6.
        actionTexted(window, "New Depth Map Window (Gray Values)")->trigger();
        actionTexted(window, "New Point Cloud Window (Intensity)")->trigger();
        actionTexted(window, "New Point Cloud Window (Color)")->trigger();
        // Index 4 is the grey depth map; it is maximized and then hidden, so both flags must
        // survive the round trip together.
        QMdiSubWindow* grey = mdi()->subWindowList().at(4);
        grey->showMaximized();
        grey->hide();
        // Index 6 comes from the "(Color)" point cloud action, which the kinds below name
        // wtPointCloudDistance; it is set back to normal first, so the geometry set next is not
        // that of a maximized window.
        QMdiSubWindow* distance = mdi()->subWindowList().at(6);
        distance->showNormal();
        distance->setGeometry(15, 25, 333, 222);
        // The dock is hidden here so that dock visibility is part of the stored layout too.
        window.findChild<QDockWidget*>("PointPickingWindow")->hide();
        ASSERT_EQ(titles(), (QStringList{"Intensity Image", "Confidence Map", "Depth Map", "Point Cloud",
                                         "Depth Map #2", "Point Cloud #2", "Point Cloud #3"}));
        // The settings are read only after the window is closed.
        closeWindow();
    }
    const QStringList kinds{"wtIntensityImage",      "wtConfidenceMap",       "wtRangeMapColor",
                            "wtPointCloudConfidenceColor", "wtRangeMapGray", "wtPointCloudIntensity",
                            "wtPointCloudDistance"};
    QSettings settings;
    QStringList stored;
    // beginReadArray returns the stored count, so too many or too few entries show up as a
    // mismatch with kinds.
    const int count = settings.beginReadArray("Windows");
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        stored << settings.value("windowType").toString();
    }
    settings.endArray();
    EXPECT_EQ(stored, kinds);

    // A second window in the same process reads the layout just stored.
    MainWindow& window = open();
    window.show();
    QStringList restored;
    for (QMdiSubWindow* sub : mdi()->subWindowList()) {
        restored << kindOf(sub);
    }
    // The windows are restored in the stored order, not regrouped by kind.
    EXPECT_EQ(restored, kinds);
    // The numbers run on from those of this process.
    EXPECT_EQ(titles(), (QStringList{"Intensity Image #2", "Confidence Map #2", "Depth Map #3", "Point Cloud #4",
                                     "Depth Map #4", "Point Cloud #5", "Point Cloud #6"}));
    // Index 4 is again the grey depth map, so its state can be checked by position.
    QMdiSubWindow* grey = mdi()->subWindowList().at(4);
    EXPECT_TRUE(grey->isMaximized());
    EXPECT_TRUE(grey->isHidden());
    // The intensity point cloud next to it stays visible: only the window that was hidden before
    // closing comes back hidden.
    EXPECT_FALSE(mdi()->subWindowList().at(5)->isHidden());
    EXPECT_EQ(mdi()->subWindowList().at(6)->geometry(), QRect(15, 25, 333, 222));
    EXPECT_TRUE(window.findChild<QDockWidget*>("PointPickingWindow")->isHidden());
    // A dock that was never hidden still shows, so visibility is kept separately for each dock.
    EXPECT_FALSE(window.findChild<QDockWidget*>("FeatureTreeWindow")->isHidden());
}

TEST_F(MainWindowViews, StoredWindowsOfUnknownKindAreSkippedAndAnEmptyGeometryIsNotApplied)
{
    {
        QSettings settings;
        settings.beginWriteArray("Windows");
        // One entry of the Windows array as written below, with the four keys that each index
        // holds.
        struct Stored {
            const char* type;
            QRect geometry;
            bool maximized;
            bool visible;
        };
        // A grey depth map with a null geometry, a kind the viewer does not know, a confidence map
        // whose rect has width and height -1, and an intensity image with a real geometry.
        const Stored windows[] = {{"wtRangeMapGray", QRect(), true, false},
                                  {"wtHologram", QRect(5, 5, 200, 200), false, true},
                                  {"wtConfidenceMap", QRect(0, 0, -1, -1), false, true},
                                  {"wtIntensityImage", QRect(30, 40, 320, 240), false, true}};
        for (int i = 0; i < int(std::size(windows)); ++i) {
            settings.setArrayIndex(i);
            settings.setValue("windowType", windows[i].type);
            settings.setValue("geometry", windows[i].geometry);
            settings.setValue("maximized", windows[i].maximized);
            settings.setValue("visible", windows[i].visible);
        }
        settings.endArray();
    }
    MainWindow& window = open();
    window.show();
    const QList<QMdiSubWindow*> subs = mdi()->subWindowList();
    // Three windows: the unknown kind is dropped and the others keep their order, so the
    // confidence map moves up to index 1.
    ASSERT_EQ(subs.size(), 3);
    EXPECT_EQ(kindOf(subs[0]), "wtRangeMapGray");
    // Maximized and hidden are restored even though the stored geometry was null.
    EXPECT_TRUE(subs[0]->isMaximized());
    EXPECT_TRUE(subs[0]->isHidden());
    EXPECT_TRUE(logShows("Tried to load unknown view."));
    // The one real geometry is applied exactly as stored.
    EXPECT_EQ(subs[2]->geometry(), QRect(30, 40, 320, 240));

    // A confidence map opened now has the size that the stored one kept.
    actionTexted(window, "New Confidence Map Window")->trigger();
    // Index 1 is the stored confidence map; sharing the size of a newly opened one shows that its
    // -1 x -1 rect was not applied.
    EXPECT_EQ(kindOf(subs[1]), "wtConfidenceMap");
    // New windows are appended, so last() is the one just opened.
    EXPECT_EQ(subs[1]->size(), mdi()->subWindowList().last()->size());
}

TEST_F(MainWindowViews, OnlyUnknownStoredWindowsGiveTheDefaultSet)
{
    {
        QSettings settings;
        settings.beginWriteArray("Windows");
        // Index 0 names an unknown kind and index 1 has no window type at all; neither gives a
        // window, so the default four open instead.
        settings.setArrayIndex(0);
        settings.setValue("windowType", "wtHologram");
        settings.setArrayIndex(1);
        settings.setValue("visible", true);
        settings.endArray();
    }
    // The returned window is not needed, since titles() reads the MDI area.
    open();
    EXPECT_EQ(titles(), (QStringList{"Intensity Image", "Confidence Map", "Depth Map", "Point Cloud"}));
}

TEST_F(MainWindowViews, EachNewWindowActionOpensItsKindAndNumbersNeverComeBack)
{
    MainWindow& window = open();
    struct Case {
        const char* action;
        const char* kind;
        const char* title;
    };
    // After the default set, which holds the first window of each title.
    const Case cases[] = {
        {"New Point Cloud Window (Intensity)", "wtPointCloudIntensity", "Point Cloud #2"},
        {"New Point Cloud Window (Confidence Color)", "wtPointCloudConfidenceColor", "Point Cloud #3"},
        {"New Point Cloud Window (Color)", "wtPointCloudDistance", "Point Cloud #4"},
        {"New Depth Map Window (Color)", "wtRangeMapColor", "Depth Map #2"},
        {"New Depth Map Window (Gray Values)", "wtRangeMapGray", "Depth Map #3"},
        {"New Intensity Image Window", "wtIntensityImage", "Intensity Image #2"},
        {"New Confidence Map Window", "wtConfidenceMap", "Confidence Map #2"},
    };
    // Cases run in table order, and each new title depends on the windows made before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        actionTexted(window, c.action)->trigger();
        // The last sub-window is the one the action just opened.
        QMdiSubWindow* created = mdi()->subWindowList().last();
        EXPECT_EQ(kindOf(created), c.kind);
        EXPECT_EQ(created->windowTitle(), c.title);
    }
    // The four defaults sit at indexes 0 to 3 and Point Cloud #2 at 4, so index 5 holds Point
    // Cloud #3.
    QMdiSubWindow* third = mdi()->subWindowList().at(5);
    ASSERT_EQ(third->windowTitle(), "Point Cloud #3");
    third->close();
    // Closing finishes in the event loop; the 4 defaults plus 7 new windows, less the closed one,
    // leave 10.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return mdi()->subWindowList().size() == 10; }));
    actionTexted(window, "New Point Cloud Window (Intensity)")->trigger();
    // Number 3 is free again, yet the next point cloud gets 5, one above the highest number given
    // so far.
    EXPECT_EQ(mdi()->subWindowList().last()->windowTitle(), "Point Cloud #5");
}

TEST_F(MainWindowViews, TheWindowMenuListsTheWindowsWithMnemonicsAndChecksTheActiveOne)
{
    MainWindow& window = open();
    window.show();
    // Seven more intensity images on top of the four defaults make the 11 asserted below.
    for (int i = 0; i < 7; ++i) {
        actionTexted(window, "New Intensity Image Window")->trigger();
    }
    const QList<QMdiSubWindow*> subs = mdi()->subWindowList();
    ASSERT_EQ(subs.size(), 11);
    // The sixth window, Intensity Image #2, becomes active, so its menu entry should be the only
    // checked one.
    mdi()->setActiveSubWindow(subs[5]);

    QMenu* menu = windowMenuOf(window);
    ASSERT_NE(menu, nullptr);
    // The list part of the menu is built on aboutToShow, so the signal is emitted by hand instead
    // of opening the menu.
    emit menu->aboutToShow();
    const QList<QAction*> actions = menu->actions();
    // 17 fixed actions (seven new-window actions, four separators and six commands), followed by
    // one entry per sub-window.
    ASSERT_EQ(actions.size(), 17 + 11);
    QStringList fixed;
    for (int i = 0; i < 17; ++i) {
        // Separators have no text, so they are written as "--" in the list compared below.
        fixed << (actions[i]->isSeparator() ? QStringLiteral("--") : actions[i]->text());
    }
    EXPECT_EQ(fixed, (QStringList{"New Point Cloud Window (Color)", "New Point Cloud Window (Intensity)",
                                  "New Point Cloud Window (Confidence Color)", "New Depth Map Window (Color)",
                                  "New Depth Map Window (Gray Values)", "New Intensity Image Window",
                                  "New Confidence Map Window", "--", "Cl&ose", "Close &All", "--", "&Tile",
                                  "&Cascade", "--", "Ne&xt", "Pre&vious", "--"}));
    // The separator before the window list is shown while there are windows.
    EXPECT_TRUE(actions[16]->isVisible());
    QStringList entries;
    for (int i = 17; i < actions.size(); ++i) {
        QAction* entry = actions[i];
        entries << entry->text();
        EXPECT_TRUE(entry->isCheckable());
        EXPECT_EQ(entry->isChecked(), i - 17 == 5) << i;
        // No entry carries a keyboard shortcut; the digits are mnemonics only.
        EXPECT_TRUE(entry->shortcut().isEmpty());
    }
    // Only the first nine entries get an ampersand before their number; from the tenth on, the
    // number is plain text.
    EXPECT_EQ(entries, (QStringList{"&1 Intensity Image", "&2 Confidence Map", "&3 Depth Map", "&4 Point Cloud",
                                    "&5 Intensity Image #2", "&6 Intensity Image #3", "&7 Intensity Image #4",
                                    "&8 Intensity Image #5", "&9 Intensity Image #6", "10 Intensity Image #7",
                                    "11 Intensity Image #8"}));
    // Entry 17 + 9 is the tenth in the list and stands for the sub-window at index 9.
    actions[17 + 9]->trigger();
    EXPECT_EQ(mdi()->activeSubWindow(), subs[9]);

    // Without windows the separator before the list goes too.
    mdi()->closeAllSubWindows();
    // Closing finishes in the event loop, so the test waits until the list is empty.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return mdi()->subWindowList().isEmpty(); }));
    emit menu->aboutToShow();
    // Only the window entries are removed; the separator stays in the menu and is merely made
    // invisible.
    ASSERT_EQ(menu->actions().size(), 17);
    EXPECT_FALSE(menu->actions().last()->isVisible());
}

}  // namespace
}  // namespace main_window_tests
