// The trace settings are read once when the library loads, so every case runs the probe
// program in a process of its own with the environment under test.
#include "process/ChildProcess.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::SplitLines;

// The three variables the cases set, passed to RunProcess with every run alongside the case's own
// settings.
const std::vector<std::string> kVariables = {"GXAPI_TRACE_FLAGS", "GXAPI_TRACE_LEVEL",
                                             "VELDO_BROADCAST_RECV_BUF_SIZE"};
// A trace line is a two-digit, two-digit, four-digit dotted date, a time down to six-digit
// fractions of a second, one space, then the text captured in group 8.
const std::regex kLine(R"((\d{2})\.(\d{2})\.(\d{4}) (\d{2}):(\d{2}):(\d{2})\.(\d{6}) (.*))");

// Each call starts a new process, because the settings are read only once per process.
ProcessResult RunProbe(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    const ProcessResult result =
        RunProcess(testing_support::BuildTreePath(GX_TRACE_PROBE_PATH), arguments, environment, kVariables);
    // EXPECT rather than ASSERT, so the output of a failed run is still returned and compared, and
    // its stderr is shown.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result;
}

// The texts of the lines, after checking that each carries the timestamp.
std::vector<std::string> Texts(const std::string& err) {
    std::vector<std::string> texts;
    for (const std::string& line : SplitLines(err)) {
        std::smatch match;
        // A line without the timestamp is reported and left out, so the caller's comparison of
        // texts also shows it as missing.
        if (!std::regex_match(line, match, kLine)) {
            ADD_FAILURE() << "not a trace line: " << line;
            continue;
        }
        // Only coarse range checks: the first date field is at least 1, the second at most 12, and
        // the hour at most 23.
        EXPECT_GE(std::stoi(match[1]), 1);
        EXPECT_LE(std::stoi(match[2]), 12);
        EXPECT_LE(std::stoi(match[4]), 23);
        texts.push_back(match[8]);
    }
    return texts;
}

// For each case the probe's "grid" run prints one line per level and category that the settings
// let through. Octal 022 is 0x12, which is categories 0x2 and 0x10.
TEST(GxTrace, LinesPassByCategoryAndLevel) {
    const struct {
        const char* name;
        std::vector<std::string> environment;
        int lastLevel;
        std::vector<unsigned> categories;
    } cases[] = {
        {"defaults: errors and warnings of all", {}, 3, {0x1, 0x2, 0x4, 0x8, 0x10}},
        {"information added", {"GXAPI_TRACE_LEVEL=4"}, 4, {0x1, 0x2, 0x4, 0x8, 0x10}},
        {"control channel only", {"GXAPI_TRACE_FLAGS=0x4"}, 3, {0x4}},
        {"octal flags, errors only", {"GXAPI_TRACE_FLAGS=022", "GXAPI_TRACE_LEVEL=2"}, 2, {0x2, 0x10}},
        {"unparsable means default", {"GXAPI_TRACE_FLAGS=none", "GXAPI_TRACE_LEVEL=x"}, 3, {0x1, 0x2, 0x4, 0x8, 0x10}},
        {"level 1 is silent", {"GXAPI_TRACE_LEVEL=1"}, 1, {}},
        {"negative level is silent", {"GXAPI_TRACE_LEVEL=-1"}, 1, {}},
    };
    // Fixes the order the lines are expected in, whatever the order of a case's categories.
    const unsigned probeOrder[] = {0x1, 0x2, 0x4, 0x8, 0x10};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected;
        // Levels start at 2, so a lastLevel of 1 expects no lines. "information added" expects 3
        // levels times 5 categories, 15 lines.
        for (int level = 2; level <= c.lastLevel; ++level)
            for (unsigned category : probeOrder)
                for (unsigned wanted : c.categories)
                    if (wanted == category)
                        expected.push_back("level " + std::to_string(level) + " category 0x" +
                                           (category == 0x10 ? std::string("10") : std::to_string(category)));
        const ProcessResult result = RunProbe({"grid"}, c.environment);
        EXPECT_EQ(Texts(result.err), expected);
    }
}

// The values parse like C integers. "0x1f" is hex, "010" is octal 8, and "  12abc" skips the
// leading spaces and stops at the letters, giving 12. With nothing set, flags are 0xffff and level
// is 3.
TEST(GxTrace, SettingsAreReadAsIntegers) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "flags=0xffff level=3"},
        {{"GXAPI_TRACE_FLAGS=0x1f", "GXAPI_TRACE_LEVEL=4"}, "flags=0x1f level=4"},
        {{"GXAPI_TRACE_FLAGS=010", "GXAPI_TRACE_LEVEL=  12abc"}, "flags=0x8 level=12"},
    };
    for (const auto& [environment, expected] : cases)
        EXPECT_EQ(RunProbe({"settings"}, environment).out, expected + "\n");
}

// 511, 512 and 2000 bytes all come out as exactly 511 'x' characters.
TEST(GxTrace, MessagesAreCutTo511Bytes) {
    for (unsigned length : {511u, 512u, 2000u}) {
        const std::vector<std::string> texts = Texts(RunProbe({"long", std::to_string(length)}).err);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], std::string(511, 'x')) << length;
    }
}

TEST(GxTrace, PrefixPrecedesTheMessage) {
    EXPECT_EQ(Texts(RunProbe({"prefix"}).err), std::vector<std::string>{"gvsplib (GvspStreamCreate): message 7"});
}

// With only category 0x2 enabled, stderr is compared whole and must be empty, so neither failure
// line belongs to that category.
TEST(GxTrace, UnknownStatusTracesBothFailures) {
    const ProcessResult result = RunProbe({"decode"});
    EXPECT_EQ(result.out, "status=0x21000001\n");
    EXPECT_EQ(Texts(result.err), (std::vector<std::string>{
                                     "Failed to retrieve GX status message for code 0x12345678",
                                     "Failed decode GX status code 0x12345678. Status = 0x21000001.",
                                 }));
    EXPECT_EQ(RunProbe({"decode"}, {"GXAPI_TRACE_FLAGS=0x2"}).err, "");
}

// 0, a negative value and an unparsable value all fall back to the 65536 used when the variable is
// unset.
TEST(GxLibrary, InitTakesTheDiscoveryReceiveBufferSizeFromTheEnvironment) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "size=65536"},
        {{"VELDO_BROADCAST_RECV_BUF_SIZE=1048576"}, "size=1048576"},
        {{"VELDO_BROADCAST_RECV_BUF_SIZE=0"}, "size=65536"},
        {{"VELDO_BROADCAST_RECV_BUF_SIZE=-4096"}, "size=65536"},
        {{"VELDO_BROADCAST_RECV_BUF_SIZE=lots"}, "size=65536"},
    };
    for (const auto& [environment, expected] : cases)
        EXPECT_EQ(RunProbe({"init"}, environment).out, "status=0x00000000 " + expected + "\n");
}

}  // namespace
