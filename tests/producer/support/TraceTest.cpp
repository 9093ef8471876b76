// The trace settings are read once when the library loads, so every case runs the probe
// program in a process of its own with the environment under test.
#include "process/ChildProcess.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::SplitLines;

// These are the two settings the probe reads; they are handed to RunProcess alongside each case's
// own assignments.
const std::vector<std::string> kVariables = {"TRACE_LEVEL", "TRACE_CATEGORIES"};

// Every probe run must end with status 0, and its standard error is shown when it does not. The
// result is returned anyway, so the caller's comparison still runs.
ProcessResult RunProbe(const std::string& command, const std::vector<std::string>& environment = {}) {
    const ProcessResult result =
        RunProcess(testing_support::BuildTreePath(SUPPORT_TRACE_PROBE_PATH), {command}, environment, kVariables);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result;
}

// The lines "grid" writes when the trace lets `level` through up to `maxLevel` and the
// categories of levels above 3 through `mask`.
std::vector<std::string> ExpectedGrid(uint32_t maxLevel, uint32_t mask) {
    std::vector<std::string> lines;
    for (uint32_t level = 0; level <= 5; ++level)
        for (uint32_t category : {0x1u, 0x4u, 0x8u, 0x400u}) {
            // Levels 0 to 3 pass whatever the mask is. With the defaults (level 4, mask
            // 0xFFFFFB87), level 4 keeps 0x1 and 0x4 but drops 0x8 and 0x400, and level 5 is
            // dropped altogether.
            if (level > maxLevel || (level > 3 && (category & mask) == 0))
                continue;
            char line[96];
            // %05x pads the category to five hex digits, so 0x400 prints as c00400.
            std::snprintf(line, sizeof line, "[l%u][c%05x] level %u category 0x%x", level, category, level, category);
            lines.push_back(line);
        }
    return lines;
}

TEST(SupportTrace, LinesPassByLevelAndCategory) {
    const struct {
        const char* name;
        std::vector<std::string> environment;
        uint32_t level, mask;
    } cases[] = {
        {"defaults: up to 4, 0x8 and 0x400 cleared", {}, 4, 0xFFFFFB87},
        {"level 5 lets 0x8 through only with its bit", {"TRACE_LEVEL=5", "TRACE_CATEGORIES=0x8"}, 5, 0x8},
        {"no categories: levels 0 to 3 still pass", {"TRACE_LEVEL=5", "TRACE_CATEGORIES=0"}, 5, 0},
        {"level 1", {"TRACE_LEVEL=1"}, 1, 0xFFFFFB87},
        {"every level", {"TRACE_LEVEL=-1", "TRACE_CATEGORIES=-1"}, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitLines(RunProbe("grid", c.environment).err), ExpectedGrid(c.level, c.mask));
    }
}

TEST(SupportTrace, SettingsAreReadAsIntegers) {
    // The cases expect 0x5 to be read as hex and 010 as octal, and the leading digits of " 12abc"
    // to count. A categories value of -1145, no digits, or an empty value leaves the default.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "level=0x4 categories=0xfffffb87"},
        {{"TRACE_LEVEL=0x5", "TRACE_CATEGORIES=0x10"}, "level=0x5 categories=0x10"},
        {{"TRACE_LEVEL=010"}, "level=0x8 categories=0xfffffb87"},
        {{"TRACE_LEVEL=-1", "TRACE_CATEGORIES=-1145"}, "level=0xffffffff categories=0xfffffb87"},
        {{"TRACE_LEVEL= 12abc"}, "level=0xc categories=0xfffffb87"},
        {{"TRACE_LEVEL=abc", "TRACE_CATEGORIES="}, "level=0x4 categories=0xfffffb87"},
    };
    for (const auto& [environment, expected] : cases)
        EXPECT_EQ(RunProbe("settings", environment).out, expected + "\n");
}

TEST(SupportTrace, CategoryIsAtLeastFiveDigitsAndEachLineIsWrittenOnce) {
    // Categories are padded to at least five digits but never cut: 0x1234 prints as 01234, and
    // 0x123456 keeps all six digits.
    EXPECT_EQ(RunProbe("width").err, "[l2][c01234] four digits\n[l2][c123456] six digits\n");
}

TEST(SupportTrace, LinesOfConcurrentThreadsStayWhole) {
    // Threads are numbered 0 to 7; a torn or interleaved line fails to match the whole pattern.
    const std::regex line(R"(\[l2\]\[c00004\] thread ([0-7]) line (\d+))");
    std::set<std::string> seen;
    for (const std::string& text : SplitLines(RunProbe("threads").err)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        EXPECT_TRUE(seen.insert(match[1].str() + "/" + match[2].str()).second) << "written twice: " << text;
    }
    // There are 8 threads of 200 lines each; since no line was seen twice, this count also shows
    // that none was lost.
    EXPECT_EQ(seen.size(), 8u * 200u);
}

TEST(SupportTrace, RegisterFailuresAreNeitherWrittenNorFormattedBelowLevelTwo) {
    const ProcessResult shown = RunProbe("register");
    EXPECT_EQ(shown.out, "result=0 asked=1\n");
    EXPECT_EQ(shown.err, "[l2][c00004] Failed to read register 00001000: provider failed\n");

    // At level 1 the probe reports asked=0 and writes nothing, where the default level gave
    // asked=1 and the failure line.
    const ProcessResult silent = RunProbe("register", {"TRACE_LEVEL=1"});
    EXPECT_EQ(silent.out, "result=0 asked=0\n");
    EXPECT_EQ(silent.err, "");
}

}  // namespace
