/*
 * Tests startProgram, which runs a file in a separate process. The program receives its own path
 * as $0 and no arguments, and it inherits the environment. A file that cannot be executed still
 * starts a process, which ends with status 127 and causes one Qt warning naming the path and the
 * reason. The fixture makes the test process adopt orphans, so that the program's process becomes
 * its child and can be waited for. A message handler collects warnings into a shared vector. The
 * last test, run without adoption, checks that no child stays behind.
 */
#include "ProgramStart.h"

#include "ChildProcesses.h"
#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The handler and the cases share this vector, because a plain function handler has nowhere else
// to put what it records.
std::vector<std::string> warnings;

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Only warnings are kept, so other messages never change the counts the cases check.
    if (type == QtWarningMsg) {
        warnings.push_back(message.toStdString());
    }
}

QString fileText(const QString& path)
{
    QFile file(path);
    // A missing file reads as (missing) rather than as an empty string, so a missing marker shows
    // up clearly when a comparison fails.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(missing)");
}

class ProgramStartTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Adoption must be on before a program starts; otherwise its process goes to the system's
        // reaper and programEnd has nothing to wait for.
        ASSERT_TRUE(childprocesses::adoptOrphans());
        warnings.clear();
        // The handler that was installed before is kept, so TearDown can put it back.
        previousHandler = qInstallMessageHandler(recordWarning);
    }
    // The process is put back as it was: a program a failed case left running is waited for,
    // and later cases see orphans go to the system's reaper again.
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(childprocesses::stopAdoptingOrphans());
        EXPECT_TRUE(childprocesses::reapAllChildren()) << "a started program did not end";
    }

    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    // The program's process is the one child left once startProgram returned: the process
    // in between has already been reaped.
    childprocesses::Ended programEnd()
    {
        EXPECT_EQ(childprocesses::children().size(), 1u);
        // The returned status is the raw wait status, which the cases decode with WIFEXITED and
        // WEXITSTATUS.
        const childprocesses::Ended ended = childprocesses::waitForAnyChild();
        EXPECT_GT(ended.pid, 0) << "the program did not end";
        EXPECT_TRUE(childprocesses::hasNoChildren());
        return ended;
    }

    QTemporaryDir folder;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(ProgramStartTest, AScriptRunsWithItsPathAsOnlyArgumentInTheViewersEnvironment)
{
    // The blanks in the name show that the path reaches the program as one argument, not split
    // into words.
    const QString script = path("tool with blanks.sh");
    ASSERT_TRUE(childprocesses::writeScript(
        script, "printf '%s|%s|%s' \"$0\" \"$#\" \"$LAUNCH_TEST_VALUE\" > \"$(dirname \"$0\")/marker\"\n"));
    // The variable is set in the test's own environment just before the start, and the program
    // must see it.
    qputenv("LAUNCH_TEST_VALUE", "from the viewer");

    EXPECT_TRUE(startProgram(script));

    const childprocesses::Ended ended = programEnd();
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.status;
    EXPECT_EQ(fileText(path("marker")), script + QStringLiteral("|0|from the viewer"));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ProgramStartTest, ANameWithoutSlashRunsThatVeryFileNotOneFoundOnPath)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("onpath")));
    ASSERT_TRUE(childprocesses::writeScript(path("prog"), "printf '%s' \"$0\" > local-marker\n"));
    ASSERT_TRUE(childprocesses::writeScript(path("onpath/prog"), "printf '%s' \"$0\" > path-marker\n"));
    // onpath goes first on PATH and the current directory becomes the temporary folder, so both
    // files named prog could be found. Only the one in the current directory may run.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(path("onpath")) + ':' + oldPath);
    const QString oldDirectory = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));

    EXPECT_TRUE(startProgram(QStringLiteral("prog")));
    const childprocesses::Ended ended = programEnd();

    QDir::setCurrent(oldDirectory);
    qputenv("PATH", oldPath);
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.status;
    // $0 is the name exactly as given, and the marker is written relative to the current
    // directory, so it lands in the folder itself.
    EXPECT_EQ(fileText(path("local-marker")), QStringLiteral("prog"));
    EXPECT_FALSE(QFile::exists(path("path-marker")));
    EXPECT_FALSE(QFile::exists(path("onpath/path-marker")));
}

TEST_F(ProgramStartTest, AFileThatCannotRunEndsItsProcessWith127AndSaysWhy)
{
    struct Case {
        const char* name;
        const char* reason;
    };
    // There are three ways for a file to be unrunnable: no execute permission, no recognised
    // format, and a directory. Each still creates a process, and that process ends with 127.
    ASSERT_TRUE(childprocesses::writeScript(path("not-executable"), "touch \"$0.ran\"\n"));
    ASSERT_TRUE(QFile::setPermissions(path("not-executable"), QFile::ReadOwner | QFile::WriteOwner));
    {
        // Without "#!", a file of no known format: only a shell would guess it is a script.
        QFile unknown(path("no-format"));
        ASSERT_TRUE(unknown.open(QIODevice::WriteOnly));
        unknown.write("touch \"$0.ran\"\n");
        unknown.close();
        ASSERT_TRUE(unknown.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("a-folder")));
    const std::vector<Case> cases = {
        {"not-executable", "Permission denied"},
        {"no-format", "Exec format error"},
        {"a-folder", "Permission denied"},
    };
    for (const Case& c : cases) {
        warnings.clear();

        // startProgram reports true here because the failure comes only after the process exists.
        EXPECT_TRUE(startProgram(path(c.name))) << c.name;

        const childprocesses::Ended ended = programEnd();
        EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 127) << c.name << ": " << ended.status;
        // A missing .ran file shows that no shell ran the text as a fallback.
        EXPECT_FALSE(QFile::exists(path(c.name) + QStringLiteral(".ran"))) << c.name;
        ASSERT_EQ(warnings.size(), 1u) << c.name;
        // The one warning must contain both the path and the system's text for the error.
        EXPECT_NE(warnings[0].find(path(c.name).toStdString()), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(c.reason), std::string::npos) << warnings[0];
    }
}

TEST_F(ProgramStartTest, AMissingFileStartsNothing)
{
    // A missing path and an empty string are both refused before any process is created, so there
    // is no child to wait for.
    EXPECT_FALSE(startProgram(path("missing")));
    EXPECT_FALSE(startProgram(QString()));
    EXPECT_TRUE(childprocesses::hasNoChildren());
}

// Without adoption the program's process belongs to the system's reaper from the start:
// the viewer is left with no child, neither a running one nor a zombie.
TEST(ProgramStartParent, TheViewerKeepsNoChildOfAStartedProgram)
{
    // This test needs adoption to be off, as ProgramStartTest's TearDown leaves it.
    ASSERT_FALSE(childprocesses::adoptsOrphans());
    ASSERT_TRUE(childprocesses::hasNoChildren());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString runs = folder.filePath(QStringLiteral("runs"));
    const QString cannotRun = folder.filePath(QStringLiteral("cannot-run"));
    ASSERT_TRUE(childprocesses::writeScript(runs, "exit 0\n"));
    ASSERT_TRUE(childprocesses::writeScript(cannotRun, "exit 0\n"));
    // Owner read only, so the second program fails to execute. Even that failed start must leave
    // no child.
    ASSERT_TRUE(QFile::setPermissions(cannotRun, QFile::ReadOwner));

    for (const QString& program : {runs, cannotRun}) {
        EXPECT_TRUE(startProgram(program));
        EXPECT_TRUE(childprocesses::children().empty()) << program.toStdString();
        EXPECT_TRUE(childprocesses::hasNoChildren()) << program.toStdString();
    }
}

}  // namespace
