// Asked for help, the commands that set a machine up, build and run everything only say how
// they are used. Each runs with stand-ins first on its PATH for every program it would
// install, configure, build or set the network up with; a stand-in notes its call and
// fails, so a command that goes ahead stops at its first step and leaves the note.
#include "TempDirectory.h"
#include "paths/BuildTreePath.h"
#include "process/ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kStandIns[] = {"apt-get", "apt", "dpkg-query", "sudo", "cmake", "ctest", "ninja", "sysctl", "ip"};

class ScriptHelp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.Path().empty());
        for (const char* name : kStandIns) {
            const std::string relative = std::string("bin/") + name;
            folder_.Write(relative, "#!/bin/sh\necho \"" + std::string(name) + " $*\" >>'" + CallsFile() + "'\nexit 1\n");
            ASSERT_EQ(::chmod((folder_.Path() + "/" + relative).c_str(), 0755), 0);
        }
    }

    std::string CallsFile() const { return folder_.Path() + "/calls"; }
    std::string BuildDir() const { return folder_.Path() + "/build"; }

    testing_support::ProcessResult Run(const std::string& script, const std::vector<std::string>& arguments) const {
        return testing_support::RunProcess(
            std::string(testing_support::BuildTreePath(SCRIPTS_DIR)) + "/" + script, arguments,
            {"PATH=" + folder_.Path() + "/bin:/usr/bin:/bin", "BUILD_DIR=" + BuildDir()});
    }

    // What the stand-ins were asked to do, one line each.
    std::string Calls() const {
        std::ifstream file(CallsFile());
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    gx_test::TempDirectory folder_;
};

TEST_F(ScriptHelp, PrintsTheUsageAndStartsNothing) {
    struct Case {
        const char* script;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"run", {"--help"}},
        {"run", {"--frames", "10", "-h"}},
        {"build", {"--help"}},
        {"build", {"-DNIVRA_BUILD_VIEWER=OFF", "-h"}},
        {"test", {"--help"}},
        {"test", {"-h"}},
    };
    for (const Case& c : cases) {
        std::string line = c.script;
        for (const std::string& argument : c.arguments) line += " " + argument;
        SCOPED_TRACE(line);
        const testing_support::ProcessResult result = Run(c.script, c.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out.rfind("usage: scripts/" + std::string(c.script), 0), 0u) << result.out;
        EXPECT_NE(result.out.find("--help"), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(Calls(), "");
        EXPECT_FALSE(std::filesystem::exists(BuildDir()));
        std::filesystem::remove(CallsFile());
        std::filesystem::remove_all(BuildDir());
    }
}

}  // namespace
