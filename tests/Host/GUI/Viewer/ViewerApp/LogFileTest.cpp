// The log file, each scenario in a process of its own (the probe) with a temporary folder
// of the test's own.
#include "process/ChildProcess.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::ProcessResult;
using testing_support::RunProcess;

namespace {

// The timestamp every log line begins with: a four-digit year, two-digit month and day, then
// hours, minutes and seconds with three digits of milliseconds.
const QString kTimestamp = QStringLiteral(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");

// Each test gets its own QTemporaryDir, and the probe runs with TMPDIR pointing at it, so the log
// file it writes lands there and is removed with the folder.
class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temporary.isValid()); }

    // Starts the probe from the build tree with TMPDIR set to the test's folder. A non-zero exit
    // counts as a failure and reports stderr, but the result is still returned so the caller can
    // check the output.
    ProcessResult probe(const std::vector<std::string>& arguments)
    {
        const ProcessResult result = RunProcess(testing_support::BuildTreePath(LOG_FILE_PROBE_PATH), arguments,
                                                {"TMPDIR=" + temporary.path().toStdString()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result;
    }

    // For example, the default name gives "KorvelnivraViewer.log" in the test's folder.
    QString logPath(const QString& application = "nivraViewer") const
    {
        return temporary.filePath("Korvel" + application + ".log");
    }

    // Requires a final newline, drops it and splits on the rest, so "a\nb\n" gives two lines and
    // an empty file gives none rather than one empty string.
    static QStringList fileLines(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        QString text = QString::fromLocal8Bit(file.readAll());
        EXPECT_TRUE(text.isEmpty() || text.endsWith('\n')) << "every line is ended";
        text.chop(1);
        return text.isEmpty() ? QStringList() : text.split('\n');
    }

    // The messages the previous handler got, as "<type>|<category>|<text>".
    static QStringList previousLines(const ProcessResult& result)
    {
        QStringList lines;
        for (const std::string& line : testing_support::SplitLines(result.out)) {
            const QString text = QString::fromStdString(line);
            if (text.startsWith("PREVIOUS|")) {
                // Drops the 9-character "PREVIOUS|" prefix.
                lines << text.mid(9);
            }
        }
        return lines;
    }

    static void expectMatches(const QString& text, const QString& pattern)
    {
        // Anchored at both ends, so the whole text must match, not just a part of it.
        EXPECT_TRUE(QRegularExpression("^" + pattern + "$").match(text).hasMatch())
            << text.toStdString() << " does not match " << pattern.toStdString();
    }

    QTemporaryDir temporary;
};

TEST_F(LogFileTest, LinesCarryTimeMessageAndCategoryAndGoOnWithoutCategory)
{
    const ProcessResult result = probe({"--app=nivraViewer", "lines"});
    // The probe reports "FILE|<path>|1" after a run that wrote the log file; the planted-name
    // cases expect 0 there.
    EXPECT_NE(result.out.find("FILE|" + logPath().toStdString() + "|1"), std::string::npos) << result.out;

    const QStringList lines = fileLines(logPath());
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    expectMatches(lines[0], kTimestamp + " first message \\[default\\]");
    // A message without a category gets no bracketed suffix in the file.
    expectMatches(lines[1], kTimestamp + " without category");
    // The message's own "%1" and "%2" reach the file literally.
    expectMatches(lines[2], kTimestamp + " literal %1 and %2 \\[default\\]");
    expectMatches(lines[3], kTimestamp + " critical line \\[viewer\\.camera\\]");

    const QStringList previous = previousLines(result);
    ASSERT_EQ(previous.size(), 4) << previous.join('\n').toStdString();
    // The previous handler gets each message as its numeric type, its category ("(none)" when it
    // has none) and the timestamped text without the category suffix.
    expectMatches(previous[0], QString("%1\\|default\\|").arg(QtDebugMsg) + kTimestamp + " first message");
    expectMatches(previous[1], QString("%1\\|\\(none\\)\\|").arg(QtDebugMsg) + kTimestamp + " without category");
    expectMatches(previous[2], QString("%1\\|default\\|").arg(QtWarningMsg) + kTimestamp + " literal %1 and %2");
    expectMatches(previous[3], QString("%1\\|viewer.camera\\|").arg(QtCriticalMsg) + kTimestamp + " critical line");

    struct stat status {};
    ASSERT_EQ(::stat(logPath().toUtf8().constData(), &status), 0);
    // Masking with 07777 drops the file-type bits, so only owner read and write may remain.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(LogFileTest, EachRunStartsAnEmptyFile)
{
    probe({"--app=nivraViewer", "say", "from the first run"});
    // The second run replaces the first run's contents instead of appending, so only its line
    // remains.
    probe({"--app=nivraViewer", "say", "from the second run"});
    const QStringList lines = fileLines(logPath());
    ASSERT_EQ(lines.size(), 1);
    expectMatches(lines[0], kTimestamp + " from the second run \\[default\\]");
}

TEST_F(LogFileTest, UnsetApplicationNameTakesTheProgramsName)
{
    const ProcessResult result = probe({"say", "hello"});
    // Without --app, the name falls back to the probe executable's base name.
    const QString path = logPath(QFileInfo(testing_support::BuildTreePath(LOG_FILE_PROBE_PATH)).baseName());
    EXPECT_NE(result.out.find("FILE|" + path.toStdString() + "|1"), std::string::npos) << result.out;
    EXPECT_EQ(fileLines(path).size(), 1);
}

// Another user can put anything under the file's name in the shared temporary folder. The
// probe then writes no file, leaves what is there as it was, and still passes its messages
// on.
TEST_F(LogFileTest, PlantedNamesAreLeftAloneWhileMessagesGoOn)
{
    const QString victim = temporary.filePath("victim.txt");
    const QByteArray precious = "someone else's data\n";
    const auto writeVictim = [&] {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(precious);
    };
    const auto victimIntact = [&] {
        QFile file(victim);
        return file.open(QIODevice::ReadOnly) && file.readAll() == precious;
    };
    struct Planted {
        const char* what;
        std::function<void()> plant;
        std::function<bool()> intact;
    };
    const std::string log = logPath().toStdString();
    // Each case plants something under the log file's name and checks afterwards that it is
    // unchanged.
    std::vector<Planted> cases = {
        {"symbolic link to another file",
         [&] {
             writeVictim();
             ASSERT_EQ(::symlink(victim.toUtf8().constData(), log.c_str()), 0);
         },
         victimIntact},
        {"dangling symbolic link", [&] { ASSERT_EQ(::symlink(victim.toUtf8().constData(), log.c_str()), 0); },
         [&] { return !QFileInfo::exists(victim); }},
        {"second name of another file",
         [&] {
             writeVictim();
             // A hard link shares the victim's contents, so any write through the log name would
             // change the victim.
             ASSERT_EQ(::link(victim.toUtf8().constData(), log.c_str()), 0);
         },
         victimIntact},
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0); },
         [&] {
             struct stat status {};
             // lstat does not follow links, so this confirms that the pipe itself is still in
             // place under the name.
             return ::lstat(log.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
         }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkdir(logPath())); }, [&] { return QFileInfo(logPath()).isDir(); }},
    };
    // Changing the file's owner to 65534 needs root, so this case exists only when the test runs
    // as root.
    if (::geteuid() == 0) {  // only root can give a file away
        cases.push_back({"file of another user",
                         [&] {
                             QFile file(logPath());
                             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                             file.write(precious);
                             file.close();
                             ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
                         },
                         [&] {
                             QFile file(logPath());
                             return file.open(QIODevice::ReadOnly) && file.readAll() == precious;
                         }});
    }
    // Before each case, the folder, link, pipe or file left by the previous case and the victim
    // are removed, so every case starts with the name free.
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(victim);
        QDir().rmdir(logPath());
        ::unlink(log.c_str());
        c.plant();
        const ProcessResult result = probe({"--app=nivraViewer", "say", "still passed on"});
        EXPECT_NE(result.out.find("FILE|" + log + "|0"), std::string::npos) << result.out;
        const QStringList previous = previousLines(result);
        ASSERT_EQ(previous.size(), 1);
        // The probe's single message still reaches the previous handler, even though no log file
        // was written.
        expectMatches(previous[0], QString("%1\\|default\\|").arg(QtDebugMsg) + kTimestamp + " still passed on");
        EXPECT_TRUE(c.intact());
    }
}

TEST_F(LogFileTest, LinesFromManyThreadsStayWhole)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 10000;
    const ProcessResult result =
        probe({"--app=nivraViewer", "threads", std::to_string(kThreads), std::to_string(kLines)});
    // The previous handler got all 8 × 10000 = 80000 messages.
    EXPECT_NE(result.out.find("PREVIOUS-COUNT|" + std::to_string(kThreads * kLines)), std::string::npos)
        << result.out;

    const QStringList lines = fileLines(logPath());
    ASSERT_EQ(lines.size(), kThreads * kLines);
    // A line cut short or two lines run together by concurrent writers would fail this whole-line
    // match.
    const QRegularExpression whole("^" + kTimestamp + R"( thread (\d) line (\d+) \[default\]$)");
    std::set<std::pair<int, int>> seen;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = whole.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        seen.emplace(match.captured(1).toInt(), match.captured(2).toInt());
    }
    // 80000 distinct (thread, line) pairs show that no line was lost or written twice.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

}  // namespace
