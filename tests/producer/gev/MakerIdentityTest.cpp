// The maker test of the GigE Vision modules against the simulator's identities: its
// default passes, the two foreign presets fail, each for its one reason.
#include "gev/MakerIdentity.h"

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Packs the six bytes with the first one highest into the low 48 bits, e.g. 02:4B:56:00:00:01
// gives 0x024B56000001.
uint64_t MacValue(const std::array<uint8_t, 6>& mac) {
    uint64_t value = 0;
    for (const uint8_t byte : mac)
        value = value << 8 | byte;
    return value;
}

TEST(MakerIdentity, TheSimulatorsDefaultPassesAndItsForeignPresetsFail) {
    struct Case {
        std::vector<std::string> arguments;
        bool maker;
    };
    const std::vector<Case> cases{
        {{}, true},
        {{"--identity", "nivra"}, true},
        {{"--identity", "other-maker"}, false},
        {{"--identity", "other-mac"}, false},
        {{"--manufacturer", "korvel"}, false},
        {{"--mac", "02:4B:56:FF:FF:FF"}, true},
        {{"--mac", "12:4B:56:00:00:01"}, false},
    };
    for (const Case& c : cases) {
        // Each case adds only identity options, so the bind address comes first; for the default
        // case the trace shows that address.
        std::vector<std::string> arguments{"--bind-address", "169.254.10.2"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(arguments.back());
        std::string error;
        const auto line = camsim::ParseCommandLine(arguments, error);
        ASSERT_TRUE(line) << error;
        const camsim::CameraIdentity& id = line->camera.identity;
        // Only manufacturer and MAC decide the result; the table pairs each option with the answer
        // it must give.
        EXPECT_EQ(MakerIdentity::IsMakerCamera(id.manufacturer, MacValue(id.mac)), c.maker);
    }
}

}  // namespace
