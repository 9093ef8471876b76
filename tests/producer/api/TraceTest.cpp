// The trace settings are read once when the library loads, so every case runs the probe
// program in a process of its own with the environment under test.
#include "process/ChildProcess.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::SplitLines;

const std::vector<std::string> kTraceVariables = {"GENTL_TRACE_FLAGS", "GENTL_TRACE_LEVEL"};

// Runs the probe from the build tree with the given arguments and environment, plus the trace
// variable names. A nonzero exit fails the test and shows the probe's stderr; the result is
// returned either way.
ProcessResult RunProbe(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    const ProcessResult result =
        RunProcess(testing_support::BuildTreePath(TRACE_PROBE_PATH), arguments, environment, kTraceVariables);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result;
}

// Builds one expected stderr line: the level word and the category as two hex digits, then the
// level in decimal and the category in hex. Level 2 with category 0x10 gives
// "[GenTL][Base][ERROR][0x10] level 2 category 0x10".
std::string GridLine(const char* word, unsigned level, unsigned category) {
    char line[128];
    std::snprintf(line, sizeof line, "[GenTL][Base][%s][0x%02X] level %u category 0x%x", word, category, level,
                  category);
    return line;
}

const char* WordOf(unsigned level) {
    // Levels 0, 1 and 7 have no word, and only indices 0 to 7 exist, so callers must keep the
    // level at or below 7.
    static const char* const kWords[] = {"", "", "ERROR", "WARNING", "INFO", "VERBOSE", "DEBUG", ""};
    return kWords[level];
}

struct GuardCase {
    const char* name;
    std::vector<std::string> environment;
    unsigned firstLevel, lastLevel;  // levels expected, inclusive; firstLevel > lastLevel: none
    std::vector<unsigned> categories;
};

TEST(Trace, GuardLetsThroughExactlyTheConfiguredLines) {
    const std::vector<unsigned> allButResultsAndCalls = {0x4, 0x10, 0x20, 0x40, 0x80, 0x200};
    // The defaults allow levels 2 and 3 for all categories but 0x2 and 0x400, and level -1 opens
    // levels 2 to 7. Levels 0 and 1 expect nothing, since firstLevel 1 lies above lastLevel 0.
    // "020" is read as octal 16, which is category 0x10.
    const GuardCase cases[] = {
        {"defaults", {}, 2, 3, allButResultsAndCalls},
        {"call tracing", {"GENTL_TRACE_FLAGS=0x402", "GENTL_TRACE_LEVEL=5"}, 2, 5, {0x2, 0x400}},
        {"level -1 is every level", {"GENTL_TRACE_FLAGS=0x402", "GENTL_TRACE_LEVEL=-1"}, 2, 7, {0x2, 0x400}},
        {"level 1 is silent", {"GENTL_TRACE_LEVEL=1"}, 1, 0, {}},
        {"level 0 is silent", {"GENTL_TRACE_LEVEL=0"}, 1, 0, {}},
        {"octal flags", {"GENTL_TRACE_FLAGS=020", "GENTL_TRACE_LEVEL=2"}, 2, 2, {0x10}},
    };
    const unsigned probeOrder[] = {0x2, 0x4, 0x10, 0x20, 0x40, 0x80, 0x200, 0x400};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected;
        // Expected lines run level by level and, within a level, in the probe's category order,
        // whatever the order of c.categories. The cap at 7 keeps WordOf in range.
        for (unsigned level = c.firstLevel; level <= c.lastLevel && level <= 7; ++level)
            for (unsigned category : probeOrder)
                for (unsigned wanted : c.categories)
                    if (wanted == category)
                        expected.push_back(GridLine(WordOf(level), level, category));
        const ProcessResult result = RunProbe({"grid"}, c.environment);
        EXPECT_EQ(SplitLines(result.err), expected);
        // Traces go to stderr only; stdout stays empty.
        EXPECT_EQ(result.out, "");
    }
}

TEST(Trace, SettingsAreReadWithIntegerConversion) {
    // The defaults print flags=-1027 level=3. A numeric prefix is taken, so "12abc" gives 12. Text
    // with no number leaves the default in place rather than becoming 0. Leading blanks and a 0x
    // prefix are accepted, so "  0x10" gives 16.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "flags=-1027 level=3"},
        {{"GENTL_TRACE_LEVEL=12abc"}, "flags=-1027 level=12"},
        {{"GENTL_TRACE_LEVEL=abc", "GENTL_TRACE_FLAGS=xyz"}, "flags=-1027 level=3"},
        {{"GENTL_TRACE_LEVEL=  0x10", "GENTL_TRACE_FLAGS=-1"}, "flags=-1 level=16"},
    };
    for (const auto& [environment, expected] : cases)
        EXPECT_EQ(RunProbe({"settings"}, environment).out, expected + "\n");
}

TEST(Trace, LongMessagesAreCutTo511Characters) {
    const ProcessResult result = RunProbe({"long", "600"}, {});
    // The 600 requested characters appear as 511, after the ERROR prefix with category 0x10 and
    // before the newline.
    EXPECT_EQ(result.err, "[GenTL][Base][ERROR][0x10] " + std::string(511, 'x') + "\n");
}

TEST(Trace, ModuleWordFollowsTheSwitch) {
    const ProcessResult result = RunProbe({"module", "NIVRA"}, {});
    // The module word in the prefix changes from Base to the argument once the probe switches it.
    EXPECT_EQ(result.err, "[GenTL][NIVRA][ERROR][0x10] after the switch\n");
}

}  // namespace
