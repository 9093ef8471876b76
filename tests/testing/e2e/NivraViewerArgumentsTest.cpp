// testing/e2e/nivra-viewer refuses a command line it cannot carry out before it makes a test
// network or starts a program, and says which argument is wrong and why ahead of the usage.
#include "paths/BuildTreePath.h"
#include "process/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kExitUsage = 2;

TEST(NivraViewerArguments, AWrongArgumentIsNamedBeforeTheUsage) {
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;  // the first line on standard error
    };
    const std::string notARate = "not a number of frames per second above 0 and up to 100000";
    const Case cases[] = {
        {{"--output", "/tmp/x"}, "unknown option '--output'"},
        {{"--out", "/tmp/x", "shots"}, "unexpected argument 'shots': not an option"},
        {{"--frame-rate", "30", "--out"}, "--out needs a value"},
        {{"--frame-rate", "fast"}, "--frame-rate 'fast': " + notARate},
        {{"--frame-rate", "0"}, "--frame-rate '0': " + notARate},
    };
    for (const Case& c : cases) {
        std::string line = "nivra-viewer";
        for (const std::string& argument : c.arguments) line += " '" + argument + "'";
        SCOPED_TRACE(line);
        const testing_support::ProcessResult result =
            testing_support::RunProcess(testing_support::BuildTreePath(NIVRA_VIEWER), c.arguments);
        EXPECT_EQ(result.exitCode, kExitUsage);
        EXPECT_EQ(result.err, "nivra-viewer: " + c.reason +
                                  "\nusage: nivra-viewer [--build-dir DIR] [--viewer PROGRAM] [--out DIR] "
                                  "[--frame-rate HZ]\n");
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
