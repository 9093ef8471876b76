// The boxes of queued errors: what a box shows for each severity and details text, and that
// boxes never stack: what arrives while one is open waits for it, equal waiting errors
// shown once with their count.
#include "BoxRecorder.h"
#include "AsyncErrorReporting.h"
#include "MainWindowTestSupport.h"
#include "errorhandling.h"

#include <vector>

namespace main_window_tests {
namespace {

using MainWindowErrors = MainWindowFixture;

void display(MainWindow& window, int severity, const QString& message, const QString& details, QWidget* parent)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "onDisplayError", Qt::DirectConnection,
                                          Q_ARG(AsyncErrorQueue::ErrorSeverity,
                                                static_cast<AsyncErrorQueue::ErrorSeverity>(severity)),
                                          Q_ARG(QString, message), Q_ARG(QString, details),
                                          Q_ARG(QWidget*, parent)));
}

TEST_F(MainWindowErrors, ABoxShowsTheSeverityTheWindowTitleAndDetailsThatAreNotBlank)
{
    struct Case {
        int severity;
        const char* details;
        QMessageBox::Icon icon;
        const char* detailedText;
        const char* logged;
    };
    const Case cases[] = {
        {AsyncErrorQueue::Critical, "", QMessageBox::Critical, "", "Failure 10"},
        {AsyncErrorQueue::Error, "code 7", QMessageBox::Critical, "code 7", "Failure 20 (code 7)"},
        {AsyncErrorQueue::Warning, " \n\t", QMessageBox::Warning, "", "Failure 30 ( \n\t)"},
        {AsyncErrorQueue::Info, "", QMessageBox::Information, "", "Failure 40"},
        {AsyncErrorQueue::Notice, "more", QMessageBox::Information, "more", "Failure 50 (more)"},
        {AsyncErrorQueue::Debug, "", QMessageBox::NoIcon, "", "Failure 60"},
        {99, "", QMessageBox::NoIcon, "", "Failure 99"},
    };
    MainWindow& window = open();
    window.show();
    BoxRecorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.severity);
        display(window, c.severity, QStringLiteral("Failure %1").arg(c.severity), QLatin1String(c.details), nullptr);
        ASSERT_FALSE(recorder.seen.empty());
        const BoxRecorder::Seen& box = recorder.seen.back();
        EXPECT_EQ(box.title, "nivra Viewer");
        EXPECT_EQ(box.text, QStringLiteral("Failure %1").arg(c.severity));
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.detailedText, QLatin1String(c.detailedText));
        EXPECT_TRUE(box.informativeText.isEmpty());
        EXPECT_GE(box.width, 400);
        EXPECT_EQ(box.parent, window.centralWidget());
        EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Close));
        EXPECT_TRUE(logShows(QLatin1String(c.logged)));
    }
    EXPECT_EQ(recorder.seen.size(), std::size(cases));

    // A box for a given widget sits over that widget.
    QWidget* logWindow = window.findChild<LogWindow*>();
    display(window, AsyncErrorQueue::Error, "Over the log", "", logWindow);
    EXPECT_EQ(recorder.seen.back().parent, logWindow);

    // A message's first paragraph is the headline; the rest shows under it, not hidden in
    // the details, and the log row keeps the whole message.
    display(window, AsyncErrorQueue::Warning, "Headline\n\nWhat follows\nline two\n\nand more", "all of it",
            nullptr);
    EXPECT_EQ(recorder.seen.back().text, "Headline");
    EXPECT_EQ(recorder.seen.back().informativeText, "What follows\nline two\n\nand more");
    EXPECT_EQ(recorder.seen.back().detailedText, "all of it");
    EXPECT_TRUE(logShows("Headline\n\nWhat follows\nline two\n\nand more (all of it)"));
}

// Details that repeat lines of the message (a list the box shows under its headline and
// whole behind Show Details) add only their other lines to the log row.
TEST_F(MainWindowErrors, TheLogRowGivesEachLineOnce)
{
    struct Case {
        const char* message;
        const char* details;
        const char* logged;
    };
    const Case cases[] = {
        {"All shown\n\nfirst\nsecond", "first\nsecond\n", "All shown\n\nfirst\nsecond"},
        {"Some shown\n\nfirst\n... and 2 more", "first\nsecond\nthird\n",
         "Some shown\n\nfirst\n... and 2 more (second\nthird)"},
        {"Other details\n\nfirst", "why\nfirst", "Other details\n\nfirst (why)"},
    };
    MainWindow& window = open();
    window.show();
    BoxRecorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const size_t boxesBefore = recorder.seen.size();
        display(window, AsyncErrorQueue::Warning, QLatin1String(c.message), QLatin1String(c.details), nullptr);
        ASSERT_EQ(recorder.seen.size(), boxesBefore + 1);
        EXPECT_EQ(recorder.seen.back().detailedText, QLatin1String(c.details)) << "the box keeps them whole";
        EXPECT_TRUE(logShows(QLatin1String(c.logged)));
    }
}

// The row an error's box comes with names where the error comes from, as the other rows do.
TEST_F(MainWindowErrors, TheLogRowNamesTheSourceOfTheError)
{
    MainWindow& window = open();
    window.show();
    BoxRecorder recorder;
    showErrorMessageAsync(QStringLiteral("File IO"), QStringLiteral("save"), QStringLiteral("No folder chosen."));
    showCriticalMessage(QStringLiteral("Error"), QStringLiteral("Camera"), QStringLiteral("Link lost."));
    AsyncErrorQueue::instance()->post(AsyncErrorQueue::Warning, QStringLiteral("Anonymous."), QString(), nullptr);
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        return recorder.seen.size() == 3 && AsyncErrorQueue::instance()->pendingCount() == 0 &&
               !QApplication::activeModalWidget();
    }));
    const auto sourceOf = [&](const QString& message) {
        const QStandardItemModel* rows = window.findChild<LogWindow*>()->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (rows->item(row, LogWindow::MessageColumn)->text() == message) {
                return rows->item(row, LogWindow::SourceColumn)->text();
            }
        }
        return QStringLiteral("no row");
    };
    EXPECT_EQ(sourceOf("No folder chosen."), "File IO");
    EXPECT_EQ(sourceOf("Link lost."), "Camera");
    EXPECT_EQ(sourceOf("Anonymous."), QString()) << "a post that names no source";
}

TEST_F(MainWindowErrors, EqualErrorsArrivingWhileABoxIsOpenWaitAndShowOnceWithTheirCount)
{
    MainWindow& window = open();
    window.show();
    BoxRecorder recorder;
    AsyncErrorQueue* queue = AsyncErrorQueue::instance();
    for (int i = 0; i < 50; ++i) {
        queue->post(AsyncErrorQueue::Error, "Link lost.", "port 3956", nullptr);
    }
    // Once every entry is delivered and no box is open, no further box can come.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        return recorder.seen.size() >= 2 && queue->pendingCount() == 0 && !QApplication::activeModalWidget();
    }));
    ASSERT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(recorder.seen[0].text, "Link lost.");
    EXPECT_TRUE(recorder.seen[0].informativeText.isEmpty());
    EXPECT_EQ(recorder.seen[1].text, "Link lost.");
    EXPECT_EQ(recorder.seen[1].informativeText, "This message was reported 49 times.");
    EXPECT_EQ(recorder.mostOpenAtOnce, 1);

    // Every one of them has its row in the log, written when it arrived.
    auto* log = window.findChild<LogWindow*>();
    int rows = 0;
    for (int row = 0; row < log->model()->rowCount(); ++row) {
        rows += log->model()->item(row, LogWindow::MessageColumn)->text() == "Link lost. (port 3956)";
    }
    EXPECT_EQ(rows, 50);
}

TEST_F(MainWindowErrors, DifferentErrorsArrivingWhileABoxIsOpenFollowOneAtATimeInTheirOrder)
{
    MainWindow& window = open();
    window.show();
    // While the first box is open: two kinds, interleaved, and a third that comes once.
    BoxRecorder recorder([&] {
        for (const char* message : {"B", "C\n\nmore", "B", "D", "C\n\nmore", "B"}) {
            display(window, AsyncErrorQueue::Warning, QLatin1String(message), "", nullptr);
        }
    });
    display(window, AsyncErrorQueue::Error, "A", "", nullptr);
    ASSERT_EQ(recorder.seen.size(), 4u);
    QStringList shown;
    for (const auto& box : recorder.seen) {
        shown << box.text + (box.informativeText.isEmpty() ? QString() : " / " + box.informativeText);
    }
    EXPECT_EQ(shown, (QStringList{"A", "B / This message was reported 3 times.",
                                  "C / more\n\nThis message was reported 2 times.", "D"}));
    EXPECT_EQ(recorder.mostOpenAtOnce, 1);
}

}  // namespace
}  // namespace main_window_tests
