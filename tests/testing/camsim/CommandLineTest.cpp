/*
 * Tests camsim's ParseCommandLine, Usage and OptionNames together. ParseCommandLine fills a
 * CameraSettings under the CommandLine's camera member, records the bind address, and turns the
 * fault options into fault-command strings in faultCommands. On any value it cannot use, it
 * returns an empty optional and sets a non-empty error. Usage() and OptionNames() are checked
 * against each other so that the help and the parser accept the same set of options.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "BootstrapRegisters.h"
#include "CommandLine.h"

namespace camsim {
namespace {

using namespace bootstrap::gvcp_cap;

// Options are taken both as "--name value" and as "--name=value" (see --manufacturer=Acme), and
// several can repeat (--refuse three times).
TEST(CamsimCommandLine, ReadsIdentityCapabilitiesAndFaults) {
    std::string error;
    auto line = ParseCommandLine({"--bind-address", "169.254.10.2", "--manufacturer=Acme", "--mac", "00:11:22:33:44:55",
                                  "--capabilities", "-writemem,-pending-ack,event", "--gev-version", "1.2", "--zip",
                                  "--slow", "0x10014:300", "--refuse", "0x10018:0x8001", "--refuse",
                                  "0x10020:0x8006:reads", "--refuse", "0x10024:0x8004:writes", "--short-pending",
                                  "0x1001C", "--drop", "0.5", "--delay", "0.1:200", "--silent"},
                                 error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->bindAddress, 0xA9FE0A02u);
    EXPECT_EQ(line->camera.identity.manufacturer, "Acme");
    EXPECT_EQ(line->camera.identity.mac[5], 0x55);
    // In the capabilities list a leading "-" clears a bit and a bare name sets it. Masking the
    // three bits shows writemem and pending-ack cleared and event set, whatever the other bits
    // default to.
    EXPECT_EQ(line->camera.gvcpCapability & (kWriteMem | kPendingAck | kEvent), kEvent);
    EXPECT_EQ(line->camera.identity.versionMajor, 1);
    EXPECT_EQ(line->camera.identity.versionMinor, 2);
    EXPECT_TRUE(line->camera.zipDocument);
    EXPECT_EQ(line->camera.slowRegisters.at(0x10014).count(), 300);
    // A --refuse value is ADDRESS:STATUS with an optional third field. With no third field the
    // refusal covers any access; "reads" or "writes" limits it to that kind of access.
    EXPECT_EQ(line->camera.refusedRegisters, (std::map<std::uint32_t, RegisterRefusal>{
                                                 {0x10018, {0x8001, RefusedAccess::Any}},
                                                 {0x10020, {0x8006, RefusedAccess::Reads}},
                                                 {0x10024, {0x8004, RefusedAccess::Writes}},
                                             }));
    EXPECT_EQ(line->camera.shortPendingRegisters, (std::set<std::uint32_t>{0x1001C}));
    // Fault options come out as fault-plan commands in the order given. "--delay 0.1:200" becomes
    // "delay 0.1 200", and the bare "--silent" becomes "silent on".
    EXPECT_EQ(line->faultCommands, (std::vector<std::string>{"drop 0.5", "delay 0.1 200", "silent on"}));
}

TEST(CamsimCommandLine, ReadsMakerRegistersConfigurationAndStrictness) {
    std::string error;
    auto line = ParseCommandLine({"--bind-address", "169.254.10.2", "--maker-registers", "little-endian", "--compression",
                                  "mode=1,id=0102", "--gvcp-configuration", "0x2", "--strict"},
                                 error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->camera.compression.layout, MakerLayout::LittleEndian);
    EXPECT_EQ(line->camera.compression.mode, 1u);
    // The id field is hex digits, two to a byte, so "0102" yields the bytes 1 and 2.
    EXPECT_EQ(line->camera.compression.identification, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(line->camera.gvcpConfiguration, 2u);
    EXPECT_TRUE(line->camera.strict);
    // With no --maker-registers the layout is BigEndian. The result is dereferenced directly
    // because only --bind-address is given.
    EXPECT_EQ(ParseCommandLine({"--bind-address", "169.254.10.2"}, error)->camera.compression.layout, MakerLayout::BigEndian);
}

// The empty command line is refused, so --bind-address is required. Refusal statuses must be
// non-zero and fit in 16 bits, and an empty access suffix after a second colon is refused. Missing
// --xml and descriptor files are refused while parsing.
TEST(CamsimCommandLine, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> cases{
        {},
        {"--bind-address", "camera"},
        {"--bind-address", "169.254.10.2", "--capabilities", "teleport"},
        {"--bind-address", "169.254.10.2", "--mac", "00:11:22"},
        {"--bind-address", "169.254.10.2", "--port"},
        {"--bind-address", "169.254.10.2", "--slow", "0x10014"},
        {"--bind-address", "169.254.10.2", "--refuse", "0x10018"},
        {"--bind-address", "169.254.10.2", "--refuse", "0x10018:0"},
        {"--bind-address", "169.254.10.2", "--refuse", "0x10018:0x10000"},
        {"--bind-address", "169.254.10.2", "--refuse", "0x10018:0x8001:sideways"},
        {"--bind-address", "169.254.10.2", "--refuse", "0x10018:0x8001:"},
        {"--bind-address", "169.254.10.2", "--short-pending", "0x100000000"},
        {"--bind-address", "169.254.10.2", "--short-pending", "width"},
        {"--bind-address", "169.254.10.2", "--xml", "/nonexistent/file.xml"},
        {"--bind-address", "169.254.10.2", "--frobnicate"},
        {"--bind-address", "169.254.10.2", "--maker-registers", "middle-endian"},
        {"--bind-address", "169.254.10.2", "--compression", "mode"},
        {"--bind-address", "169.254.10.2", "--compression-descriptor", "/nonexistent/descriptor"},
    };
    for (const auto& arguments : cases) {
        std::string error;
        // Shows the last argument, usually the bad one, and an empty string for the empty case.
        EXPECT_FALSE(ParseCommandLine(arguments, error)) << (arguments.empty() ? "" : arguments.back());
        EXPECT_FALSE(error.empty());
    }
}

// The options come from the parser's own table, so one added without a line in the help
// shows here; and the help names no option the parser would refuse.
TEST(CamsimCommandLine, HelpListsEveryOptionItTakes) {
    // The first loop checks that the help mentions every option the parser accepts. The second
    // checks that every option named in the help is one the parser accepts.
    const std::string usage = Usage();
    const std::vector<std::string> options = OptionNames();
    ASSERT_FALSE(options.empty());
    for (const std::string& option : options) {
        // As a word of its own: "--compression-descriptor" does not list "--compression".
        EXPECT_TRUE(std::regex_search(usage, std::regex("(^|[^-a-z0-9])" + option + "([^-a-z0-9]|$)")))
            << option << " is missing from the help";
    }
    // Matching is greedy, so "--compression-descriptor" comes out as one word and is looked up
    // whole, not as "--compression".
    const std::regex optionWord("--[a-z0-9][-a-z0-9]*");
    for (auto word = std::sregex_iterator(usage.begin(), usage.end(), optionWord); word != std::sregex_iterator();
         ++word) {
        EXPECT_NE(std::find(options.begin(), options.end(), word->str()), options.end())
            << word->str() << " is in the help, but the command line does not take it";
    }
}

}  // namespace
}  // namespace camsim
