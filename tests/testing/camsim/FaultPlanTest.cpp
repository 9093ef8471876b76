/*
 * Tests FaultPlan, which takes fault settings as text commands through Apply and then gives one
 * FaultDecision per Decide call. Apply returns false and sets the error only when it refuses a
 * command. Decide's argument is true for discovery traffic, which never gets a forced status.
 * Settings accumulate across Apply calls until "clear".
 */
#include <gtest/gtest.h>

#include "FaultPlan.h"

namespace camsim {
namespace {

using namespace std::chrono_literals;

TEST(CamsimFaultPlanCommands, AcceptsTheCommandLanguageAndRefusesTheRest) {
    // drop takes a share from 0 to 1. delay needs a share and non-negative milliseconds. status
    // takes a 16-bit value or "off". silent and duplicate take on or off. clear takes no argument.
    const std::pair<const char*, bool> cases[] = {
        {"drop 0.5", true},        {"drop 1", true},           {"drop 1.5", false},     {"drop", false},
        {"delay 0.2 300", true},   {"delay 0.2", false},       {"delay 0.2 -1", false}, {"status 0x8007", true},
        {"status off", true},      {"status 0x18007", false},  {"silent on", true},     {"silent maybe", false},
        {"duplicate off", true},   {"seed 42", true},          {"clear", true},         {"clear all", false},
        {"explode", false},        {"", false},
    };
    for (auto [command, accepted] : cases) {
        FaultPlan plan;
        std::string error;
        EXPECT_EQ(plan.Apply(command, error), accepted) << command;
        EXPECT_EQ(error.empty(), accepted) << command;
    }
}

TEST(CamsimFaultPlanDecisions, FollowTheSettings) {
    FaultPlan plan;
    std::string error;
    // Shares of 1 make every decision drop and delay, so one Decide call is enough to check each
    // setting.
    ASSERT_TRUE(plan.Apply("drop 1", error));
    ASSERT_TRUE(plan.Apply("delay 1 250", error));
    ASSERT_TRUE(plan.Apply("status 0x8007", error));
    ASSERT_TRUE(plan.Apply("duplicate on", error));
    const FaultDecision request = plan.Decide(false);
    EXPECT_TRUE(request.drop);
    EXPECT_EQ(request.delay, 250ms);
    EXPECT_EQ(request.forcedStatus, std::optional<std::uint16_t>(0x8007));
    EXPECT_TRUE(request.duplicate);
    EXPECT_FALSE(plan.Decide(true).forcedStatus) << "discovery never gets a forced status";

    ASSERT_TRUE(plan.Apply("clear", error));
    const FaultDecision clean = plan.Decide(false);
    EXPECT_FALSE(clean.drop || clean.silent || clean.duplicate || clean.forcedStatus || clean.delay.count());
}

TEST(CamsimFaultPlanDecisions, DropsAboutTheGivenShare) {
    // Seed 7 makes the run repeat exactly. A share of 0.25 of 2000 decisions expects 500 drops,
    // and the bounds allow 100 either way.
    FaultPlan plan(7);
    std::string error;
    ASSERT_TRUE(plan.Apply("drop 0.25", error));
    int dropped = 0;
    for (int i = 0; i < 2000; ++i) dropped += plan.Decide(false).drop ? 1 : 0;
    EXPECT_GT(dropped, 400);
    EXPECT_LT(dropped, 600);
}

}  // namespace
}  // namespace camsim
