/*
 * Tests for the message log window. The fixture builds a fresh LogWindow titled "Message Log",
 * with a model tester in fatal mode, and posts messages through postLogMessage and
 * postLogMessageUpdate. Those calls are queued, so each test flushes posted events before reading
 * the model's cells and roles. The tests cover row text, icons, line endings, placement by the
 * current sort, the row limit, updates by id, clipboard copying, the context menu, and the header
 * state and row limit that a window writes to QSettings when destroyed and reads when built. Id
 * numbering is checked in a fresh process, because ids count across the whole process.
 */
#include "LogWindow.h"
#include "ViewerLog.h"

#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QSettings>
#include <QStyleFactory>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <thread>

namespace {

using VeldoViewer::LogLevel;

class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override { makeWindow(); }

    void makeWindow()
    {
        // The old tester watches the old window's model, so it is destroyed first. Otherwise,
        // replacing the window would free that model while the tester still holds it.
        tester.reset();
        window = std::make_unique<LogWindow>("Message Log");
        // In fatal mode, any breach of the item-model rules while rows are inserted, removed or
        // changed aborts the test at once.
        tester = std::make_unique<QAbstractItemModelTester>(window->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Log calls on the GUI thread are queued too: rows appear once its events run.
    static void deliver() { QCoreApplication::sendPostedEvents(); }

    // Returns the id the post hands back, so a test can later update that row.
    int log(const QString& message, const QString& source = "Camera", LogLevel level = VeldoViewer::Info)
    {
        return postLogMessage(level, source, message);
    }

    QString cell(int row, int column) const { return window->model()->index(row, column).data().toString(); }
    int rows() const { return window->model()->rowCount(); }
    int idAt(int row) const
    {
        // The message id lives only on the level column, under its own role.
        return window->model()->index(row, LogWindow::LevelColumn).data(LogWindow::MessageIdRole).toInt();
    }

    std::unique_ptr<LogWindow> window;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// In a fresh process, so these are the first log calls of the process.
void logTheFirstMessagesOfTheProcess()
{
    // With no window alive, a post is given id 0.
    EXPECT_EQ(postLogMessage(VeldoViewer::Info, "Application", "before the window"), 0);
    auto window = std::make_unique<LogWindow>();
    // Numbering starts at 1 once a window exists.
    EXPECT_EQ(postLogMessage(VeldoViewer::Info, "Application", "first"), 1);
    EXPECT_EQ(postLogMessage(VeldoViewer::Info, "Application", "second"), 2);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window->model()->rowCount(), 2);

    window.reset();
    // After the window is gone, posts get 0 again and do not advance the count.
    EXPECT_EQ(postLogMessage(VeldoViewer::Info, "Application", "after the window"), 0);
    window = std::make_unique<LogWindow>();
    // A new window continues from 2 to 3 rather than restarting, so the counter belongs to the
    // process, not the window.
    EXPECT_EQ(postLogMessage(VeldoViewer::Info, "Application", "third"), 3);
}

// Other tests post messages and move the process-wide counter, so this one runs alone.
TEST(LogIds, CountFromOneAndNoWindowUsesNone) { EXPECT_IN_A_FRESH_PROCESS(logTheFirstMessagesOfTheProcess); }

TEST_F(LogWindowTest, CarriageReturnLineFeedBecomesOneBlankWhileALoneLineFeedStays)
{
    // Newest comes first, so this earlier message ends up in row 1. The CR LF pair is folded to
    // one blank: "first second".
    log("first\r\nsecond");
    log("third\nfourth");
    deliver();
    EXPECT_EQ(cell(1, LogWindow::MessageColumn), "first second");
    EXPECT_EQ(cell(0, LogWindow::MessageColumn), "third\nfourth");
}

TEST_F(LogWindowTest, RowShowsLevelTimeSourceAndMessage)
{
    // 45 ms must show zero-padded as ".045" in the time column.
    const QDateTime time(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
    const int id = postLogMessage(VeldoViewer::Warning, "File IO", "Saved", &time);
    deliver();
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(0, LogWindow::LevelColumn), "Warning");
    EXPECT_EQ(cell(0, LogWindow::TimeColumn), "2024-03-05 07:08:09.045");
    EXPECT_EQ(cell(0, LogWindow::SourceColumn), "File IO");
    EXPECT_EQ(cell(0, LogWindow::MessageColumn), "Saved");
    EXPECT_EQ(idAt(0), id);
    const QModelIndex level = window->model()->index(0, LogWindow::LevelColumn);
    // The level cell asks for a 19 by 19 size.
    EXPECT_EQ(level.data(Qt::SizeHintRole).toSize(), QSize(19, 19));
    // No cell in any of the four columns can be edited.
    for (int column = 0; column < 4; ++column) {
        EXPECT_FALSE(window->model()->index(0, column).flags() & Qt::ItemIsEditable);
    }
}

TEST_F(LogWindowTest, RowWithoutTimestampShowsTheCallsTimeInLocalTime)
{
    // A zone far from UTC, so a row shown in UTC would be hours off.
    qputenv("TZ", "IST-5:30");
    // Parsing the shown text without a zone yields local time. A row written in UTC would land
    // about five and a half hours away from this, outside the 0 to 60 s window.
    const QDateTime before = QDateTime::currentDateTime();
    log("now");
    deliver();
    const QDateTime shown = QDateTime::fromString(cell(0, LogWindow::TimeColumn), "yyyy-MM-dd hh:mm:ss.zzz");
    ASSERT_TRUE(shown.isValid()) << cell(0, LogWindow::TimeColumn).toStdString();
    EXPECT_GE(before.msecsTo(shown), 0);
    EXPECT_LT(before.msecsTo(shown), 60000);
}

TEST_F(LogWindowTest, EachLevelHasItsTextsAndIcon)
{
    struct LevelCase {
        int level;
        const char* text;
        const char* shortText;
        bool icon;
    };
    // Both 32 and 64 read as Information. 48 is not one of the listed levels, so it gets "NONE"
    // and no icon.
    const LevelCase cases[] = {{16, "Debug", "Debug", true},       {32, "Information", "Info", true},
                               {64, "Information", "Info", true},  {128, "Warning", "Warning", true},
                               {256, "Error", "Error", true},      {512, "Critical", "Critical", true},
                               {48, "NONE", "NONE", false}};
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.level);
        log("m", "Camera", static_cast<LogLevel>(c.level));
        deliver();
        // Under the default newest-first sort, each just-logged row sits in row 0.
        const QModelIndex level = window->model()->index(0, LogWindow::LevelColumn);
        EXPECT_EQ(level.data().toString(), c.text);
        EXPECT_EQ(level.data(Qt::AccessibleDescriptionRole).toString(), c.shortText);
        EXPECT_EQ(!level.data(Qt::DecorationRole).value<QIcon>().isNull(), c.icon);
    }
}

TEST_F(LogWindowTest, NewRowsArePlacedByTheCurrentSort)
{
    // Default: newest first.
    for (const char* message : {"one", "two", "three"}) {
        log(message);
    }
    deliver();
    EXPECT_EQ(cell(0, LogWindow::MessageColumn), "three");
    EXPECT_EQ(cell(2, LogWindow::MessageColumn), "one");

    // As a click on the Source header does.
    window->view()->sortByColumn(LogWindow::SourceColumn, Qt::AscendingOrder);
    // With an ascending Source sort, these land by source, not by arrival.
    log("b", "Camera");
    log("a", "Application");
    log("z", "OpenGL");
    deliver();
    // 3 earlier rows plus 3 new ones.
    ASSERT_EQ(rows(), 6);
    EXPECT_EQ(cell(0, LogWindow::SourceColumn), "Application");
    EXPECT_EQ(cell(rows() - 1, LogWindow::SourceColumn), "OpenGL");
    // Each adjacent pair must be non-decreasing by source, including the three "Camera" rows from
    // the first batch.
    for (int row = 1; row < rows(); ++row) {
        EXPECT_LE(cell(row - 1, LogWindow::SourceColumn), cell(row, LogWindow::SourceColumn));
    }
}

TEST_F(LogWindowTest, RowLimitDropsTheOldestAlsoAfterAClear)
{
    // 201 posts against the default limit of 200 drop only "1". Row 0 holds "201" and row 199
    // holds "2".
    for (int i = 1; i <= 201; ++i) {
        log(QString::number(i));
    }
    deliver();
    ASSERT_EQ(rows(), 200);
    EXPECT_EQ(cell(0, LogWindow::MessageColumn), "201");
    EXPECT_EQ(cell(199, LogWindow::MessageColumn), "2");

    // Clearing is immediate, so no deliver is needed before counting.
    window->onClearAll();
    EXPECT_EQ(rows(), 0);
    for (int i = 1; i <= 200; ++i) {
        log(QString("again %1").arg(i));
    }
    deliver();
    ASSERT_EQ(rows(), 200);
    EXPECT_EQ(cell(199, LogWindow::MessageColumn), "again 1");
    // The limit still holds after a clear: this 201st post pushes out "again 1".
    log("again 201");
    deliver();
    ASSERT_EQ(rows(), 200);
    EXPECT_EQ(cell(0, LogWindow::MessageColumn), "again 201");
    EXPECT_EQ(cell(199, LogWindow::MessageColumn), "again 2");
}

TEST_F(LogWindowTest, LogCallsFromAWorkerKeepTheirOrderAndTheLimit)
{
    // All 1000 posts queue from another thread. After join, one flush delivers them in order, and
    // only the newest 200 stay: row r holds 1000 - r.
    std::thread worker([] {
        for (int i = 1; i <= 1000; ++i) {
            postLogMessage(VeldoViewer::Info, "Camera", QString::number(i));
        }
    });
    worker.join();
    deliver();
    ASSERT_EQ(rows(), 200);
    for (int row = 0; row < rows(); ++row) {
        ASSERT_EQ(cell(row, LogWindow::MessageColumn), QString::number(1000 - row));
    }
}

TEST_F(LogWindowTest, UpdateReplacesTheRowInPlaceOrAddsOneForAnUnknownId)
{
    const QDateTime early(QDate(2024, 1, 1), QTime(10, 0));
    const QDateTime later(QDate(2024, 1, 1), QTime(10, 5));
    const int first = postLogMessage(VeldoViewer::Info, "Camera", "Saving 1 of 3", &early);
    postLogMessage(VeldoViewer::Info, "Camera", "other", &early);
    deliver();
    ASSERT_EQ(cell(1, LogWindow::MessageColumn), "Saving 1 of 3");

    // The update gets a fresh id larger than the original, yet the row keeps the original id.
    const int update = postLogMessageUpdate(VeldoViewer::Warning, "Camera", "Saving 2 of 3", first, &later);
    EXPECT_GT(update, first);
    deliver();
    ASSERT_EQ(rows(), 2);
    // The row stays in row 1 although its new time, 10:05, is later than row 0's 10:00 under
    // newest-first sorting, so an update replaces in place without moving the row.
    EXPECT_EQ(cell(1, LogWindow::MessageColumn), "Saving 2 of 3");
    EXPECT_EQ(cell(1, LogWindow::LevelColumn), "Warning");
    EXPECT_EQ(cell(1, LogWindow::TimeColumn), "2024-01-01 10:05:00.000");
    EXPECT_EQ(idAt(1), first);

    // An id no row carries makes a new row at the top, tagged with the returned id.
    const int unknown = postLogMessageUpdate(VeldoViewer::Info, "Camera", "fresh", 9999);
    deliver();
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(0, LogWindow::MessageColumn), "fresh");
    EXPECT_EQ(idAt(0), unknown);
}

TEST_F(LogWindowTest, UpdateAtTheLimitRemovesNothing)
{
    // The limit is written before the window is rebuilt, because the window reads it when it is
    // built.
    QSettings().setValue("LogWindow/maxLogMessages", 2);
    makeWindow();
    const int first = log("a");
    log("b");
    // Replacing "a" while two rows fill the limit of 2 must not drop "b".
    postLogMessageUpdate(VeldoViewer::Info, "Camera", "a2", first);
    deliver();
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(1, LogWindow::MessageColumn), "a2");
}

TEST_F(LogWindowTest, CopyPutsTheHeaderLineAndRowsOnTheClipboard)
{
    // A leap day and 7 ms, which must print as ".007".
    const QDateTime time(QDate(2024, 2, 29), QTime(23, 59, 58, 7));
    postLogMessage(VeldoViewer::Info, "Camera", "opened", &time);
    postLogMessage(VeldoViewer::Error, "File IO", "disk full", &time);
    deliver();
    QClipboard* clipboard = QApplication::clipboard();
    const QString header = "Type\tTime\tSource\tMessage\n";
    const QString errorRow = "Error\t2024-02-29 23:59:58.007\tFile IO\tdisk full\n";
    const QString infoRow = "Information\t2024-02-29 23:59:58.007\tCamera\topened\n";

    // Copy All writes a tab-separated header line and then every row in view order. Error comes
    // first because it was posted last.
    window->onCopyAll();
    EXPECT_EQ(clipboard->text(), header + errorRow + infoRow);

    // With nothing selected, only the header is copied.
    window->onCopySelected();
    EXPECT_EQ(clipboard->text(), header);

    window->view()->selectionModel()->select(window->model()->index(1, 2),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Selecting row 1 (the Information row) copies just that row.
    window->onCopySelected();
    EXPECT_EQ(clipboard->text(), header + infoRow);

    // Cleared first, so a copy by the shortcut cannot pass by leaving the earlier text in place.
    clipboard->clear();
    QTest::keySequence(window.get(), QKeySequence::Copy);
    EXPECT_EQ(clipboard->text(), header + infoRow);
}

TEST_F(LogWindowTest, ContextMenuOffersCopyCopyAllAndClear)
{
    QStringList texts;
    for (QAction* action : window->view()->actions()) {
        // Separators are written as "|" so the menu layout can be compared as one list.
        texts << (action->isSeparator() ? QString("|") : action->text());
    }
    EXPECT_EQ(texts, QStringList({"Copy", "Copy All", "|", "Clear Message Log"}));
    // With this policy, the view's own actions make up its context menu.
    EXPECT_EQ(window->view()->contextMenuPolicy(), Qt::ActionsContextMenu);

    log("a");
    log("b");
    log("c");
    deliver();
    window->view()->selectionModel()->select(window->model()->index(1, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Rows are c, b, a under newest first, so clearing selected row 1 removes "b".
    window->onClearSelected();
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(0, LogWindow::MessageColumn), "c");
    EXPECT_EQ(cell(1, LogWindow::MessageColumn), "a");

    // The last action is "Clear Message Log", and triggering it empties the model.
    window->view()->actions().last()->trigger();
    EXPECT_EQ(rows(), 0);
}

TEST_F(LogWindowTest, SettingsRoundTrip)
{
    QHeaderView* header = window->view()->header();
    // Defaults: widths of 100, 150 and 250, sorted by time, newest first.
    EXPECT_EQ(header->sectionSize(LogWindow::LevelColumn), 100);
    EXPECT_EQ(header->sectionSize(LogWindow::TimeColumn), 150);
    EXPECT_EQ(header->sectionSize(LogWindow::SourceColumn), 250);
    EXPECT_EQ(header->sortIndicatorSection(), LogWindow::TimeColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    header->resizeSection(LogWindow::SourceColumn, 123);
    window->view()->sortByColumn(LogWindow::SourceColumn, Qt::AscendingOrder);
    // Destroying the window writes the limit, header version 1 and header state to QSettings.
    window.reset();
    QSettings settings;
    EXPECT_EQ(settings.value("LogWindow/maxLogMessages").toInt(), 200);
    EXPECT_EQ(settings.value("LogWindow/headerver").toInt(), 1);
    EXPECT_FALSE(settings.value("LogWindow/header").toByteArray().isEmpty());

    // The limit is set to 3 before rebuilding, so the new window keeps three of the four posts
    // below.
    settings.setValue("LogWindow/maxLogMessages", 3);
    makeWindow();
    header = window->view()->header();
    EXPECT_EQ(header->sectionSize(LogWindow::SourceColumn), 123);
    EXPECT_EQ(header->sortIndicatorSection(), LogWindow::SourceColumn);
    for (const char* message : {"1", "2", "3", "4"}) {
        log(message);
    }
    deliver();
    EXPECT_EQ(rows(), 3);
    window.reset();
    // On destruction the window writes back the limit it read (3), not the default.
    EXPECT_EQ(QSettings().value("LogWindow/maxLogMessages").toInt(), 3);
}

TEST_F(LogWindowTest, HeaderStateOfAnotherVersionIsIgnored)
{
    window->view()->header()->resizeSection(LogWindow::SourceColumn, 123);
    window.reset();
    // A stored version other than 1 makes the window skip the saved header, so the Source column
    // is back to 250.
    QSettings().setValue("LogWindow/headerver", 2);
    makeWindow();
    EXPECT_EQ(window->view()->header()->sectionSize(LogWindow::SourceColumn), 250);
}

// What the user sees in the "Message Log" dock; saved as a picture when NIVRA_ARTIFACT_DIR
// names a folder.
TEST_F(LogWindowTest, Screenshot)
{
    // Style and font as the viewer's main sets them.
    QApplication::setStyle(QStyleFactory::create("fusion"));
    QFont font = QApplication::font();
    font.setPointSize(10);
    QApplication::setFont(font);
    // The grabbed picture must come out at exactly this size.
    window->resize(900, 260);
    const QDateTime start(QDate(2024, 6, 14), QTime(9, 41, 2, 118));
    postLogMessage(VeldoViewer::Info, "Application", "nivraViewer 4.7.3 started.", &start);
    const QDateTime t1 = start.addMSecs(1530);
    postLogMessage(VeldoViewer::Info, "Device Enumerator", "Found 2 cameras.", &t1);
    const QDateTime t2 = start.addMSecs(2412);
    postLogMessage(VeldoViewer::Info, "Camera", "Opened Nivra NV-640 (SN 40213377) at 169.254.12.7.", &t2);
    const QDateTime t3 = start.addMSecs(9877);
    postLogMessage(VeldoViewer::Warning, "Camera", "Camera firmware 4.7.2 is older than recommended 4.7.3.", &t3);
    const QDateTime t4 = start.addMSecs(15004);
    postLogMessage(VeldoViewer::Error, "File IO", "Failed to save point cloud to /data/scan-0001.pcd.", &t4);
    const QDateTime t5 = start.addMSecs(15009);
    postLogMessage(VeldoViewer::Critical, "Camera", "Failed to acquire images.", &t5);
    deliver();
    window->show();
    window->view()->selectionModel()->select(window->model()->index(2, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Runs pending events so the shown window and the row selection are laid out before the grab.
    QCoreApplication::processEvents();
    const QPixmap picture = window->grab();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(900, 260));
    const QByteArray folder = qgetenv("NIVRA_ARTIFACT_DIR");
    // The picture is saved only when the variable is set; the folder is created first if it is
    // missing.
    if (!folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        EXPECT_TRUE(picture.save(QDir(QString::fromLocal8Bit(folder)).filePath("LogWindow.png")));
    }
}

}  // namespace
