// gentl-grab refuses a command line it cannot carry out before it loads a producer, and says
// which argument is wrong and why ahead of the usage; asked for help, it gives the usage. A
// report that standard output cannot take is said on standard error and fails the run.
#include "paths/BuildTreePath.h"
#include "process/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kExitUsage = 2;

TEST(GentlGrabArguments, AWrongArgumentIsNamedBeforeTheUsage) {
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;  // the first line on standard error
    };
    // No such file: a command line that got past the check would say it cannot load it.
    const std::string producer = "/nonexistent/Producer.cti";
    const Case cases[] = {
        {{"--frame", "10", producer}, "unknown option --frame"},
        {{producer, "--frames"}, "option --frames needs a value"},
        {{"--frames", "ten", producer}, "bad value for --frames: \"ten\" (a whole number above 0)"},
        {{"--buffers", "0", producer}, "bad value for --buffers: \"0\" (a whole number above 0)"},
        {{"--check-every", "-1", producer}, "bad value for --check-every: \"-1\" (a whole number above 0)"},
        {{"--timeout", "3s", producer}, "bad value for --timeout: \"3s\" (a whole number of milliseconds)"},
        {{"--seconds", "0", producer}, "bad value for --seconds: \"0\" (a number of seconds above 0)"},
        {{"--pattern", "aravis", producer}, "bad value for --pattern: \"aravis\" (test-producer or camsim)"},
        {{"--scene", "wall", producer}, "bad value for --scene: \"wall\" (wall:MM or tilted:NEAR:FAR)"},
        {{"--invalid-every", "7", "--scene", "wall:1500", producer},
         "option --invalid-every belongs to --scene, which must come before it"},
        {{"--scene", "wall:1500", "--start-camera", producer},
         "--start-camera does not go with --scene: a Nivra camera is started through its own registers"},
        {{producer, "other.cti"}, "unexpected argument 'other.cti': the producer is " + producer},
        {{"--frames", "10"}, "no PRODUCER.cti given"},
    };
    for (const Case& c : cases) {
        std::string line = "gentl-grab";
        for (const std::string& argument : c.arguments) line += " '" + argument + "'";
        SCOPED_TRACE(line);
        const testing_support::ProcessResult result =
            testing_support::RunProcess(testing_support::BuildTreePath(GENTL_GRAB), c.arguments);
        EXPECT_EQ(result.exitCode, kExitUsage);
        const size_t firstEnd = result.err.find('\n');
        EXPECT_EQ(result.err.substr(0, firstEnd), "gentl-grab: " + c.reason) << result.err;
        EXPECT_EQ(result.err.compare(firstEnd + 1, 18, "usage: gentl-grab "), 0) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(GentlGrabArguments, HelpPrintsTheUsageOnStandardOutputAndEndsWell) {
    // The producer named beside it is never loaded: there is no such file.
    const std::vector<std::vector<std::string>> commandLines = {
        {"--help"},
        {"-h"},
        {"--frames", "10", "--help", "/nonexistent/Producer.cti"},
    };
    for (const std::vector<std::string>& arguments : commandLines) {
        std::string line = "gentl-grab";
        for (const std::string& argument : arguments) line += " '" + argument + "'";
        SCOPED_TRACE(line);
        const testing_support::ProcessResult result =
            testing_support::RunProcess(testing_support::BuildTreePath(GENTL_GRAB), arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out.compare(0, 18, "usage: gentl-grab "), 0) << result.out;
        EXPECT_NE(result.out.find(" PRODUCER.cti\n"), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

TEST(GentlGrabArguments, AReportStandardOutputCannotTakeIsSaidAndFailsTheRun) {
    const std::vector<std::vector<std::string>> commandLines = {
        {"--help"},
        // A grab that went well, through the test producer: its report is all that tells so.
        {"--frames", "5", testing_support::BuildTreePath(TEST_PRODUCER)},
    };
    for (const std::vector<std::string>& arguments : commandLines) {
        std::string line = "gentl-grab";
        for (const std::string& argument : arguments) line += " '" + argument + "'";
        SCOPED_TRACE(line + " >/dev/full");
        std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" >/dev/full",
                                          testing_support::BuildTreePath(GENTL_GRAB)};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        const testing_support::ProcessResult result = testing_support::RunProcess("/bin/sh", shell);
        EXPECT_EQ(result.exitCode, kExitUsage);
        EXPECT_EQ(result.err, "gentl-grab: Cannot write standard output: No space left on device\n");
    }
}

}  // namespace
