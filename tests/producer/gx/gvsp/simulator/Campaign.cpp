/*
 * Runs one scenario per seed: simulates it without the forger, and for a forged scenario again
 * with it, judges each run and the forgery's cost, and when asked writes a script of the scenario,
 * both runs' facts, the first violations and the packet log of the first violation that names
 * blocks. RunCampaign runs seeds in a row and tallies every scenario by kind and by each trait,
 * and the failing ones by rule and by violation kind.
 */
#include "Campaign.h"

#include "OwedBlocks.h"
#include "Simulation.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>

namespace gvspsim {

namespace {

// A tally counts every scenario but keeps only the first six seeds as examples.
constexpr size_t kSeedsPerTally = 6;
// The script lists at most eight violations; the count before them is of all.
constexpr size_t kViolationsDescribed = 8;
constexpr size_t kLogLines = 50;

void Count(Tally& tally, uint64_t seed) {
    ++tally.scenarios;
    if (tally.seeds.size() < kSeedsPerTally)
        tally.seeds.push_back(seed);
}

void PrintRunFacts(const char* name, const RunRecord& record, const RunVerdict& verdict, std::ostream& out) {
    uint32_t complete = 0;
    // A delivery counts as complete only with status 0.
    for (const Delivery& d : record.deliveries)
        complete += d.status == 0 ? 1 : 0;
    out << "  " << name << ": " << record.deliveries.size() << " buffers delivered (" << complete << " complete), "
        << verdict.owed << " blocks owed, " << verdict.owedNotWhole.size() << " of them not delivered whole, "
        << verdict.late.size() << " whole ones late, " << verdict.foreignIds.size() << " complete and "
        << verdict.foreignIncompleteIds.size() << " incomplete buffers of what the camera never sent, "
        << record.requests << " requests for " << record.packetsAsked << " packets, " << record.underruns
        << " underruns (" << verdict.underrunsExcused << " excused)";
    if (record.withForger)
        out << ", " << record.forgerActions << " actions of the forger";
    out << "\n    not owed:";
    // Index 0 is skipped; only excuses that were used are printed.
    for (size_t e = 1; e < verdict.excused.size(); ++e)
        if (verdict.excused[e] > 0)
            out << " " << verdict.excused[e] << " " << ExcuseName(static_cast<Excuse>(e)) << ";";
    out << "\n";
}

// The tail of the packet log of the blocks a violation names.
// GVSP_SIM_LOG_BLOCKS="A B ..." names the blocks whose log a failing script shows instead.
std::set<uint64_t> LoggedBlocks(const Violation& v) {
    std::set<uint64_t> ids(v.blockIds.begin(), v.blockIds.end());
    // The variable replaces the violation's blocks entirely; ids are read, whitespace apart, until
    // the first that does not parse.
    if (const char* named = std::getenv("GVSP_SIM_LOG_BLOCKS")) {
        ids.clear();
        std::istringstream list(named);
        for (uint64_t id; list >> id;)
            ids.insert(id);
    }
    return ids;
}

void PrintLogOf(const Violation& v, const RunRecord& record, std::ostream& out) {
    const std::set<uint64_t> ids = LoggedBlocks(v);
    std::vector<const LogEntry*> lines;
    // Timeouts and stall entries name no packet of a block and are left out.
    for (const LogEntry& e : record.log)
        if (e.kind != LogKind::Timeout && e.kind != LogKind::StallStart && e.kind != LogKind::StallEnd &&
            ids.count(e.blockId))
            lines.push_back(&e);
    // Drops are logged when sent, with the time they would have arrived.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LogEntry* a, const LogEntry* b) { return a->time < b->time; });
    out << "  packet log of block" << (ids.size() > 1 ? "s" : "");
    for (uint64_t id : ids)
        out << " " << id;
    out << " in the run " << (v.inForgedRun ? "with" : "without") << " forger";
    if (lines.size() > kLogLines)
        out << " (last " << kLogLines << " of " << lines.size() << ")";
    out << ":\n";
    // Only the last kLogLines are shown: of 120 lines, those 70 to 119.
    for (size_t i = lines.size() > kLogLines ? lines.size() - kLogLines : 0; i < lines.size(); ++i)
        PrintLogEntry(*lines[i], out);
}

}  // namespace

ScenarioOutcome RunScenario(uint64_t seed, bool describe) {
    const Scenario scenario = GenerateScenario(seed);
    ScenarioOutcome outcome;
    outcome.seed = seed;
    outcome.kind = scenario.kind;
    outcome.traits = scenario.traits;
    // The run without forger always happens; the run with it only for a forged scenario.
    const RunRecord honest = Simulate(scenario, false);
    const RunVerdict honestVerdict = JudgeRun(scenario, honest);
    outcome.violations = honestVerdict.violations;
    std::optional<RunRecord> forged;
    RunVerdict forgedVerdict;
    if (scenario.kind == ScenarioKind::Forged) {
        forged = Simulate(scenario, true);
        forgedVerdict = JudgeRun(scenario, *forged);
        for (const Violation& v : forgedVerdict.violations)
            outcome.violations.push_back(v);
        for (Violation& v : JudgeForgeryCost(scenario, honest, honestVerdict, *forged, forgedVerdict))
            outcome.violations.push_back(std::move(v));
        // Stable, so within one rule the honest run's violations stay before the forged run's and
        // those before the forgery's cost.
        std::stable_sort(outcome.violations.begin(), outcome.violations.end(),
                         [](const Violation& a, const Violation& b) { return a.rule < b.rule; });
    }
    // Without a script the outcome's script stays empty, which RunCampaign takes as nothing to
    // keep.
    if (!describe || outcome.violations.empty())
        return outcome;
    std::ostringstream out;
    PrintScenario(scenario, out);
    PrintRunFacts("without forger", honest, honestVerdict, out);
    if (forged)
        PrintRunFacts("with forger", *forged, forgedVerdict, out);
    out << "  broken (" << outcome.violations.size() << "):\n";
    for (size_t i = 0; i < outcome.violations.size() && i < kViolationsDescribed; ++i) {
        const Violation& v = outcome.violations[i];
        out << "    rule " << v.rule << (v.inForgedRun ? " with forger: " : ": ") << v.text << "\n";
    }
    const auto named = std::find_if(outcome.violations.begin(), outcome.violations.end(),
                                    [](const Violation& v) { return !v.blockIds.empty(); });
    // The log comes from the run the violation was found in; forged is set whenever a violation is
    // in the forged run.
    if (named != outcome.violations.end())
        PrintLogOf(*named, named->inForgedRun ? *forged : honest, out);
    out << "  again alone: GVSP_SIM_SEED=" << seed << " GVSP_SIM_SCENARIOS=1\n";
    outcome.script = out.str();
    return outcome;
}

std::string RulesText(const std::map<int, uint32_t>& rules) {
    std::string text;
    for (const auto& [rule, extent] : rules)
        text += (text.empty() ? "" : " ") + std::to_string(rule) + ":" + std::to_string(extent);
    return text;
}

CampaignSummary RunCampaign(uint64_t firstSeed, uint64_t count, size_t scripts, std::ostream* progress) {
    CampaignSummary summary;
    summary.firstSeed = firstSeed;
    summary.count = count;
    for (uint64_t seed = firstSeed; seed < firstSeed + count; ++seed) {
        // Progress is told at every thousandth scenario after the first, with the failures so far.
        if (progress && seed > firstSeed && (seed - firstSeed) % 1000 == 0)
            *progress << seed - firstSeed << " scenarios, " << summary.failing << " failing" << std::endl;
        // A script is asked for only while fewer than `scripts` are kept, and only failing
        // scenarios give one, so the first failing scenarios keep theirs.
        ScenarioOutcome outcome = RunScenario(seed, summary.scripts.size() < scripts);
        // One group for the scenario's kind, plus one for each trait bit set; each counts the run.
        std::vector<GroupTally*> groups{&summary.byGroup[KindName(outcome.kind)]};
        for (uint8_t t = 0; t < kTraitCount; ++t)
            if ((outcome.traits >> t) & 1)
                groups.push_back(&summary.byGroup[std::string("+") + TraitName(static_cast<Trait>(t))]);
        for (GroupTally* group : groups)
            ++group->ran;
        if (outcome.violations.empty())
            continue;
        ++summary.failing;
        std::map<int, uint32_t> rules;
        std::set<std::string> kinds;
        for (const Violation& v : outcome.violations) {
            // Extents add up per rule; kinds are a set so a scenario counts once per violation
            // kind however often it broke it.
            rules[v.rule] += v.extent;
            kinds.insert(v.kind);
        }
        for (GroupTally* group : groups) {
            ++group->failing;
            for (const auto& [rule, extent] : rules)
                ++group->failingByRule[rule];
        }
        summary.failingSeeds.push_back({seed, rules, outcome.violations.front().kind});
        for (const auto& [rule, extent] : rules)
            Count(summary.byRule[rule], seed);
        for (const std::string& kind : kinds)
            Count(summary.byViolation[kind], seed);
        if (!outcome.script.empty())
            summary.scripts.push_back(std::move(outcome.script));
        std::ostringstream line;
        line << "seed " << seed << " (" << KindName(outcome.kind) << "): rules " << RulesText(rules) << "; "
             << outcome.violations.front().text.substr(0, 160);
        summary.failures.push_back(line.str());
    }
    return summary;
}

// Prints the groups first, then each rule's tally, then each violation kind's tally indented
// below.
void CampaignSummary::Print(std::ostream& out) const {
    out << count << " scenarios from seed " << firstSeed << ", " << failing << " failing in all:\n";
    for (const auto& [name, group] : byGroup) {
        out << "  " << name << ": " << group.ran << " run, " << group.failing << " failing";
        for (const auto& [rule, n] : group.failingByRule)
            out << "; rule " << rule << ": " << n;
        out << "\n";
    }
    const auto printTally = [&out](const Tally& t) {
        out << t.scenarios << " scenarios, e.g. seeds";
        for (uint64_t seed : t.seeds)
            out << " " << seed;
        out << "\n";
    };
    for (const auto& [rule, tally] : byRule) {
        out << "  rule " << rule << ": ";
        printTally(tally);
    }
    for (const auto& [kind, tally] : byViolation) {
        out << "    " << kind << ": ";
        printTally(tally);
    }
}

}  // namespace gvspsim
