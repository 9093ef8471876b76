// What each error report posts to the queue and writes to Qt's message log, and the catch
// chain that later operations report through.
#include "AsyncErrorQueue.h"
#include "AsyncErrorReporting.h"
#include "OperationErrors.h"
#include "ReportLine.h"
#include "errorhandling.h"

#include "support/QtMessageCapture.h"

#include <GenICam/GCException.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include <functional>
#include <new>
#include <stdexcept>

using testing_support::CapturedMessage;
using testing_support::QtMessageCapture;

namespace {

// Short names for the queue severities used in the tables below.
constexpr auto Critical = AsyncErrorQueue::Critical;
constexpr auto Error = AsyncErrorQueue::Error;
constexpr auto Warning = AsyncErrorQueue::Warning;

// Mirrors the five arguments of displayError in the order run reads them: severity, message,
// details, parent widget, source.
struct Entry {
    AsyncErrorQueue::ErrorSeverity severity;
    QString message;
    QString details;
    QWidget* parent;
    // The reporter's source, which names the error's row in the Message Log.
    QString source;
};

// Category and file are left out because expectOutcome checks them the same way for every line.
struct LogLine {
    QtMsgType type;
    QString text;
    QString function;
};

// Runs one report and gives what it posted and what it wrote to the message log.
struct Outcome {
    std::vector<Entry> entries;
    std::vector<CapturedMessage> lines;
};

// Log output is captured only while report runs, because the capture's scope closes before posted
// events are delivered.
Outcome run(const std::function<void()>& report)
{
    AsyncErrorQueue* queue = AsyncErrorQueue::instance();
    // Cleared first so each run starts from an empty queue.
    queue->clear();
    QSignalSpy spy(queue, &AsyncErrorQueue::displayError);
    Outcome outcome;
    {
        QtMessageCapture capture;
        report();
        outcome.lines = capture.messages();
    }
    // Events posted to the queue are delivered before the spy is read, so entries that reach
    // displayError through the event loop are counted too.
    QCoreApplication::sendPostedEvents(queue);
    for (const QList<QVariant>& arguments : spy) {
        outcome.entries.push_back({arguments.at(0).value<AsyncErrorQueue::ErrorSeverity>(), arguments.at(1).toString(),
                                   arguments.at(2).toString(), arguments.at(3).value<QWidget*>(),
                                   arguments.at(4).toString()});
    }
    return outcome;
}

// Exactly one entry and exactly the listed number of log lines are required; every line must be in
// the default category and come from a file ending in errorhandling.cpp, so it was written by the
// reporter itself, not by the test.
void expectOutcome(const Outcome& outcome, const Entry& entry, const std::vector<LogLine>& lines)
{
    ASSERT_EQ(outcome.entries.size(), 1u);
    EXPECT_EQ(outcome.entries[0].severity, entry.severity);
    EXPECT_EQ(outcome.entries[0].message, entry.message);
    EXPECT_EQ(outcome.entries[0].details, entry.details);
    EXPECT_EQ(outcome.entries[0].parent, entry.parent);
    EXPECT_EQ(outcome.entries[0].source, entry.source);
    ASSERT_EQ(outcome.lines.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(outcome.lines[i].type, lines[i].type);
        EXPECT_EQ(outcome.lines[i].text, lines[i].text);
        EXPECT_EQ(outcome.lines[i].category, "default");
        EXPECT_EQ(outcome.lines[i].function, lines[i].function);
        EXPECT_TRUE(outcome.lines[i].file.endsWith("errorhandling.cpp")) << outcome.lines[i].file.toStdString();
    }
}

// Shared by many cases; its description shows as the message when no message is given and as the
// details when one is.
const GenICam::RuntimeException kGenICamError("Node 'ExposureTime' is not writable", "ExposureNode.cpp", 77);

struct ReporterCase {
    const char* name;
    std::function<void()> report;
    Entry entry;
    std::vector<LogLine> lines;
};

TEST(ErrorReporters, PostAndLogAsSpecified)
{
    // The parent is compared only by address: the entry carries the same pointer, or nullptr where
    // it is not passed on.
    QWidget parent;
    // Outside Latin-1 the log line carries '?', while the entry keeps the text; Latin-1
    // letters stay in both.
    const QString foreign = QString::fromUtf8("Temperatur 温度 zu hoch, Größe");
    const QString foreignAsLatin1 = QString::fromUtf8("Temperatur ?? zu hoch, Größe");

    // The async reporters write no log line and the others write one; when a message is given, the
    // exception's text moves to the details; and in these cases a true flag goes with Critical,
    // false with Error.
    const std::vector<ReporterCase> cases = {
        {"warning async", [&] { showWarningMessageAsync("Camera", "open", "Slow link", "100 Mbit/s", &parent); },
         {Warning, "Slow link", "100 Mbit/s", &parent, "Camera"}, {}},
        {"error async", [] { showErrorMessageAsync("Camera", "open", "No stream", "no channel"); },
         {Error, "No stream", "no channel", nullptr, "Camera"}, {}},
        {"critical async", [] { showCriticalMessageAsync("File IO", "save", "Disk full", "ENOSPC"); },
         {Critical, "Disk full", "ENOSPC", nullptr, "File IO"}, {}},
        {"critical text async", [] { showCriticalTextAsync("Camera", "Lost"); },
         {Critical, "Lost", "", nullptr, "Camera"}, {}},
        {"std exception async, no message",
         [] { showExceptionMessageAsync("Camera", std::runtime_error("Timeout"), "run", QString(), false); },
         {Error, "Timeout", "", nullptr, "Camera"}, {}},
        {"std exception async, message",
         [] { showExceptionMessageAsync("Camera", std::runtime_error("Timeout"), "run", "Failed to acquire images.", true); },
         {Critical, "Failed to acquire images.", "Timeout", nullptr, "Camera"}, {}},
        {"GenICam exception async, message",
         [] {
             // The message replaces the exception text as the entry's message, and the operation
             // name does not appear in the entry.
             showGenICamExceptionMessageAsync("Camera", kGenICamError, "configureInitially",
                                              "Failed to apply initial camera configuration", true);
         },
         {Critical, "Failed to apply initial camera configuration", "Node 'ExposureTime' is not writable", nullptr,
          "Camera"},
         {}},
        {"GenICam exception async, no message",
         [] { showGenICamExceptionMessageAsync("Camera", kGenICamError, "open", QString(), false); },
         {Error, "Node 'ExposureTime' is not writable", "", nullptr, "Camera"}, {}},
        {"warning outside Latin-1", [&] { showWarningMessage("Caption", "Camera", foreign, "details"); },
         {Warning, foreign, "details", nullptr, "Camera"},
         {{QtWarningMsg, "Warning: Camera: Caption : " + foreignAsLatin1, "showWarningMessage"}}},
        {"warning with parent", [&] { showWarningMessage("Caption", "Camera", "Hot", &parent); },
         {Warning, "Hot", "", &parent, "Camera"},
         {{QtWarningMsg, "Warning: Camera: Caption : Hot", "showWarningMessage"}}},
        {"critical", [&] { showCriticalMessage("Caption", "File IO", "Cannot write", "a.png", &parent); },
         {Critical, "Cannot write", "a.png", &parent, "File IO"},
         {{QtCriticalMsg, "Critical message: File IO : Caption : Cannot write : a.png", "showCriticalMessage"}}},
        {"critical, format characters kept", [] { showCriticalMessage("Caption", "File IO", "100% %s %1"); },
         {Critical, "100% %s %1", "", nullptr, "File IO"},
         {{QtCriticalMsg, "Critical message: File IO : Caption : 100% %s %1 : ", "showCriticalMessage"}}},
        {"GenICam exception", [] { showGenICamExceptionMessage("Camera", kGenICamError); },
         {Critical, "Node 'ExposureTime' is not writable", "", nullptr, "Camera"},
         {{QtCriticalMsg, "Critical message: Camera : Error : Node 'ExposureTime' is not writable : ",
           "showCriticalMessage"}}},
        {"GenICam exception, message, parent not passed on",
         [&] { showGenICamExceptionMessage("Camera", kGenICamError, "Write failed", &parent); },
         {Critical, "Write failed", "Node 'ExposureTime' is not writable", nullptr, "Camera"},
         {{QtCriticalMsg, "Critical message: Camera : Error : Write failed : Node 'ExposureTime' is not writable",
           "showCriticalMessage"}}},
        {"std exception", [] { showStdExceptionMessage("Camera", std::logic_error("broken")); },
         {Critical, "broken", "", nullptr, "Camera"},
         {{QtCriticalMsg, "Critical message: Camera : Error : broken : ", "showCriticalMessage"}}},
        {"std exception, message", [] { showStdExceptionMessage("Camera", std::logic_error("broken"), "Failed"); },
         {Critical, "Failed", "broken", nullptr, "Camera"},
         {{QtCriticalMsg, "Critical message: Camera : Error : Failed : broken", "showCriticalMessage"}}},
        {"unexpected exception", [] { showUnexpectedExceptionMessage("Camera", "Failed to configure camera"); },
         {Critical, "Failed to configure camera", "", nullptr, "Camera"},
         {{QtCriticalMsg, "Critical message: Camera : Unexpected exception occurred : Failed to configure camera : ",
           "showCriticalMessage"}}},
    };
    // SCOPED_TRACE labels each failure with the case's name, since one test runs the whole table.
    for (const ReporterCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectOutcome(run(c.report), c.entry, c.lines);
    }
}

// unexpectedLine marks the one kind that also writes a log line, the throw of something that is no
// exception.
struct ChainCase {
    const char* name;
    std::function<void()> operation;
    Entry entry;
    bool unexpectedLine;
};

// GenICam bad allocation and dynamic cast, and std::bad_alloc, are Critical; other GenICam and
// standard exceptions are Error; a thrown int is Critical with empty details; the message is
// always the operation's and the details the exception's text.
TEST(CatchChain, ReportsEachKindWithTheOperationsMessage)
{
    const QString message = "Failed to open the camera.";
    const std::vector<ChainCase> cases = {
        {"GenICam bad allocation", [] { throw GenICam::BadAllocException("no memory for node map", "f.cpp", 1); },
         {Critical, message, "no memory for node map", nullptr, "Camera"}, false},
        {"GenICam dynamic cast", [] { throw GenICam::DynamicCastException("not an integer", "f.cpp", 2); },
         {Critical, message, "not an integer", nullptr, "Camera"}, false},
        {"other GenICam exception", [] { throw kGenICamError; },
         {Error, message, "Node 'ExposureTime' is not writable", nullptr, "Camera"}, false},
        {"standard bad allocation", [] { throw std::bad_alloc(); },
         {Critical, message, QString::fromLatin1(std::bad_alloc().what()), nullptr, "Camera"}, false},
        {"other standard exception", [] { throw std::out_of_range("index 9 of 4"); },
         {Error, message, "index 9 of 4", nullptr, "Camera"}, false},
        {"anything else", [] { throw 42; }, {Critical, message, "", nullptr, "Camera"}, true},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool completed = true;
        // Starts true so that EXPECT_FALSE proves runReportingExceptions returned false, not that
        // the value was left unset.
        const Outcome outcome = run([&] { completed = runReportingExceptions("Camera", "open", message, c.operation); });
        EXPECT_FALSE(completed);
        std::vector<LogLine> lines;
        if (c.unexpectedLine) {
            lines.push_back({QtCriticalMsg,
                             "Critical message: Camera : Unexpected exception occurred : Failed to open the camera. : ",
                             "showCriticalMessage"});
        }
        expectOutcome(outcome, c.entry, lines);
    }
}

TEST(CatchChain, CompletedOperationReportsNothing)
{
    int runs = 0;
    // Starts false so EXPECT_TRUE proves the returned value.
    bool completed = false;
    const Outcome outcome = run([&] { completed = runReportingExceptions("Camera", "open", "m", [&] { ++runs; }); });
    EXPECT_TRUE(completed);
    // The operation runs exactly once.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(outcome.entries.empty());
    EXPECT_TRUE(outcome.lines.empty());

    // Outside a catch block there is nothing to report.
    EXPECT_TRUE(run([] { reportCurrentException("Camera", "open", "m"); }).entries.empty());
}

// The macros log directly: a leading space, the message in quotes, then the source; function and
// file are the test's own, so the line names its call site.
TEST(ReportLine, CriticalAndWarningLinesQuoteOnlyTheMessage)
{
    QtMessageCapture capture;
    VIEWER_CRITICAL_LINE(QStringLiteral("Failed to enumerate cameras."), QStringLiteral("Device Enumerator"));
    VIEWER_WARNING_LINE(QStringLiteral("File \"a %s.png\" skipped"), QStringLiteral("File IO"));
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, QtCriticalMsg);
    EXPECT_EQ(messages[0].text, R"( Critical: "Failed to enumerate cameras." Source: Device Enumerator)");
    EXPECT_EQ(messages[0].category, "default");
    EXPECT_EQ(messages[0].function, "TestBody");
    EXPECT_TRUE(messages[0].file.endsWith("ErrorReportersTest.cpp"));
    EXPECT_EQ(messages[1].type, QtWarningMsg);
    // The inner quotes come out escaped with a backslash and %s is kept as written.
    EXPECT_EQ(messages[1].text, R"( Warning: "File \"a %s.png\" skipped" Source: File IO)");
}

}  // namespace
