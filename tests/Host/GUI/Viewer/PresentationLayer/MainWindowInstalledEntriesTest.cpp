// The main window's Tools and Help entries follow what is installed beside the program:
// each case builds the window in a child process copied into a temporary program folder,
// since the paths are looked up once per process, from the folder the program lies in.
#include "process/ChildProcess.h"
#include "paths/BuildTreePath.h"

#include <ProducerProxy.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using testing_support::ProcessResult;
using testing_support::RunProcess;

const QString kHelpStart = QStringLiteral(
    "nivra Viewer &Help;-;&nivra Camera Help;&Check for Software Updates;Check for &Firmware Updates;"
    "&Update Camera Firmware;&Download DiagnosticInfo.tar.gz");
const QString kHelpEnd = QStringLiteral("-;&About nivra Viewer");

// What lies below "<prefix>": a file or a folder at each relative path.
struct Installed {
    QStringList files;
    QStringList folders;
};

class MainWindowInstalledEntriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QFile::exists(QStringLiteral("/usr/share/doc/veldo/nivra/nivraProgrammersGuide/index.html"))) {
            GTEST_SKIP() << "this machine has the programmer's guide installed system-wide";
        }
        ASSERT_TRUE(producers_.isValid());
        ASSERT_TRUE(QFile::link(QString::fromUtf8(testing_support::BuildTreePath(TEST_PRODUCER_PATH)),
                                producers_.filePath(QString::fromLatin1(GenTLConsumerImplHelper::NivraVeldoProducerName))));
    }

    // The menus of a window built by a program in "<prefix>/bin", title to entries.
    std::map<QString, QString> menusWith(const Installed& installed)
    {
        QTemporaryDir prefix;
        EXPECT_TRUE(prefix.isValid());
        const QString probe = prefix.filePath("bin/main-window-menus-probe");
        EXPECT_TRUE(QDir().mkpath(prefix.filePath("bin")));
        EXPECT_TRUE(
            QFile::copy(QString::fromUtf8(testing_support::BuildTreePath(MAIN_WINDOW_MENUS_PROBE_PATH)), probe));
        QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString& folder : installed.folders) {
            EXPECT_TRUE(QDir().mkpath(prefix.filePath(folder)));
        }
        for (const QString& file : installed.files) {
            EXPECT_TRUE(QDir().mkpath(QFileInfo(prefix.filePath(file)).path()));
            QFile created(prefix.filePath(file));
            EXPECT_TRUE(created.open(QIODevice::WriteOnly));
            created.write("installed\n");
            created.close();
            created.setPermissions(created.permissions() | QFile::ExeOwner);
        }
        const ProcessResult result = RunProcess(probe.toStdString(), {},
                                                {"QT_QPA_PLATFORM=offscreen", "NIVRA_TEST_DEVICES=",
                                                 "GENICAM_GENTL64_PATH=" + producers_.path().toStdString()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::map<QString, QString> menus;
        for (const std::string& line : testing_support::SplitLines(result.out)) {
            const QStringList fields = QString::fromStdString(line).split('|');
            if (fields.size() == 3 && fields[0] == "MENU") {
                menus[fields[1]] = fields[2];
            }
        }
        EXPECT_TRUE(menus.count("&Help")) << result.out;
        return menus;
    }

    QTemporaryDir producers_;
};

TEST_F(MainWindowInstalledEntriesTest, ToolsAndHelpEntriesFollowWhatIsInstalled)
{
    const QString addrtool = "bin/addrtool";
    const QString samples = "share/veldo/Samples/nivra";
    const QString guide = "share/veldo/doc/nivra/nivraProgrammersGuide/index.html";
    const QString notes = "share/veldo/ReleaseNotes_nivra.txt";
    struct Case {
        const char* name;
        Installed installed;
        bool tools;
        QString helpMiddle;  // the entries between the web entries and the last separator
    };
    const std::vector<Case> cases{
        {"nothing", {}, false, ""},
        {"everything", {{addrtool, guide, notes}, {samples}}, true,
         "nivra &Samples;nivra &Programmers Guide;&Release Notes;"},
        // Only a folder counts as samples, only files as the others.
        {"wrong kinds", {{samples}, {addrtool, guide, notes}}, false, ""},
        {"samples and release notes", {{notes}, {samples}}, false, "nivra &Samples;&Release Notes;"},
        {"tool and guide", {{addrtool, guide}, {}}, true, "nivra &Programmers Guide;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<QString, QString> menus = menusWith(c.installed);
        EXPECT_EQ(menus.count("&Tools"), c.tools ? 1u : 0u);
        if (c.tools) {
            EXPECT_EQ(menus.at("&Tools"), "&veldo Addrtool");
        }
        if (menus.count("&Help")) {
            EXPECT_EQ(menus.at("&Help"), kHelpStart + ";" + c.helpMiddle + kHelpEnd);
        }
    }
}

}  // namespace
