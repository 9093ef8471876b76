// The control socket's camera commands change what a host reads next.
#include <gtest/gtest.h>

#include "BootstrapRegisters.h"
#include "CameraCommands.h"
#include "CameraModel.h"
#include "GvcpConstants.h"

namespace camsim {
namespace {

using namespace bootstrap;
using Clock = CameraModel::Clock;

// Each command is applied to one model in turn, so every case starts from the registers the cases
// before it left behind.
TEST(CamsimCameraCommands, SwitchCapabilitiesAndConfigurationAtRunTime) {
    CameraModel model(CameraSettings{}, Clock::now());
    const CameraSettings defaults;
    struct Case {
        const char* command;
        std::uint32_t address;
        std::uint32_t expected;
    };
    // The second case drops the pending-ack and heartbeat-disable capabilities. The third then
    // finds only the extended-status bit left in the configuration. The fourth restores
    // pending-ack, but heartbeat-disable stays off. The last case can set pending-ack enable again
    // only because its capability is back.
    const Case cases[] = {
        {"gvcp-configuration 0x7", kGvcpConfiguration,
         gvcp_config::kHeartbeatDisable | gvcp_config::kPendingAckEnable | gvcp_config::kExtendedStatusEnable},
        {"capabilities -pending-ack,-heartbeat-disable", kGvcpCapability,
         defaults.gvcpCapability & ~(gvcp_cap::kPendingAck | gvcp_cap::kHeartbeatDisable)},
        // Bits whose capability went away are gone from the configuration as well.
        {"capabilities +event", kGvcpConfiguration, gvcp_config::kExtendedStatusEnable},
        {"capabilities +pending-ack", kGvcpCapability,
         (defaults.gvcpCapability & ~gvcp_cap::kHeartbeatDisable) | gvcp_cap::kEvent},
        {"gvcp-configuration 0x2", kGvcpConfiguration, gvcp_config::kPendingAckEnable},
    };
    for (const Case& c : cases) {
        // An empty answer means the command was accepted; a non-empty one is a refusal message.
        ASSERT_EQ(ApplyCameraCommand(model, c.command), "") << c.command;
        EXPECT_EQ(model.Peek(c.address), c.expected) << c.command;
    }
    // Still on from the last case's configuration write.
    EXPECT_TRUE(model.PendingAckEnabled());
    ASSERT_EQ(ApplyCameraCommand(model, "strict on"), "");
    EXPECT_TRUE(model.Strict());
}

// The two peers share an IP address and differ only in port, which is enough for the model to
// treat them as different hosts.
TEST(CamsimCameraCommands, ExpireControlEndsTheSessionAsTheHeartbeatTimeOutWould) {
    CameraModel model(CameraSettings{}, Clock::now());
    const Peer controller{0xA9FE0A01, 50000};
    const Peer other{0xA9FE0A01, 50001};
    // With no controller, the command is refused with a message instead of an empty answer.
    EXPECT_EQ(ApplyCameraCommand(model, "expire-control"), "nobody controls the camera");
    ASSERT_EQ(model.WriteRegister(controller, kControlChannelPrivilege, kCcpControl), gvcp::status::kSuccess);
    ASSERT_EQ(model.WriteRegister(controller, kHeartbeatTimeout, 10000), gvcp::status::kSuccess);
    // Checks that control is really held before it is expired.
    ASSERT_EQ(model.WriteRegister(other, kHeartbeatTimeout, 5000), gvcp::status::kAccessDenied);

    ASSERT_EQ(ApplyCameraCommand(model, "expire-control"), "");
    // Starts at 1 so that reading 0 proves the read wrote the value.
    std::uint32_t privilege = 1;
    ASSERT_EQ(model.ReadRegister(controller, kControlChannelPrivilege, privilege), gvcp::status::kSuccess);
    EXPECT_EQ(privilege, 0u);
    // Ending the session also puts the heartbeat time-out back to the settings' default, dropping
    // the 10000 written above.
    EXPECT_EQ(model.Peek(kHeartbeatTimeout), CameraSettings{}.heartbeatTimeoutMs) << "session state reset";
    // Nobody's camera: the former controller's writes succeed as anyone's do.
    EXPECT_EQ(model.WriteRegister(controller, kHeartbeatTimeout, 10000), gvcp::status::kSuccess);
    EXPECT_EQ(model.WriteRegister(other, kHeartbeatTimeout, 5000), gvcp::status::kSuccess);
}

// A refusal affects only the named register: the capability register next door still reads
// normally.
TEST(CamsimCameraCommands, RefuseMakesOneRegisterAnswerAStatusUntilTakenBack) {
    CameraModel model(CameraSettings{}, Clock::now());
    const Peer host{0xA9FE0A01, 50000};
    std::uint32_t value = 0;
    ASSERT_EQ(ApplyCameraCommand(model, "refuse 0x938 0x8005"), "");
    EXPECT_EQ(model.ReadRegister(host, kHeartbeatTimeout, value), gvcp::status::kBadAlignment);
    EXPECT_EQ(model.ReadRegister(host, kGvcpCapability, value), gvcp::status::kSuccess);
    // A status of 0 takes the refusal back.
    ASSERT_EQ(ApplyCameraCommand(model, "refuse 0x938 0"), "");
    EXPECT_EQ(model.ReadRegister(host, kHeartbeatTimeout, value), gvcp::status::kSuccess);
}

// Besides an access to the register alone, a wider access that begins one register lower and
// covers it also matches. An access to another register does not.
TEST(CamsimCameraCommands, ShortPendingTurnsAMalformedPendingAckOnAndOffForOneRegister) {
    CameraModel model(CameraSettings{}, Clock::now());
    ASSERT_EQ(ApplyCameraCommand(model, "short-pending 0x938 on"), "");
    EXPECT_TRUE(model.AnswersShortPending(kHeartbeatTimeout, 4));
    EXPECT_TRUE(model.AnswersShortPending(kHeartbeatTimeout - 4, 8));
    EXPECT_FALSE(model.AnswersShortPending(kGvcpCapability, 4));
    ASSERT_EQ(ApplyCameraCommand(model, "short-pending 0x938 off"), "");
    EXPECT_FALSE(model.AnswersShortPending(kHeartbeatTimeout, 4));
}

// Each string names a command the camera knows but gives bad or missing arguments. The answer is
// present and holds a message.
TEST(CamsimCameraCommands, RefuseBadArgumentsAndLeaveOtherCommandsAlone) {
    CameraModel model(CameraSettings{}, Clock::now());
    for (const char* bad : {"strict maybe", "capabilities teleport", "gvcp-configuration", "gvcp-configuration -1",
                            "maker-registers sideways", "compression colour=1", "slow 0x10014", "slow 0x10014 70000",
                            "expire-control now", "refuse 0x938", "refuse 0x938 0x10000", "refuse 0x938 busy",
                            "refuse 0x938 0x8006 sideways", "refuse 0x938 0x8006 reads writes",
                            "short-pending 0x938", "short-pending 0x938 yes", "short-pending -1 on"}) {
        // The answer is optional-like: empty when the command is not one of the camera's,
        // otherwise the text.
        const auto answer = ApplyCameraCommand(model, bad);
        ASSERT_TRUE(answer) << bad;
        EXPECT_FALSE(answer->empty()) << bad;
    }
    // Commands outside the camera's set, and the empty command, get no answer at all. That lets
    // another handler take them.
    EXPECT_FALSE(ApplyCameraCommand(model, "drop 0.5")) << "fault commands are not the camera's";
    EXPECT_FALSE(ApplyCameraCommand(model, ""));
}

}  // namespace
}  // namespace camsim
