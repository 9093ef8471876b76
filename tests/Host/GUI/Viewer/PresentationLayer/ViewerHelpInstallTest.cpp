// The documents and the IP configuration program installed beside the program, each case
// in a child process copied into a temporary program folder: the paths are looked up once
// per process, from the folder the program really lies in.
#include "process/ChildProcess.h"
#include "support/QtWait.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <string>
#include <vector>

#include <unistd.h>

namespace {

using testing_support::ProcessResult;
using testing_support::RunProcess;

const QString kSystemGuide = QStringLiteral("/usr/share/doc/veldo/nivra/nivraProgrammersGuide/index.html");

// "<prefix>/bin/<probe>" with the installed files below "<prefix>/share/veldo".
class ViewerHelpInstallTest : public ::testing::Test {
protected:
    // Copies the probe into "<prefix>/bin" and makes it owner-executable, so the folder it really
    // lies in is the temporary prefix; each test then adds files below "share/veldo" and runs it
    // in a child process.
    void SetUp() override
    {
        ASSERT_TRUE(prefix_.isValid());
        ASSERT_TRUE(QDir().mkpath(bin()));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(testing_support::BuildTreePath(VIEWER_HELP_PROBE_PATH)), probe()));
        ASSERT_TRUE(QFile::setPermissions(probe(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QString bin() const { return prefix_.filePath("bin"); }
    QString probe() const { return prefix_.filePath("bin/viewer-help-probe"); }
    // For example share("ReleaseNotes_nivra.txt") gives
    // "<prefix>/share/veldo/ReleaseNotes_nivra.txt".
    QString share(const QString& relative) const { return prefix_.filePath("share/veldo/" + relative); }

    // Creates any missing parent folders first. An ASSERT failing here returns only from this
    // helper, not from the calling test.
    static void writeFile(const QString& path, const QByteArray& content, bool executable = false)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        if (executable) {
            ASSERT_TRUE(file.setPermissions(file.permissions() | QFile::ExeOwner));
        }
    }

    // The samples folder stays empty; the guide and the notes get one line each, which the probe
    // echoes back as the first line of each opened file.
    void installDocuments()
    {
        ASSERT_TRUE(QDir().mkpath(share("Samples/nivra")));
        writeFile(share("doc/nivra/nivraProgrammersGuide/index.html"), "<html>guide beside the program</html>\n");
        writeFile(share("ReleaseNotes_nivra.txt"), "release notes\n");
    }

    // Lines of the probe that start with `kind|`, without that start.
    static QStringList linesOf(const ProcessResult& result, const QString& kind)
    {
        QStringList lines;
        for (const std::string& line : testing_support::SplitLines(result.out)) {
            const QString text = QString::fromStdString(line);
            // With kind "PATH", the line "PATH|guide|/p" gives "guide|/p": mid skips the kind and
            // its bar.
            if (text.startsWith(kind + '|')) {
                lines << text.mid(kind.size() + 1);
            }
        }
        return lines;
    }

    QTemporaryDir prefix_;
};

TEST_F(ViewerHelpInstallTest, PathsAreAbsoluteBesideTheProgramAndOpenAsLocalFiles)
{
    // A guide in the system location is preferred over the one beside the program, so the guide
    // line below would not match.
    if (QFile::exists(kSystemGuide)) {
        GTEST_SKIP() << "this machine has the guide installed system-wide";
    }
    installDocuments();
    const ProcessResult result = RunProcess(probe().toStdString(), {}, {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // canonicalFilePath resolves symbolic links in the temporary folder's path, because the probe
    // reports paths from the folder it really lies in.
    const QString canonical = QFileInfo(prefix_.path()).canonicalFilePath();
    const QString samples = canonical + "/share/veldo/Samples/nivra";
    const QString guide = canonical + "/share/veldo/doc/nivra/nivraProgrammersGuide/index.html";
    const QString notes = canonical + "/share/veldo/ReleaseNotes_nivra.txt";
    EXPECT_EQ(linesOf(result, "PATH"), (QStringList{"samples|" + samples, "addrtool|" + canonical + "/bin/addrtool",
                                                    "guide|" + guide, "notes|" + notes}));
    // The samples entry is a folder, so the probe reports it as unreadable with no first line; the
    // guide and the notes are read back with their one line.
    EXPECT_EQ(linesOf(result, "OPENED"),
              (QStringList{QUrl::fromLocalFile(samples).toString() + "|0|",
                           QUrl::fromLocalFile(guide).toString() + "|1|<html>guide beside the program</html>",
                           QUrl::fromLocalFile(notes).toString() + "|1|release notes"}));
}

// The system copy wins even though a copy lies beside the program. The test puts one there
// by a bind mount in a mount namespace of its own.
TEST_F(ViewerHelpInstallTest, GuideUnderUsrShareDocIsPreferred)
{
    // Creating a mount namespace and bind mounting need root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting over /usr/share/doc needs root";
    }
    installDocuments();
    QTemporaryDir docs;
    ASSERT_TRUE(docs.isValid());
    writeFile(docs.filePath("veldo/nivra/nivraProgrammersGuide/index.html"), "<html>system guide</html>\n");

    // unshare gives the shell a private mount namespace; the shell binds the temporary docs folder
    // over /usr/share/doc, then execs the probe, so only the probe sees the mounted guide. The
    // literal "sh" becomes $0, the docs path $1 and the probe $2.
    const ProcessResult result = RunProcess(
        "/usr/bin/unshare", {"--mount", "--propagation", "private", "sh", "-c", "mount --bind \"$1\" /usr/share/doc && exec \"$2\"",
                    "sh", docs.path().toStdString(), probe().toStdString()},
        {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const QStringList paths = linesOf(result, "PATH");
    EXPECT_TRUE(paths.contains("guide|" + kSystemGuide)) << paths.join('\n').toStdString();
    EXPECT_TRUE(linesOf(result, "OPENED").contains(QUrl::fromLocalFile(kSystemGuide).toString() +
                                                   "|1|<html>system guide</html>"))
        << result.out;
}

TEST_F(ViewerHelpInstallTest, AddrtoolBesideTheProgramIsStarted)
{
    // The fake addrtool writes its own $0 into "<prefix>/addrtool-ran", found through dirname and
    // "..", so the marker shows the path it was started by.
    const QString marker = prefix_.filePath("addrtool-ran");
    writeFile(prefix_.filePath("bin/addrtool"), "#!/bin/sh\necho \"$0\" > \"$(dirname \"$0\")/../addrtool-ran\"\n",
              true);
    const ProcessResult result =
        RunProcess(probe().toStdString(), {"addrtool"}, {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The tool runs on its own, so the test waits for its mark.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return QFileInfo(marker).size() > 0; }));
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Expects that path to be the canonical "<prefix>/bin/addrtool", so the probe started the tool
    // by its absolute path from its real folder.
    EXPECT_EQ(file.readAll().trimmed(), QFile::encodeName(QFileInfo(prefix_.path()).canonicalFilePath() + "/bin/addrtool"));
}

}  // namespace
