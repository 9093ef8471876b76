// camsim-client refuses a command line it cannot carry out before it sends anything, and
// says which argument is wrong and why, rather than a library function's name; asked for
// help, it prints its usage.
#include "paths/BuildTreePath.h"
#include "process/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every refused command line must exit with this code. Help exits with 0.
constexpr int kExitUsage = 2;

// Numbers may be decimal, hex after 0x, or octal after 0, so "08" is refused (8 is no octal
// digit). A leading space or a minus sign is refused too. Each argument's limit follows its width:
// 32 bits for ADDRESS, 16 for COUNT and CODE, 8 for FLAGS. An argument count that does not fit its
// command is reported as "takes N arguments, not M".
TEST(CamsimClientArguments, AWrongArgumentIsNamedWithTheReason) {
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;  // the first line on standard error
    };
    const std::string device = "169.254.97.2";
    const std::string notANumber = "is not a number: decimal, hexadecimal after 0x, or octal after 0";
    const Case cases[] = {
        {{"read", device, "zz"}, "ADDRESS 'zz' " + notANumber},
        {{"read", device, "0x10", "12abc"}, "ADDRESS '12abc' " + notANumber},
        {{"read", device, "-1"}, "ADDRESS '-1' " + notANumber},
        {{"read", device, " 16"}, "ADDRESS ' 16' " + notANumber},
        {{"read", device, "08"}, "ADDRESS '08' " + notANumber},
        {{"read", device, "0x100000000"}, "ADDRESS '0x100000000' is too large: at most 4294967295 (0xFFFFFFFF)"},
        {{"read", device, "99999999999999999999999"},
         "ADDRESS '99999999999999999999999' is too large: at most 4294967295 (0xFFFFFFFF)"},
        {{"read", device}, "read takes at least 2 arguments, not 1"},
        {{"read", "169.254.97", "0x10"}, "DEVICE '169.254.97' is not an IPv4 address"},
        {{"write", device, "0x10"}, "'0x10' is not ADDRESS=VALUE"},
        {{"write", device, "0x10=on"}, "VALUE 'on' " + notANumber},
        {{"readmem", device, "0x200", "65536"}, "COUNT '65536' is too large: at most 65535 (0xFFFF)"},
        {{"readmem", device, "0x200"}, "readmem takes 3 arguments, not 2"},
        {{"writemem", device, "0x200", "abc"}, "HEXBYTES 'abc' is not whole bytes: an odd number of hex digits"},
        {{"writemem", device, "0x200", "0x00"}, "HEXBYTES '0x00' is not hex digits, two to a byte"},
        {{"command", device, "0x10000"}, "CODE '0x10000' is too large: at most 65535 (0xFFFF)"},
        {{"command", device, "0x0004", "zz"}, "HEXPAYLOAD 'zz' is not hex digits, two to a byte"},
        {{"discover", "169.254.97.255", "500", "256"}, "FLAGS '256' is too large: at most 255 (0xFF)"},
        {{"discover", "169.254.97.255", "soon"}, "WINDOW_MS 'soon' " + notANumber},
        {{"discover", "169.254.97.255", "500", "1", "2"}, "discover takes 1 to 3 arguments, not 4"},
        {{"command", device}, "command takes 2 or 3 arguments, not 1"},
        {{"control", "/nonexistent/socket"}, "control takes at least 2 arguments, not 1"},
        {{"reed", device, "0x10"}, "unknown command 'reed'"},
    };
    for (const Case& c : cases) {
        // The trace quotes each argument, so a case like " 16" shows its leading space when it
        // fails.
        std::string line = "camsim-client";
        for (const std::string& argument : c.arguments) line += " '" + argument + "'";
        SCOPED_TRACE(line);
        const testing_support::ProcessResult result =
            testing_support::RunProcess(testing_support::BuildTreePath(CAMSIM_CLIENT), c.arguments);
        EXPECT_EQ(result.exitCode, kExitUsage);
        // Only the first line of standard error is compared. When there is no newline, find gives
        // npos and substr keeps the whole text.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "camsim-client: " + c.reason) << result.err;
        // A refused command line prints nothing on standard output.
        EXPECT_EQ(result.out, "");
    }
}

TEST(CamsimClientArguments, HelpPrintsTheUsageAndSendsNothing) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const testing_support::ProcessResult result =
            testing_support::RunProcess(testing_support::BuildTreePath(CAMSIM_CLIENT), {help});
        EXPECT_EQ(result.exitCode, 0);
        // rfind at position 0 equal to 0 means the output starts with the usage line.
        EXPECT_EQ(result.out.rfind("usage: camsim-client discover ", 0), 0u) << result.out;
        // The help also has to show the --help form itself, ending a line.
        EXPECT_NE(result.out.find("camsim-client --help\n"), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
