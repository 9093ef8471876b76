// Asked for help, the commands that set a machine up, build and run everything only say how
// they are used, and scripts/run refuses a wrong option and scripts/test any argument before
// they start anything. Each
// runs with stand-ins first on its PATH for every program it would install, configure,
// build or set the network up with; a stand-in notes its call and fails, so a command that
// goes ahead stops at its first step and leaves the note.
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

// Each name becomes an executable script in bin/ under the temporary folder, and Run puts that
// folder ahead of /usr/bin and /bin.
const char* const kStandIns[] = {"apt-get", "apt", "dpkg-query", "sudo", "cmake", "ctest", "ninja", "sysctl", "ip"};

class ScriptHelp : public ::testing::Test {
protected:
    void SetUp() override {
        // Every path below is built on this folder, so an empty one stops the fixture before
        // anything is written.
        ASSERT_FALSE(folder_.Path().empty());
        for (const char* name : kStandIns) {
            const std::string relative = std::string("bin/") + name;
            folder_.Write(relative, "#!/bin/sh\necho \"" + std::string(name) + " $*\" >>'" + CallsFile() + "'\nexit 1\n");
            ASSERT_EQ(::chmod((folder_.Path() + "/" + relative).c_str(), 0755), 0);
        }
    }

    std::string CallsFile() const { return folder_.Path() + "/calls"; }
    std::string BuildDir() const { return folder_.Path() + "/build"; }

    testing_support::ProcessResult Run(const std::string& script, const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& environment = {}) const {
        std::vector<std::string> variables{"PATH=" + folder_.Path() + "/bin:/usr/bin:/bin", "BUILD_DIR=" + BuildDir()};
        // The case's own assignments come after these two.
        variables.insert(variables.end(), environment.begin(), environment.end());
        return testing_support::RunProcess(std::string(testing_support::BuildTreePath(SCRIPTS_DIR)) + "/" + script,
                                           arguments, variables);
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
        // An rfind from position 0 can only match at the start, so this checks that the output
        // begins with the usage line.
        EXPECT_EQ(result.out.rfind("usage: scripts/" + std::string(c.script), 0), 0u) << result.out;
        EXPECT_NE(result.out.find("--help"), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(Calls(), "");
        EXPECT_FALSE(std::filesystem::exists(BuildDir()));
        // SetUp runs once for the whole test, so one case's notes and build folder are removed
        // before the next case runs.
        std::filesystem::remove(CallsFile());
        std::filesystem::remove_all(BuildDir());
    }
}

TEST_F(ScriptHelp, RunRefusesAWrongOptionBeforeItInstallsBuildsOrRunsAnything) {
    const std::string kNothingStarted =
        "run: nothing was installed, built or run; scripts/run --help lists the options\n";
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string reason;
    };
    const Case cases[] = {
        {{"--frame", "10"}, {}, "run: unknown option '--frame'\n"},
        {{"--frames", "10", "frames=10"}, {}, "run: unexpected argument 'frames=10': not an option\n"},
        {{"--loss", "0.1", "--frames"}, {}, "run: --frames needs a value\n"},
        {{"--frames", "ten"}, {}, "run: --frames 'ten': not a whole number of frames above 0\n"},
        {{"--frames", "0"}, {}, "run: --frames '0': not a whole number of frames above 0\n"},
        {{"--loss", "1.5"}, {}, "run: --loss '1.5': not a share from 0 to 1\n"},
        {{"--frame-rate", "fast"}, {},
         "run: --frame-rate 'fast': not a number of frames per second above 0 and up to 100000\n"},
        {{"--scene", "wall:1500:"}, {},
         "run: --scene 'wall:1500:': not wall:MM or tilted:NEAR_MM:FAR_MM with distances above 0 and up to 10000 mm\n"},
        {{"--check-every", "-1"}, {}, "run: --check-every '-1': not a whole number above 0\n"},
        {{"--build-dir", "/tmp"}, {}, "run: unknown option '--build-dir': the build folder is BUILD_DIR\n"},
        {{}, {"FRAMES=lots"}, "run: FRAMES 'lots': not a whole number of frames above 0\n"},
        {{}, {"DEBUG_INFO=most"}, "run: DEBUG_INFO 'most': not full, lines, objects or none\n"},
    };
    for (const Case& c : cases) {
        std::string line = "run";
        for (const std::string& argument : c.arguments) line += " " + argument;
        // Assignments go in front of the command, as they would on a shell line.
        for (const std::string& variable : c.environment) line = variable + " " + line;
        SCOPED_TRACE(line);
        const testing_support::ProcessResult result = Run("run", c.arguments, c.environment);
        // A refusal ends with status 1, where help ends with 0.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.reason + kNothingStarted);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Calls(), "");
        EXPECT_FALSE(std::filesystem::exists(BuildDir()));
        std::filesystem::remove(CallsFile());
    }

    // Options it takes pass to the first step: the root check, or as root installing packages.
    const testing_support::ProcessResult result =
        Run("run", {"--frames", "10", "--loss", "0.01", "--frame-rate", "29.97", "--scene", "tilted:800:2500",
                    "--check-every", "2"});
    // The valid options must get past the checks, so the run now fails at a later step, not with
    // the refusal text.
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.err.find("nothing was installed"), std::string::npos) << result.err;
    // Which of the two applies depends on whether the test runs as root, so either one is
    // accepted.
    EXPECT_TRUE(Calls() != "" || result.err.find("scripts/run needs root") != std::string::npos) << result.err;
    // A step that fails on the way leaves the verdict as the last line all the same.
    if (Calls() != "") {
        // rfind from size()-2 skips the final newline and finds the one before the last line. For
        // a one-line output it returns npos, and npos + 1 is 0, so the whole output is compared.
        EXPECT_EQ(result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1),
                  "run: failed: scripts/install-deps ended with status 1; the grabs and the viewer did not run.\n")
            << result.out;
    }
}

TEST_F(ScriptHelp, TestRefusesAnyArgumentBeforeItInstallsBuildsOrRunsAnything) {
    const std::string kNothingStarted = "test: nothing was installed, built or run; it takes no arguments, and "
                                        "scripts/test --help lists its settings\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    // The last case passes one empty argument, which is refused like any other.
    const Case cases[] = {
        {{"--frames", "10"}, "test: unknown option '--frames'\n"},
        {{"-R", "feature_dump"}, "test: unknown option '-R'\n"},
        {{"ctest"}, "test: unexpected argument 'ctest': not an option\n"},
        {{""}, "test: unexpected argument '': not an option\n"},
    };
    for (const Case& c : cases) {
        std::string line = "test";
        // Each argument is quoted, so the empty one shows as '' in the trace label.
        for (const std::string& argument : c.arguments) line += " '" + argument + "'";
        SCOPED_TRACE(line);
        const testing_support::ProcessResult result = Run("test", c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.reason + kNothingStarted);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Calls(), "");
        EXPECT_FALSE(std::filesystem::exists(BuildDir()));
        std::filesystem::remove(CallsFile());
    }
}

}  // namespace
