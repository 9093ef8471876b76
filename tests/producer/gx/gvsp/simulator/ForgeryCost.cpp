// Rule 4: the forged run against the honest run of the same scenario.
#include "Rules.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

namespace gvspsim {

namespace {

// At most 12 ids per kind, both in the text and in the violation's ids.
constexpr size_t kIdsListed = 12;

// Schedule indexes in `forged` that are not in `honest`.
std::vector<size_t> Beyond(const std::vector<size_t>& forged, const std::vector<size_t>& honest) {
    // Matched by set membership, so repeats in `forged` stay: forged {2, 5, 5, 7} against honest
    // {5} gives {2, 7}.
    const std::set<size_t> before(honest.begin(), honest.end());
    std::vector<size_t> more;
    for (size_t i : forged)
        if (!before.count(i))
            more.push_back(i);
    return more;
}

// The heading is written even when the list is empty.
void ListIds(const char* what, const std::vector<uint64_t>& ids, std::ostringstream& text) {
    text << "; " << what << ":";
    for (size_t k = 0; k < ids.size() && k < kIdsListed; ++k)
        text << " " << ids[k];
}

}  // namespace

// Rule 4 allows each forger action to cost at most one frame, and the forged run's extra requests
// for packets to stay within a budget; each breach gives one violation.
std::vector<Violation> JudgeForgeryCost(const Scenario& scenario, const RunRecord& honest,
                                        const RunVerdict& honestVerdict, const RunRecord& forged,
                                        const RunVerdict& forgedVerdict) {
    std::vector<Violation> violations;
    const int64_t actions = forged.forgerActions;
    const double seconds = static_cast<double>(forged.forgeryTime) / kSecond;
    // A block that found no queued buffer is lost all the same: a cost when the forger made it so.
    const auto lost = [](const RunVerdict& v) {
        std::vector<size_t> all(v.owedNotWhole);
        all.insert(all.end(), v.lostToUnderrun.begin(), v.lostToUnderrun.end());
        return all;
    };
    // Ids of blocks lost in the forged run but not in the honest one.
    std::vector<uint64_t> lostIds;
    for (size_t i : Beyond(lost(forgedVerdict), lost(honestVerdict)))
        lostIds.push_back(scenario.blocks[i].id);
    std::vector<uint64_t> lateIds;
    // A block already counted lost is not charged again as late.
    for (size_t i : Beyond(forgedVerdict.late, honestVerdict.late))
        if (std::find(lostIds.begin(), lostIds.end(), scenario.blocks[i].id) == lostIds.end())
            lateIds.push_back(scenario.blocks[i].id);
    // A forged frame delivered complete in place of the camera's block of its id costs one frame;
    // one delivered incomplete is marked as no frame of the camera's, and only counted.
    std::multiset<uint64_t> honestForeign(honestVerdict.foreignIds.begin(), honestVerdict.foreignIds.end());
    // Each honest foreign id cancels one equal forged one, and lost ids are not charged twice:
    // honest {7} against forged {7, 7, 9} leaves {7, 9}, unless either was lost.
    std::vector<uint64_t> forgedFrames;
    for (uint64_t id : forgedVerdict.foreignIds) {
        const auto alike = honestForeign.find(id);
        if (alike != honestForeign.end())
            honestForeign.erase(alike);
        else if (std::find(lostIds.begin(), lostIds.end(), id) == lostIds.end())
            forgedFrames.push_back(id);
    }
    // With 2 lost, 1 late and 1 forged frame against 3 actions, the cost of 4 exceeds 3 and extent
    // becomes 1.
    const int64_t cost = static_cast<int64_t>(lostIds.size() + lateIds.size() + forgedFrames.size());
    if (cost > actions) {
        std::ostringstream text;
        text << actions << " actions of the forger cost " << lostIds.size()
             << " more honest frames not delivered whole, " << lateIds.size() << " more delivered late and "
             << forgedFrames.size() << " more forged frames delivered complete besides ("
             << forgedVerdict.foreignIncompleteIds.size() << " incomplete)";
        ListIds("lost", lostIds, text);
        ListIds("late", lateIds, text);
        ListIds("forged frames", forgedFrames, text);
        // Lost ids are attached first; late ids only when nothing was lost, and forged frames
        // never.
        std::vector<uint64_t> ids(lostIds.begin(), lostIds.begin() + std::min(lostIds.size(), kIdsListed));
        if (ids.empty())
            ids.assign(lateIds.begin(), lateIds.begin() + std::min(lateIds.size(), kIdsListed));
        violations.push_back(MakeViolation(
            4, "4: frames lost, late or forged frames delivered beyond one per action of the forger", text.str(),
            std::move(ids), true));
        violations.back().extent = static_cast<uint32_t>(cost - actions);
    }
    const uint64_t blockPackets = scenario.camera.geometry.PacketCount();
    // Can be negative, when the forged run asked for less; then it never exceeds a budget that is
    // at least zero.
    const int64_t extra = static_cast<int64_t>(forged.packetsAsked) - static_cast<int64_t>(honest.packetsAsked);
    // Whole blocks' worth of packets allowed per action and per second of repeated forging.
    const double budget = static_cast<double>(kBlocksAskedPerForgedAction * blockPackets * actions) +
                          static_cast<double>(kBlocksAskedPerForgingSecond * blockPackets) * seconds;
    if (static_cast<double>(extra) > budget) {
        std::ostringstream text;
        // The per-action figure is 0 when there were no actions, avoiding a division by zero; with
        // 450 extra, a budget of 200 and 100 packets a block, extent is ceil(2.5) = 3.
        text << extra << " more packets asked for than without the forger (" << forged.packetsAsked << " against "
             << honest.packetsAsked << ", in " << forged.requests << " and " << honest.requests
             << " requests): " << (actions > 0 ? static_cast<double>(extra) / actions : 0.0) << " per action of "
             << actions << ", " << seconds << " s of repeated forging; budget " << budget;
        violations.push_back(
            MakeViolation(4, "4: packets asked for beyond the forgery's budget", text.str(), {}, true));
        // In blocks' worth of packets beyond the budget.
        violations.back().extent =
            static_cast<uint32_t>(std::ceil((static_cast<double>(extra) - budget) / static_cast<double>(blockPackets)));
    }
    return violations;
}

}  // namespace gvspsim
