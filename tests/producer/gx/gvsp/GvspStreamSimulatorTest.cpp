// The reassembly library driven by a seeded simulator: an honest camera with habits, a
// lossy link, a receiver that stalls, a consumer that never runs short and, in some
// scenarios, a forger; every scenario is held to the rules of simulator/Rules.h.
//
// A failing scenario prints its script; GVSP_SIM_SEED=N GVSP_SIM_SCENARIOS=K run the K
// scenarios from seed N instead of the fixed ones.
#include "Campaign.h"
#include "Rules.h"
#include "Scenario.h"
#include "Simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace gvspsim {
namespace {

constexpr uint64_t kFirstSeed = 20250601;
constexpr uint64_t kScenarios = 2000;
constexpr size_t kScriptsShown = 5;

uint64_t FromEnvironment(const char* name, uint64_t otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? std::stoull(value, nullptr, 0) : otherwise;
}

std::string Failures(const CampaignSummary& summary) {
    std::ostringstream out;
    summary.Print(out);
    for (const std::string& script : summary.scripts)
        out << "\n" << script;
    out << "\nEvery failing scenario:\n";
    for (const std::string& line : summary.failures)
        out << "  " << line << "\n";
    return out.str();
}

// With no habit at all the camera's every block reaches the library whole: the simulator
// must see nothing broken, whatever the library gets wrong elsewhere.
TEST(GvspStreamSimulator, HonestCameraWithoutHabitsHasEveryFrameDelivered) {
    uint32_t plain = 0;
    std::ostringstream failures;
    for (uint64_t seed = kFirstSeed; plain < 60; ++seed) {
        if (GenerateScenario(seed).kind != ScenarioKind::Plain)
            continue;
        ++plain;
        const ScenarioOutcome outcome = RunScenario(seed, true);
        failures << outcome.script;
    }
    EXPECT_EQ(failures.str(), "");
}

// A seed alone must bring a failing scenario back.
TEST(GvspStreamSimulator, AScenarioRunsAlikeEachTime) {
    for (uint64_t seed = kFirstSeed; seed < kFirstSeed + 40; ++seed) {
        const Scenario scenario = GenerateScenario(seed);
        if (scenario.kind != ScenarioKind::Forged)
            continue;
        const RunRecord first = Simulate(scenario, true);
        const RunRecord second = Simulate(scenario, true);
        ASSERT_EQ(first.log.size(), second.log.size()) << "seed " << seed;
        ASSERT_EQ(first.deliveries.size(), second.deliveries.size()) << "seed " << seed;
        for (size_t i = 0; i < first.deliveries.size(); ++i) {
            EXPECT_EQ(first.deliveries[i].blockId, second.deliveries[i].blockId);
            EXPECT_EQ(first.deliveries[i].time, second.deliveries[i].time);
            EXPECT_EQ(first.deliveries[i].payload, second.deliveries[i].payload);
        }
        EXPECT_EQ(first.requests, second.requests);
        return;
    }
    FAIL() << "no forged scenario among the first seeds";
}

// The rules must see a record that the library did not make: a frame it never delivered,
// one it delivered twice, one with a wrong byte.
struct Tampering {
    const char* name;
    void (*tamper)(RunRecord& record);
    int rule;
};

const Tampering kTamperings[] = {
    {"FrameNeverDelivered", [](RunRecord& r) { r.deliveries.erase(r.deliveries.begin() + 1); }, 1},
    {"FrameDeliveredTwice", [](RunRecord& r) { r.deliveries.push_back(r.deliveries[1]); }, 2},
    {"WrongByteInACompleteFrame", [](RunRecord& r) { r.deliveries[1].payload[0] ^= 1; }, 3},
};

TEST(GvspStreamSimulator, RulesSeeATamperedRecord) {
    uint64_t seed = kFirstSeed;
    while (GenerateScenario(seed).kind != ScenarioKind::Plain)
        ++seed;
    const Scenario scenario = GenerateScenario(seed);
    const RunRecord record = Simulate(scenario, false);
    ASSERT_TRUE(JudgeRun(scenario, record).violations.empty());
    ASSERT_GE(record.deliveries.size(), 2u);
    for (const Tampering& t : kTamperings) {
        SCOPED_TRACE(t.name);
        RunRecord tampered = record;
        t.tamper(tampered);
        const RunVerdict verdict = JudgeRun(scenario, tampered);
        EXPECT_TRUE(std::any_of(verdict.violations.begin(), verdict.violations.end(),
                                [&](const Violation& v) { return v.rule == t.rule; }));
    }
}

// Scenarios of each kind that may still break a rule, as a share of those run. Some breaks
// the library cannot avoid: a camera that began its ids again shows it only by the bytes of a
// leader or first payload packet, and when those are lost its other packets are late copies
// to the library; packets forged while the camera's own frames are lost stand where the
// camera's jump would, which the library must take at once. The shares hold what remains of
// those and of timing corners (a camera that paused longer than it streams), and catch any
// change that breaks more; every failing seed is printed.
constexpr double kHabitsShareMayFail = 0.01;
constexpr double kForgedShareMayFail = 0.015;

TEST(GvspStreamSimulator, ScenariosKeepTheRules) {
    const uint64_t firstSeed = FromEnvironment("GVSP_SIM_SEED", kFirstSeed);
    const uint64_t count = FromEnvironment("GVSP_SIM_SCENARIOS", kScenarios);
    const CampaignSummary summary = RunCampaign(firstSeed, count, kScriptsShown);
    const auto failing = [&](ScenarioKind kind) {
        const auto found = summary.failingByKind.find(kind);
        return found == summary.failingByKind.end() ? 0u : found->second;
    };
    const auto ran = [&](ScenarioKind kind) {
        const auto found = summary.byKind.find(kind);
        return found == summary.byKind.end() ? 0u : found->second;
    };
    if (summary.failing != 0)
        std::cout << Failures(summary);
    EXPECT_EQ(failing(ScenarioKind::Plain), 0u);
    EXPECT_LE(failing(ScenarioKind::Habits), kHabitsShareMayFail * ran(ScenarioKind::Habits));
    EXPECT_LE(failing(ScenarioKind::Forged), kForgedShareMayFail * ran(ScenarioKind::Forged));
}

}  // namespace
}  // namespace gvspsim
