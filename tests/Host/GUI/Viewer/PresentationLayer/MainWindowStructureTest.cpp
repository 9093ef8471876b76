// How the main window is put together: its actions, menus, toolbars and docks, and the
// camera pages of the Help menu following the camera.
#include "Camera.h"
#include "CameraController.h"
#include "MainWindowTestSupport.h"

#include <QAction>
#include <QDockWidget>
#include <QKeySequence>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

namespace main_window_tests {
namespace {

// Lists each action's text with its ampersands kept, in the order given, with a separator written
// as "--" so that the place of each separator can be compared as well.
QStringList textsOf(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* action : actions) {
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    }
    return texts;
}

// Finds a menu by its exact title, ampersand included (so "&Help" and not "Help"), taking the
// first match on the menu bar; it gives nullptr when no title matches.
QMenu* menuTitled(QMainWindow& window, const QString& title)
{
    for (QAction* action : window.menuBar()->actions()) {
        if (action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

// Compares the window's own direct child actions, in the order they were created, against a fixed
// table of text, status tip and shortcut.
TEST_F(MainWindowFixture, ActionsCarryTheirTextsTipsAndShortcutsInCreationOrder)
{
    struct Expected {
        const char* text;
        const char* statusTip;
        QKeySequence shortcut;
    };
    // Twenty-six rows, the last one a separator with no text. The rows for samples, Addrtool,
    // release notes and the guide sit at indices 8 to 11, and the mnemonic test relies on those
    // indices.
    const Expected expected[] = {
        {"&Exit", "Exit the application", QKeySequence(QKeySequence::Quit)},
        {"nivra Viewer &Help", "Show nivra Viewer Help.", QKeySequence(QKeySequence::HelpContents)},
        {"&About nivra Viewer", "Show the application's About box", {}},
        {"&nivra Camera Help", "Show nivra Camera Help", {}},
        {"&Check for Software Updates", "Check for Software Updates", {}},
        {"Check for &Firmware Updates", "Check for Firmware Updates", {}},
        {"&Update Camera Firmware", "Update Camera Firmware", {}},
        {"&Download DiagnosticInfo.tar.gz", "Download DiagnosticInfo.tar.gz from camera", {}},
        {"nivra &Samples", "Show the nivra Samples folder", {}},
        {"&veldo Addrtool", "Run veldo Addrtool", {}},
        {"&Release Notes", "Show Release Notes", {}},
        {"nivra &Programmers Guide", "Show the nivra programmers guide", {}},
        {"Cl&ose", "Close the active window", {}},
        {"New Point Cloud Window (Intensity)",
         "Open a point cloud window. Points are colored using the intensity data.", {}},
        {"New Point Cloud Window (Confidence Color)",
         "Open a point cloud window. Points are colored using the depth and confidence data.", {}},
        {"New Point Cloud Window (Color)", "Open a point cloud window. Points are colored according their distance.",
         {}},
        {"New Depth Map Window (Color)", "Open a colored depth map window.", {}},
        {"New Depth Map Window (Gray Values)", "Open a gray value depth map window.", {}},
        {"New Intensity Image Window", "Open an intensity image window", {}},
        {"New Confidence Map Window", "Open a confidence map window", {}},
        {"Close &All", "Close all the windows", {}},
        {"&Tile", "Tile the windows", {}},
        {"&Cascade", "Cascade the windows", {}},
        {"Ne&xt", "Move the focus to the next window", QKeySequence(QKeySequence::NextChild)},
        {"Pre&vious", "Move the focus to the previous window", QKeySequence(QKeySequence::PreviousChild)},
        {"", "", {}},
    };
    MainWindow& window = open();
    const QList<QAction*> actions = window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    // The count is checked first so that expected[i] below can never run past the end of the
    // table.
    ASSERT_EQ(actions.size(), int(std::size(expected)));
    for (int i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(actions[i]->text(), QLatin1String(expected[i].text));
        EXPECT_EQ(actions[i]->statusTip(), QLatin1String(expected[i].statusTip));
        // Rows written with {} expect an empty key sequence, that is, no shortcut at all.
        EXPECT_EQ(actions[i]->shortcut(), expected[i].shortcut);
    }
    // A blank text and tip alone could also fit an ordinary action, so the last entry is checked
    // to be a real separator.
    EXPECT_TRUE(actions.last()->isSeparator());
}

TEST_F(MainWindowFixture, MenusToolbarsAndDocksStandInTheirOrderAndPlaces)
{
    MainWindow& window = open();
    // Nothing is installed beside the test program: no Tools menu, no samples, guide or notes.
    EXPECT_EQ(textsOf(window.menuBar()->actions()),
              (QStringList{"&File", "&View", "C&amera", "&Window", "&Help"}));
    // menuTitled gives nullptr for an absent menu, so these lines count on each title in the list
    // above being present.
    EXPECT_EQ(textsOf(menuTitled(window, "&File")->actions()),
              (QStringList{"&Save Depth and Image Data...", "--", "&Exit"}));
    EXPECT_EQ(textsOf(menuTitled(window, "&View")->actions()),
              (QStringList{"Camera Selector", "File Toolbar", "Camera Control", "Camera Features", "Documentation",
                           "Pixel Information", "Message Log"}));
    EXPECT_EQ(textsOf(menuTitled(window, "C&amera")->actions()),
              (QStringList{"&Rescan", "&Open", "&Close", "Con&tinuous Shot", "&Stop", "Save &Features",
                           "&Load Features"}));
    EXPECT_EQ(textsOf(menuTitled(window, "&Help")->actions()),
              (QStringList{"nivra Viewer &Help", "--", "&nivra Camera Help", "&Check for Software Updates",
                           "Check for &Firmware Updates", "&Update Camera Firmware",
                           "&Download DiagnosticInfo.tar.gz", "--", "&About nivra Viewer"}));

    // Each toolbar becomes "objectName:entries". The camera selector bar yields nothing after its
    // colon, so its entry reads just "ToolbarCameraSelector:".
    QStringList toolBars;
    for (QToolBar* bar : window.findChildren<QToolBar*>()) {
        toolBars << bar->objectName() + ":" + textsOf(bar->actions()).join(QLatin1Char(','));
        // No bar may be movable. This is checked for each bar before their order and contents are
        // compared.
        EXPECT_FALSE(bar->isMovable());
    }
    EXPECT_EQ(toolBars, (QStringList{"ToolbarCameraSelector:", "FileToolBar:&Save Depth and Image Data...",
                                     "ToolbarCameraControl:&Open,&Close,--,Con&tinuous Shot,&Stop,&Auto Configure"}));
    // Takes the shortcut of the first toolbar action with the given text. It gives "missing" for
    // an absent action, which keeps that case apart from an action with no shortcut, whose text
    // would be empty.
    const auto keys = [&](const char* text) {
        for (QToolBar* bar : window.findChildren<QToolBar*>()) {
            for (QAction* action : bar->actions()) {
                if (action->text() == QLatin1String(text)) {
                    return action->shortcut().toString();
                }
            }
        }
        return QStringLiteral("missing");
    };
    EXPECT_EQ(keys("&Save Depth and Image Data..."), "Ctrl+S");
    EXPECT_EQ(keys("&Open"), "Ctrl+O");
    EXPECT_EQ(keys("&Close"), "Ctrl+L");
    EXPECT_EQ(keys("Con&tinuous Shot"), "F7");
    EXPECT_EQ(keys("&Stop"), "F8");
    // Clearing the pick works wherever the focus is: its action sits on the window itself.
    ASSERT_EQ(window.actions().size(), 1);
    EXPECT_EQ(window.actions().first()->shortcut(), QKeySequence("Alt+C"));

    struct Dock {
        const char* objectName;
        const char* title;
        Qt::DockWidgetArea area;
        Qt::DockWidgetAreas allowed;
    };
    const Dock docks[] = {
        {"FeatureTreeWindow", "Camera Features", Qt::LeftDockWidgetArea,
         Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea},
        {"DocumentationWindow", "Documentation", Qt::BottomDockWidgetArea,
         Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea},
        {"PointPickingWindow", "Pixel Information", Qt::LeftDockWidgetArea, Qt::AllDockWidgetAreas},
        {"LogDockWidget", "Message Log", Qt::BottomDockWidgetArea, Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea},
    };
    // The docks are compared by position, so their order must follow the table. Index 1 is the
    // documentation dock and index 3 the log, and the tab checks below use these indices.
    const QList<QDockWidget*> found = window.findChildren<QDockWidget*>();
    ASSERT_EQ(found.size(), int(std::size(docks)));
    for (int i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(docks[i].objectName);
        EXPECT_EQ(found[i]->objectName(), QLatin1String(docks[i].objectName));
        EXPECT_EQ(found[i]->windowTitle(), QLatin1String(docks[i].title));
        EXPECT_EQ(window.dockWidgetArea(found[i]), docks[i].area);
        EXPECT_EQ(found[i]->allowedAreas(), docks[i].allowed);
    }
    // The log and the documentation share one place, the log's tab in front.
    EXPECT_EQ(window.tabifiedDockWidgets(found[3]), (QList<QDockWidget*>{found[1]}));
    // The log dock must hold the LogWindow that the fixture's logShows looks up.
    EXPECT_TRUE(qobject_cast<LogWindow*>(found[3]->widget()));
    window.show();
    // Only a shown window has visible regions. The log gains one through the event loop, so the
    // check waits for it; the documentation dock, lying behind it, keeps an empty one.
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return !found[3]->visibleRegion().isEmpty(); }));
    EXPECT_TRUE(found[1]->visibleRegion().isEmpty());
}

// The keys a user presses, on the window as it is shown: Alt+C clears the pick and opens no
// menu; Alt+A opens the Camera menu.
TEST_F(MainWindowFixture, AltCClearsThePickAndAltAOpensTheCameraMenu)
{
    MainWindow& window = open();
    window.show();
    // The window is made active before any key goes to it, since shortcuts and menu mnemonics
    // reach only the active window.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The clear-pick action is the first, and per the structure test the only, action on the
    // window itself.
    QAction* clearPick = window.actions().first();
    QSignalSpy cleared(clearPick, &QAction::triggered);

    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(cleared.count(), 1);
    // No popup may be open: Alt+C must go to the clear-pick action and not to a menu mnemonic.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    QMenu* cameraMenu = menuTitled(window, "C&amera");
    ASSERT_NE(cameraMenu, nullptr);
    QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier);
    // The menu opens through the event loop, so the check waits for it to become the active popup.
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return QApplication::activePopupWidget() == cameraMenu; }));
    // The count stays at 1, which shows that Alt+A did not trigger the clear-pick action.
    EXPECT_EQ(cleared.count(), 1);
    // The popup is closed so that it does not stay open while the fixture tears the window down.
    cameraMenu->close();
}

// The mnemonics that two entries of one menu share, as "Alt+S: &Stop, &Save Features".
QStringList sharedMnemonics(const QList<QAction*>& entries)
{
    // The QMap sorts by key string, so the output order does not depend on entry order. Texts
    // under one key keep the order of the entries.
    QMap<QString, QStringList> byKey;
    for (QAction* action : entries) {
        const QKeySequence key = QKeySequence::mnemonic(action->text());
        // Separators are skipped, and so is any text without an ampersand, since its mnemonic is
        // empty.
        if (!action->isSeparator() && !key.isEmpty()) {
            byKey[key.toString()] << action->text();
        }
    }
    QStringList shared;
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
        // A key is reported only when two or more texts share it. For example, "&Stop" and "&Save
        // Features" give "Alt+S: &Stop, &Save Features".
        if (it.value().size() > 1) {
            shared << it.key() + ": " + it.value().join(QStringLiteral(", "));
        }
    }
    return shared;
}

TEST_F(MainWindowFixture, NoTwoEntriesOfAMenuShareAMnemonic)
{
    MainWindow& window = open();
    // The menu titles are checked first, among themselves as one group.
    EXPECT_EQ(sharedMnemonics(window.menuBar()->actions()), QStringList());
    // The menu bar leaves Alt+C to clearing the picked point. Every title has a mnemonic of
    // its own: a desktop that adds the missing ones would give "Camera" its C.
    for (QAction* title : window.menuBar()->actions()) {
        EXPECT_FALSE(QKeySequence::mnemonic(title->text()).isEmpty()) << title->text().toStdString();
        // A title whose mnemonic were Alt+C would take that key away from the clear-pick action.
        EXPECT_NE(QKeySequence::mnemonic(title->text()), window.actions().first()->shortcut())
            << title->text().toStdString();
    }
    for (QAction* title : window.menuBar()->actions()) {
        QMenu* menu = title->menu();
        ASSERT_NE(menu, nullptr);
        // Without this signal the Window menu would be checked while still empty.
        emit menu->aboutToShow();  // the Window menu fills itself here
        QList<QAction*> entries = menu->actions();
        if (title->text() == QLatin1String("&Help")) {
            // Entries for files installed beside the program, missing here: samples, release
            // notes and the programmers guide.
            const QList<QAction*> own = window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
            // Indices 8, 10 and 11 of the creation-order table are the samples, release notes and
            // guide actions. They are added so that a window with everything installed still has
            // no mnemonic clash.
            entries << own[8] << own[10] << own[11];
        }
        EXPECT_EQ(sharedMnemonics(entries), QStringList()) << title->text().toStdString();
    }
}

TEST_F(MainWindowFixture, CameraPagesAreOfferedExactlyWhileACameraIsConnected)
{
    MainWindow& window = open();
    QList<QAction*> cameraPages;
    // The two camera-page actions are picked out by text among the window's own actions. The
    // assertion below then checks that exactly two were found.
    for (QAction* action : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (action->text() == "&Update Camera Firmware" || action->text() == "&Download DiagnosticInfo.tar.gz") {
            cameraPages << action;
        }
    }
    ASSERT_EQ(cameraPages.size(), 2);
    const auto enabled = [&] {
        return std::vector<bool>{cameraPages[0]->isEnabled(), cameraPages[1]->isEnabled()};
    };
    // With no camera connected, both actions start out disabled.
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false}));

    // A camera object that was never opened: the window's side of the signals is all that
    // counts here.
    Camera camera(QStringLiteral("unopened"));
    // The shared controller's signals are emitted directly, so no camera has to be found or
    // opened.
    CameraController* controller = CameraController::instance();
    emit controller->cameraConnected(&camera);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true}));
    // Both disconnect signals are sent, and the actions must be disabled again once the second one
    // has been sent.
    emit controller->cameraToBeDisconnected(&camera);
    emit controller->cameraDisconnected(&camera);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false}));
}

}  // namespace
}  // namespace main_window_tests
