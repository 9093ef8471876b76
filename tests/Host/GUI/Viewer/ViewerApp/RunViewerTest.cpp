// The viewer's start-up and shut-down, run in-process by the test under another program
// name: a start without the camera producer, and a start with the test producer's empty
// device list, whose event loop is driven by timers that the application object starts as
// soon as it exists. The viewer runs once per process (its log file, the producer it loaded
// and the start-up routines stay), so each case runs it in a fresh process of its own.
#include "LogFile.h"
#include "PresentationLayer.h"
#include "RunViewer.h"
#include "support/FreshProcess.h"
#include "support/ModalBoxCloser.h"
#include "paths/BuildTreePath.h"

#include <GenTLCamera.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QPalette>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// LD_LIBRARY_PATH as the process was started with it, before a case changes it.
const QByteArray startupLibraryPath = qgetenv("LD_LIBRARY_PATH");

// What the timers saw while the viewer ran; the application object is gone afterwards.
struct Observed {
    std::vector<ModalBoxCloser::Seen> boxes;
    QStringList boxLines;  // the informative text under the headline, line by line
    QStringList topLevelWindows;  // class names of the visible top-level widgets
    QString mainWindowTitle;
    QPalette palette;
    QString style;
    int fontPointSize = 0;
    QString settingsFile;
    QString logFile;
    bool wentOnAfterThrow = false;
} observed;

QStringList visibleTopLevels()
{
    QStringList names;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            names << QString::fromLatin1(widget->metaObject()->className());
        }
    }
    return names;
}

// Answers the one box a failed start shows, noting which windows were up meanwhile.
void watchForBoxes()
{
    auto* closer = new ModalBoxCloser([](QMessageBox& box) {
        observed.boxes.push_back({box.windowTitle(), box.text(), false});
        observed.boxLines = box.informativeText().split('\n');
        observed.topLevelWindows = visibleTopLevels();
    });
    closer->setParent(qApp);
}

// Looks at the running viewer, throws from a slot, and closes the window after that.
void driveRunningViewer()
{
    QTimer::singleShot(0, qApp, [] {
        observed.topLevelWindows = visibleTopLevels();
        if (auto* window = PresentationLayer::mainWindow()) {
            observed.mainWindowTitle = window->windowTitle();
        }
        observed.palette = QApplication::palette();
        observed.style = QApplication::style()->objectName();
        observed.fontPointSize = QApplication::font().pointSize();
        observed.settingsFile = QSettings().fileName();
        observed.logFile = LogFile::instance().fileName();
    });
    QTimer::singleShot(0, qApp, [] { throw std::runtime_error("thrown from a slot"); });
    QTimer::singleShot(0, qApp, [] {
        observed.wentOnAfterThrow = true;
        QApplication::closeAllWindows();
    });
}

class RunViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        for (const char* name : {"config", "home", "tmp", "producers"}) {
            ASSERT_TRUE(QDir(root_.path()).mkpath(QString::fromLatin1(name)));
        }
        setenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")).constData(), 1);
        setenv("HOME", QFile::encodeName(path("home")).constData(), 1);
        setenv("TMPDIR", QFile::encodeName(path("tmp")).constData(), 1);
        setenv("GENICAM_GENTL64_PATH", QFile::encodeName(path("producers")).constData(), 1);
        if (!std::getenv("DISPLAY")) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
    }

    void installTestProducer()
    {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(testing_support::BuildTreePath(TEST_PRODUCER_PATH)),
                                path("producers/") + QString::fromLatin1(GenTLConsumerImplHelper::NivraVeldoProducerName)));
        setenv("NIVRA_TEST_DEVICES", "", 1);
    }

    QString path(const QString& relative) const { return root_.filePath(relative); }

    QStringList logLines() const
    {
        QFile file(path("tmp/KorvelnivraViewer.log"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    int run()
    {
        // Not the viewer's own name: the names it keeps its files under must not depend on it.
        std::string program = "some-other-program";
        char* argv[] = {program.data(), nullptr};
        int argc = 1;
        return runViewer(argc, argv);
    }

    QTemporaryDir root_;
};

TEST_F(RunViewerTest, WithoutTheProducerOneCriticalBoxAndNoWindow)
{
    EXPECT_IN_A_FRESH_PROCESS([this] {
        qAddPreRoutine(watchForBoxes);
        EXPECT_EQ(run(), 1);

        ASSERT_EQ(observed.boxes.size(), 1u);
        EXPECT_EQ(observed.boxes[0].title, "Critical Error");
        EXPECT_EQ(observed.boxes[0].text, "Failed to initialize application.");
        EXPECT_EQ(observed.topLevelWindows, QStringList{"QMessageBox"});
        EXPECT_EQ(PresentationLayer::mainWindow(), nullptr);
        EXPECT_FALSE(QFile::exists(":/presentationlayer/Resources/nivra_16x16.png"))
            << "the presentation layer was started";
        // The log file was there before the data layer tried.
        EXPECT_TRUE(logLines().filter("Failed to initialize GenTL producer.").size() == 1)
            << logLines().join('\n').toStdString();
        EXPECT_TRUE(QDir(path("config")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
            << "no settings are written";
    });
}

// Without a producer that starts, the box says where the viewer looked for which file and why
// the loader could not use what it found: one case per way of getting it wrong. Each line is
// given by its beginning; the loader's own words follow.
TEST_F(RunViewerTest, WithoutAUsableProducerTheBoxNamesTheVariableTheFoldersTheFileAndTheReason)
{
    const QString file = QString::fromLatin1(GenTLConsumerImplHelper::NivraVeldoProducerName);
    const QString started = "The GenTL producer " + file + " could not be started.";
    const QString searched = "Folders searched (GENICAM_GENTL64_PATH):";
    const QString reason = "Reason: Failed to load the producer file " + file + ": ";
    ASSERT_TRUE(QDir(path("broken")).mkpath("."));
    QFile broken(path("broken/") + file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    ASSERT_EQ(broken.write(QByteArray(1024, 'x')), 1024);
    broken.close();
    // A library the loader takes, but no GenTL producer: a copy, which the loader does not
    // take for the library of the same name this process has loaded already.
    ASSERT_TRUE(QDir(path("other")).mkpath("."));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1"), path("other/") + file));
    const struct {
        const char* what;
        const char* searchPath;  // null: unset
        QStringList lines;
        const char* libraryPath = nullptr;  // LD_LIBRARY_PATH of the fresh process
    } cases[] = {
        {"the variable unset", nullptr,
         {started, "GENICAM_GENTL64_PATH is not set, so no folder was searched for it.", reason}},
        {"the variable naming no folder", "::", {started, "GENICAM_GENTL64_PATH names no folder, so none was searched for it.", reason}},
        {"a folder without the producer", "producers",
         {started, searched, path("producers") + ": no " + file + " in it", reason + path("producers")}},
        {"a missing folder, then a broken producer", "missing:broken",
         {started, searched, path("missing") + ": no such folder",
          path("broken") + ": " + file + " cannot be loaded: invalid ELF header", reason + path("broken")}},
        {"a library that is no producer, then a folder the loader never reached", "other:producers",
         {started, searched, path("other") + ": " + file + " was loaded",
          "Reason: Invalid GenTL producer that doesn't export the GCInitLib function."}},
        {"found by the system's library search before any folder", "producers",
         {started, file + " was loaded from {library}/" + file + " by the system's library search.",
          "Reason: Invalid GenTL producer that doesn't export the GCInitLib function."},
         "other"},
    };
    const QByteArray libraryPath = qgetenv("LD_LIBRARY_PATH");
    const bool hadLibraryPath = qEnvironmentVariableIsSet("LD_LIBRARY_PATH");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read by the loader when a process starts: for the fresh one, this process keeps its own.
        if (c.libraryPath) {
            setenv("LD_LIBRARY_PATH", QFile::encodeName(path(c.libraryPath)).constData(), 1);
        } else if (hadLibraryPath) {
            setenv("LD_LIBRARY_PATH", libraryPath.constData(), 1);
        } else {
            unsetenv("LD_LIBRARY_PATH");
        }
        EXPECT_IN_A_FRESH_PROCESS([&] {
            if (!c.searchPath) {
                unsetenv("GENICAM_GENTL64_PATH");
            } else {
                QStringList folders;
                for (const QString& folder : QString::fromLatin1(c.searchPath).split(':')) {
                    folders << (folder.isEmpty() ? folder : path(folder));
                }
                setenv("GENICAM_GENTL64_PATH", QFile::encodeName(folders.join(':')).constData(), 1);
            }
            qAddPreRoutine(watchForBoxes);
            EXPECT_EQ(run(), 1);
            ASSERT_EQ(observed.boxes.size(), 1u);
            EXPECT_EQ(observed.boxes[0].text, "Failed to initialize application.");
            ASSERT_EQ(observed.boxLines.size(), c.lines.size()) << observed.boxLines.join('\n').toStdString();
            // The library path the loader read when this process started: its parent's choice.
            const QString library = QFile::decodeName(startupLibraryPath);
            for (int line = 0; line < c.lines.size(); ++line) {
                const QString expected = QString(c.lines[line]).replace("{library}", library);
                EXPECT_TRUE(observed.boxLines[line].startsWith(expected))
                    << observed.boxLines[line].toStdString() << "\ndoes not begin with\n" << expected.toStdString();
            }
        });
    }
    if (hadLibraryPath) {
        setenv("LD_LIBRARY_PATH", libraryPath.constData(), 1);
    } else {
        unsetenv("LD_LIBRARY_PATH");
    }
}

// Qt warns while it makes the application object: here of a variable that is no longer
// read, and a start-up routine says something. Both reach the log file like later messages.
TEST_F(RunViewerTest, WarningsWhileTheApplicationObjectIsMadeReachTheLogFile)
{
    EXPECT_IN_A_FRESH_PROCESS([this] {
        setenv("QT_DEVICE_PIXEL_RATIO", "1", 1);
        qAddPreRoutine([] { qWarning("said while the application object is made"); });
        qAddPreRoutine(watchForBoxes);
        EXPECT_EQ(run(), 1);

        const QStringList lines = logLines();
        EXPECT_EQ(lines.filter("QT_DEVICE_PIXEL_RATIO is deprecated").size(), 1) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.filter("said while the application object is made [default]").size(), 1)
            << lines.join('\n').toStdString();
    });
}

TEST_F(RunViewerTest, RunsDarkUnderItsOwnNamesAndOutlivesAThrowingSlot)
{
    EXPECT_IN_A_FRESH_PROCESS([this] {
        installTestProducer();
        qAddPreRoutine(driveRunningViewer);
        EXPECT_EQ(run(), 0);

        EXPECT_EQ(observed.topLevelWindows, QStringList{"MainWindow"});
        EXPECT_EQ(observed.mainWindowTitle, "nivra Viewer");
        EXPECT_EQ(PresentationLayer::mainWindow(), nullptr) << "the presentation layer was cleaned up";
        EXPECT_EQ(observed.settingsFile, path("config/Korvel/nivraViewer.conf"));
        EXPECT_EQ(observed.logFile, path("tmp/KorvelnivraViewer.log"));

        EXPECT_EQ(observed.style, "fusion");
        EXPECT_EQ(observed.fontPointSize, 10);
        const QPalette& palette = observed.palette;
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
            EXPECT_EQ(palette.color(QPalette::Active, role), QColor(Qt::white)) << role;
            EXPECT_EQ(palette.color(QPalette::Disabled, role), QColor(Qt::darkGray)) << role;
        }
        EXPECT_EQ(palette.color(QPalette::Active, QPalette::Window), QColor(53, 53, 53));
        EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Window), QColor(53, 53, 53));
        EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Base), QColor(15, 15, 15));
        EXPECT_EQ(palette.color(QPalette::Active, QPalette::Highlight), QColor(142, 45, 197).lighter(150));
        EXPECT_EQ(palette.color(QPalette::Active, QPalette::ToolTipText), QColor(Qt::black));

        EXPECT_TRUE(observed.wentOnAfterThrow);
        const QStringList unexpected = logLines().filter("Unexpected error.");
        ASSERT_EQ(unexpected.size(), 1) << logLines().join('\n').toStdString();
        EXPECT_TRUE(unexpected[0].endsWith(" Critical: \"Unexpected error.\" Source: Application [default]"))
            << unexpected[0].toStdString();
        EXPECT_TRUE(logLines().filter("thrown from a slot").isEmpty()) << "the exception's own text is not logged";
    });
}

}  // namespace
