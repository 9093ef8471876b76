// The reassembly library driven by a seeded simulator: an honest camera with habits, a
// lossy link, a receiver that stalls, a consumer that never runs short and, in some
// scenarios, a forger; every scenario is held to the rules of simulator/Rules.h.
//
// A failing scenario prints its script (GVSP_SIM_LOG_BLOCKS="A B" picks the blocks whose packet
// log it shows); GVSP_SIM_SEED=N GVSP_SIM_SCENARIOS=K run the K
// scenarios from seed N instead of the fixed ones (the list of known failures still applies
// to those it names).
#include "Campaign.h"
#include "GvspSimulatorKnownFailures.h"
#include "LibraryFigures.h"
#include "OwedBlocks.h"
#include "Rules.h"
#include "Scenario.h"
#include "Simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace gvspsim {
namespace {

constexpr uint64_t kFirstSeed = 20250601;
constexpr uint64_t kScenarios = 2000;
constexpr size_t kScriptsShown = 5;

uint64_t FromEnvironment(const char* name, uint64_t otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? std::stoull(value, nullptr, 0) : otherwise;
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
// one it delivered twice, one with a wrong byte, one it delivered late.
struct Tampering {
    const char* name;
    void (*tamper)(RunRecord& record);
    int rule;
};

const Tampering kTamperings[] = {
    {"FrameNeverDelivered", [](RunRecord& r) { r.deliveries.erase(r.deliveries.begin() + 1); }, 1},
    {"FrameDeliveredTwice", [](RunRecord& r) { r.deliveries.push_back(r.deliveries[1]); }, 2},
    {"WrongByteInACompleteFrame", [](RunRecord& r) { r.deliveries[1].payload[0] ^= 1; }, 3},
    {"WholeFrameDeliveredLate", [](RunRecord& r) { r.deliveries[1].time += 2 * kMillisecond; }, 5},
};

// A plain scenario whose camera sends this many frames a second.
Scenario PlainScenarioAt(uint32_t framesPerSecond) {
    for (uint64_t seed = kFirstSeed;; ++seed) {
        const Scenario scenario = GenerateScenario(seed);
        if (scenario.kind == ScenarioKind::Plain && scenario.camera.framesPerSecond == framesPerSecond)
            return scenario;
    }
}

// A plain scenario whose camera keeps its frames long enough to answer a repeated request.
Scenario SlowPlainScenario() {
    uint64_t seed = kFirstSeed;
    for (;; ++seed) {
        const Scenario scenario = GenerateScenario(seed);
        if (scenario.kind == ScenarioKind::Plain && scenario.camera.framesPerSecond <= 30)
            return scenario;
    }
}

TEST(GvspStreamSimulator, RulesSeeATamperedRecord) {
    const Scenario scenario = SlowPlainScenario();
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

// "1:60 4:2" as the list gives it.
std::map<int, uint32_t> RulesOf(const char* list) {
    std::map<int, uint32_t> rules;
    std::istringstream in(list);
    int rule = 0;
    char colon = 0;
    uint32_t extent = 0;
    while (in >> rule >> colon >> extent && colon == ':')
        rules[rule] = extent;
    return rules;
}

const KnownFailure* Listed(uint64_t seed) {
    for (const KnownFailure& known : kKnownFailures)
        if (known.seed == seed)
            return &known;
    return nullptr;
}

// A limit for a seed not listed yet: the one its first violation names, or one from its first
// broken rule, open until someone looks.
std::string LimitOf(const FailingSeed& failing) {
    if (failing.first.find(OwedKind(Owed::SentBeyondRetention)) != std::string::npos)
        return "frame retention";
    switch (failing.rules.begin()->first) {
    case 1:
        return "open: owed frame";
    case 2:
        return "open: delivered twice";
    case 3:
        return "open: foreign bytes";
    case 4:
        return "open: forgery cost";
    case 5:
        return "open: late frame";
    }
    return "open";
}

// The kind of a violation, short enough for a comment beside an open limit.
std::string Why(std::string kind) {
    static const std::pair<const char*, const char*> kShorter[] = {
        {"frames lost, late or forged frames delivered beyond one per action of the forger",
         "frames lost, late or forged beyond one per action"},
        {"a position received with different bytes ended complete",
         "a position with two kinds of bytes ended complete"},
    };
    kind = kind.substr(kind.find(": ") + 2);
    for (const auto& [full, shorter] : kShorter)
        if (kind.find(full) == 0)
            kind = shorter + kind.substr(std::string(full).size());
    return kind;
}

void PrintList(const CampaignSummary& summary) {
    std::cout << "Failing seeds as the library now stands:\n";
    for (const FailingSeed& failing : summary.failingSeeds) {
        const KnownFailure* known = Listed(failing.seed);
        std::cout << "    {" << failing.seed << ", \"" << RulesText(failing.rules) << "\", \""
                  << (known ? std::string(known->limit) : LimitOf(failing)) << "\"},";
        if (!known)
            std::cout << "  // " << Why(failing.first);
        std::cout << "\n";
    }
}

// Whether the library owes a block it could ask for only late, with a camera that keeps so
// many blocks.
struct HistoryCase {
    const char* name;
    uint32_t historyBlocks;
    bool owed;
};

bool BreaksRule1(const Scenario& scenario, const RunRecord& record) {
    const RunVerdict verdict = JudgeRun(scenario, record);
    return std::any_of(verdict.violations.begin(), verdict.violations.end(),
                       [](const Violation& v) { return v.rule == 1; });
}

// A packet of the second block whose first sending and whose one answer were lost: the
// library could ask again after its packet time-out, and owes the block while the camera
// still holds it then; a camera that forgets it at once excuses it.
const HistoryCase kLostAnswerCases[] = {
    {"CameraStillHoldsTheBlock", 16, true},
    {"CameraForgetsItBeforeARepeat", 1, false},
};

TEST(GvspStreamSimulator, ALostAnswerIsOwedWhileARepeatCouldBeAnswered) {
    const Scenario slow = SlowPlainScenario();
    RunRecord record = Simulate(slow, false);
    ASSERT_GE(record.deliveries.size(), 2u);
    BlockArrivals& block = record.blocks[1];
    const uint32_t lost = 1;
    block.lastAnswerLost[lost] = block.firstArrival.back() + kMillisecond;
    block.answersLost[lost] = 1;
    block.firstArrival[lost] = -1;
    block.firstReached[lost] = -1;
    block.firstSendingArrived[lost] = false;
    record.deliveries.erase(record.deliveries.begin() + 1);
    for (const HistoryCase& c : kLostAnswerCases) {
        SCOPED_TRACE(c.name);
        Scenario scenario = slow;
        scenario.camera.historyBlocks = c.historyBlocks;
        BuildSchedule(scenario);
        EXPECT_EQ(BreaksRule1(scenario, record), c.owed);
    }
}

// The second block of a 30 frames/s camera, whose first payload packet was lost, asked for
// and answered at once, and whose trailer was lost too: the trailer's loss shows only at the
// next block, and the answer for the payload packet shows nothing of when that could be asked.
// Owed while the camera still holds the block then; a camera that forgets it as its next block
// begins excuses it.
const HistoryCase kAnsweredEarlyCases[] = {
    {"CameraStillHoldsTheBlock", 16, true},
    {"CameraForgetsItAtItsNextBlock", 1, false},
};

TEST(GvspStreamSimulator, AnAnswerForOneLostPacketShowsNothingOfALaterLoss) {
    const Scenario fast = PlainScenarioAt(30);
    RunRecord record = Simulate(fast, false);
    ASSERT_GE(record.deliveries.size(), 2u);
    BlockArrivals& block = record.blocks[1];
    const uint32_t answered = 1;
    block.firstSendingArrived[answered] = false;
    block.firstArrival[answered] = block.firstArrival[answered + 1] + fast.camera.answerLatency;
    block.firstReached[answered] = block.firstArrival[answered];
    const uint32_t trailer = fast.camera.geometry.TrailerId();
    block.firstSendingArrived[trailer] = false;
    block.firstArrival[trailer] = -1;
    block.firstReached[trailer] = -1;
    record.deliveries.erase(record.deliveries.begin() + 1);
    for (const HistoryCase& c : kAnsweredEarlyCases) {
        SCOPED_TRACE(c.name);
        Scenario scenario = fast;
        scenario.camera.historyBlocks = c.historyBlocks;
        BuildSchedule(scenario);
        EXPECT_EQ(BreaksRule1(scenario, record), c.owed);
    }
}

// A paced camera's blocks, sent over a span just within the frame retention or just beyond it:
// beyond, they are owed under a kind of their own, which names the limit.
struct PacedSpanCase {
    const char* name;
    Micros span;
    Owed owed;
};

const PacedSpanCase kPacedSpanCases[] = {
    {"WithinTheRetention", kFrameRetention - 10 * kMillisecond, Owed::Arrived},
    {"BeyondTheRetention", kFrameRetention + 10 * kMillisecond, Owed::SentBeyondRetention},
};

TEST(GvspStreamSimulator, AFrameSentOverLongerThanTheRetentionIsOwedUnderItsLimit) {
    for (const PacedSpanCase& c : kPacedSpanCases) {
        SCOPED_TRACE(c.name);
        Scenario scenario = PlainScenarioAt(2);
        scenario.camera.sendingSpacing = c.span / (scenario.camera.geometry.PacketCount() - 1);
        BuildSchedule(scenario);
        const RunRecord record = Simulate(scenario, false);
        for (const OwedBlock& owed : FindOwedBlocks(scenario, record))
            EXPECT_EQ(owed.owed, c.owed);
    }
}

// The second block of a paced camera, whose second half of packets is lost: the library can
// know of the trailer's loss only once nothing came for the packet time-out after the camera
// sent it, not a packet time-out after the last packet that came. A frame sent over most of
// the retention is so excused, as no answer could come within it; a shorter one is owed.
struct PacedTailCase {
    const char* name;
    Micros span;
    bool owed;
};

const PacedTailCase kPacedTailCases[] = {
    {"ShortFrame", kFrameRetention / 2, true},
    {"FrameOverMostOfTheRetention", kFrameRetention - 20 * kMillisecond, false},
};

TEST(GvspStreamSimulator, APacedCamerasLostTailIsAskedForOnlyOnceItWasDue) {
    for (const PacedTailCase& c : kPacedTailCases) {
        SCOPED_TRACE(c.name);
        Scenario scenario = PlainScenarioAt(2);
        const FrameGeometry& g = scenario.camera.geometry;
        scenario.camera.sendingSpacing = c.span / (g.PacketCount() - 1);
        scenario.habits.frameLosses = {{1, FrameLossKind::Tail, g.payloadPackets / 2}};
        BuildSchedule(scenario);
        const RunRecord record = Simulate(scenario, false);
        const bool owed = FindOwedBlocks(scenario, record)[1].owed != Owed::No;
        // A library that asked for the tail before the camera sent it may have had it answered
        // in time: then the block is owed, and it must have come out whole.
        const bool deliveredWhole = std::any_of(record.deliveries.begin(), record.deliveries.end(), [&](const Delivery& d) {
            return d.blockId == scenario.blocks[1].id && d.status == 0;
        });
        EXPECT_TRUE(owed == c.owed || (owed && deliveredWhole));
    }
}

// A flood of whole blocks every millisecond is one action of the forger, allowed one frame.
TEST(GvspStreamSimulator, AForgedFloodIsOneActionOfTheForger) {
    uint64_t seed = kFirstSeed;
    while (GenerateScenario(seed).kind != ScenarioKind::Forged)
        ++seed;
    Scenario scenario = GenerateScenario(seed);
    ForgedEvent flood;
    flood.time = scenario.blocks[3].start;
    flood.kind = ForgeKind::WholeBlockAhead;
    flood.shape = ForgeShape::WholeBlock;
    flood.offset = 3;
    flood.repeatEvery = kMillisecond;
    flood.repeatFor = 100 * kMillisecond;
    flood.spacing = 2;
    scenario.forgery = {flood};
    const RunRecord record = Simulate(scenario, true);
    const auto forged = std::count_if(record.log.begin(), record.log.end(), [](const LogEntry& e) {
        return e.origin == Origin::Forged && (e.kind == LogKind::Handed || e.kind == LogKind::Dropped);
    });
    EXPECT_GT(forged, 50 * scenario.camera.geometry.PacketCount());
    EXPECT_EQ(record.forgerActions, 1u);
}

// A listed seed names the limit it falls under, so that the list says why each still fails.
TEST(GvspStreamSimulator, EveryListedSeedFallsUnderANamedLimit) {
    for (const KnownFailure& known : kKnownFailures) {
        const bool named = std::any_of(std::begin(kLimits), std::end(kLimits),
                                       [&](const Limit& limit) { return std::string(limit.name) == known.limit; });
        EXPECT_TRUE(named) << "seed " << known.seed << ": no limit named \"" << known.limit << "\"";
        EXPECT_FALSE(RulesOf(known.rules).empty()) << "seed " << known.seed << ": rules \"" << known.rules << "\"";
    }
}

// Any failing scenario not listed in GvspSimulatorKnownFailures.h, or breaking a rule it is
// not listed for or further than listed, fails; a listed one that keeps the rules now, or
// breaks them less far, is reported.
TEST(GvspStreamSimulator, ScenariosKeepTheRules) {
    const uint64_t firstSeed = FromEnvironment("GVSP_SIM_SEED", kFirstSeed);
    const uint64_t count = FromEnvironment("GVSP_SIM_SCENARIOS", kScenarios);
    const CampaignSummary summary = RunCampaign(firstSeed, count, 0);
    if (FromEnvironment("GVSP_SIM_LIST_FAILING", 0) != 0)
        PrintList(summary);
    std::vector<uint64_t> unexpected;
    std::set<uint64_t> failing;
    for (const FailingSeed& f : summary.failingSeeds) {
        failing.insert(f.seed);
        const KnownFailure* known = Listed(f.seed);
        const std::map<int, uint32_t> allowed = known ? RulesOf(known->rules) : std::map<int, uint32_t>{};
        bool further = false;
        for (const auto& [rule, extent] : f.rules) {
            const auto listed = allowed.find(rule);
            further = further || listed == allowed.end() || extent > listed->second;
        }
        if (further)
            unexpected.push_back(f.seed);
        else if (known && f.rules != allowed)
            std::cout << "seed " << f.seed << " (" << known->limit << ") breaks the rules less far now ("
                      << RulesText(f.rules) << ", listed " << known->rules << "): lower its entry\n";
    }
    for (const KnownFailure& known : kKnownFailures)
        if (known.seed >= firstSeed && known.seed < firstSeed + count && !failing.count(known.seed))
            std::cout << "seed " << known.seed << " (" << known.limit
                      << ") keeps the rules now: take it off the list\n";
    std::ostringstream scripts;
    for (size_t i = 0; i < unexpected.size() && i < kScriptsShown; ++i)
        scripts << "\n" << RunScenario(unexpected[i], true).script;
    if (!unexpected.empty())
        summary.Print(std::cout);
    EXPECT_TRUE(unexpected.empty()) << unexpected.size()
                                    << " scenarios break rules they are not listed for, or further, first "
                                    << unexpected.front() << ":" << scripts.str();
}

}  // namespace
}  // namespace gvspsim
