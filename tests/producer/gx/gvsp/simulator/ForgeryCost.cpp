// Rule 4: the forged run against the honest run of the same scenario.
#include "Rules.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace gvspsim {

namespace {

constexpr size_t kIdsListed = 12;

}  // namespace

std::vector<Violation> JudgeForgeryCost(const Scenario& scenario, const RunRecord& honest,
                                        const RunVerdict& honestVerdict, const RunRecord& forged,
                                        const RunVerdict& forgedVerdict) {
    std::vector<Violation> violations;
    const int64_t events = forged.forgedEvents;
    const double seconds = static_cast<double>(forged.forgeryTime) / kSecond;
    const std::set<size_t> honestLost(honestVerdict.owedNotWhole.begin(), honestVerdict.owedNotWhole.end());
    std::vector<uint64_t> lostIds;
    for (size_t i : forgedVerdict.owedNotWhole)
        if (!honestLost.count(i))
            lostIds.push_back(scenario.blocks[i].id);
    // A forged frame delivered complete in place of the camera's block of its id costs one frame;
    // one delivered incomplete is marked as no frame of the camera's, and only counted.
    std::multiset<uint64_t> honestForeign(honestVerdict.foreignIds.begin(), honestVerdict.foreignIds.end());
    std::vector<uint64_t> forgedFrames;
    for (uint64_t id : forgedVerdict.foreignIds) {
        const auto alike = honestForeign.find(id);
        if (alike != honestForeign.end())
            honestForeign.erase(alike);
        else if (std::find(lostIds.begin(), lostIds.end(), id) == lostIds.end())
            forgedFrames.push_back(id);
    }
    const int64_t cost = static_cast<int64_t>(lostIds.size() + forgedFrames.size());
    if (cost > static_cast<int64_t>(forged.forgedBlocks)) {
        std::ostringstream text;
        text << forged.forgedBlocks << " forged blocks of " << events << " events cost " << lostIds.size() << " more honest frames not delivered whole and "
             << forgedFrames.size() << " more forged frames delivered complete besides ("
             << forgedVerdict.foreignIncompleteIds.size() << " incomplete); lost:";
        std::vector<uint64_t> ids;
        for (size_t k = 0; k < lostIds.size() && k < kIdsListed; ++k) {
            text << " " << lostIds[k];
            ids.push_back(lostIds[k]);
        }
        text << "; forged frames:";
        for (size_t k = 0; k < forgedFrames.size() && k < kIdsListed; ++k)
            text << " " << forgedFrames[k];
        violations.push_back(
            MakeViolation(4, "4: frames lost or forged frames delivered beyond one per forged event", text.str(),
                          std::move(ids), true));
    }
    const int64_t extra = static_cast<int64_t>(forged.requests) - static_cast<int64_t>(honest.requests);
    const double budget = static_cast<double>(kRequestsPerForgedEvent * events) + kRequestsPerForgerySecond * seconds;
    if (static_cast<double>(extra) > budget) {
        std::ostringstream text;
        text << extra << " more requests than without the forger (" << forged.requests << " against "
             << honest.requests << "): " << (events > 0 ? static_cast<double>(extra) / events : 0.0)
             << " per forged event of " << events << ", " << (seconds > 0 ? static_cast<double>(extra) / seconds : 0.0)
             << " per second of " << seconds << " s of repeated forging; budget " << budget;
        violations.push_back(MakeViolation(4, "4: resend requests beyond the forgery's budget", text.str(), {}, true));
    }
    return violations;
}

}  // namespace gvspsim
