// Scenarios from seeds, each run and judged by the rules; and many of them in a row, with a
// tally of the rules they broke. A failing scenario's script tells all that is needed to
// follow it: its configuration, habits and forged events, the rules it broke with the
// blocks involved, and the packet log of those blocks.
#pragma once

#include "Rules.h"
#include "Scenario.h"

#include <cstdint>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <vector>

namespace gvspsim {

struct ScenarioOutcome {
    uint64_t seed = 0;
    ScenarioKind kind = ScenarioKind::Plain;
    uint8_t traits = 0;  // bits of Trait
    std::vector<Violation> violations;  // highest priority first
    std::string script;                 // when asked for and something was broken
};

ScenarioOutcome RunScenario(uint64_t seed, bool describe);

struct Tally {
    uint32_t scenarios = 0;
    std::vector<uint64_t> seeds;  // the first few
};

// The scenarios of one kind, or of one trait, and those of them that broke each rule.
struct GroupTally {
    uint32_t ran = 0;
    uint32_t failing = 0;
    std::map<int, uint32_t> failingByRule;
};

struct FailingSeed {
    uint64_t seed = 0;
    std::map<int, uint32_t> rules;  // each rule it broke, with how far: the extents of its violations
    std::string first;  // the kind of its first violation
};

// "1:60 4:2": each rule with how far it was broken.
std::string RulesText(const std::map<int, uint32_t>& rules);

struct CampaignSummary {
    uint64_t firstSeed = 0;
    uint64_t count = 0;
    // By kind name, and by trait name after a "+".
    std::map<std::string, GroupTally> byGroup;
    uint32_t failing = 0;
    std::vector<FailingSeed> failingSeeds;
    std::map<int, Tally> byRule;
    std::map<std::string, Tally> byViolation;
    std::vector<std::string> scripts;  // of the first failing scenarios
    std::vector<std::string> failures;  // one line per failing scenario

    void Print(std::ostream& out) const;
};

// `scripts` of the failing scenarios are kept in full; `progress`, when given, hears of
// every thousandth scenario.
CampaignSummary RunCampaign(uint64_t firstSeed, uint64_t count, size_t scripts, std::ostream* progress = nullptr);

}  // namespace gvspsim
