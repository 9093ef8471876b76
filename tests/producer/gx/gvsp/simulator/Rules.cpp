/*
 * Judges one run against rules 1, 2 and 5, starting from the violations and per-delivery findings
 * that JudgeDeliveries returns. Deliveries it attributes to the camera are grouped by run and
 * block id; both the twice-delivered check and the owed-block pass read that grouping. An owed
 * block not delivered exactly once with the camera's bytes is excused as an underrun only while
 * excused underruns stay below the library's count and the buffer shortage shows none free.
 * Otherwise it is listed, and turned into a violation only in a run without forger. Violations end
 * sorted by rule number, keeping their order within each rule.
 */
#include "Rules.h"

#include "BufferShortage.h"
#include "DeliveryJudge.h"
#include "LatencyJudge.h"
#include "OwedBlocks.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

namespace gvspsim {

namespace {

// Converts a simulated time to seconds for the report text.
double InSeconds(Micros t) {
    return static_cast<double>(t) / kSecond;
}

using BlockOfRun = std::pair<uint32_t, uint64_t>;  // run, block id

// Rule 2: the deliveries of each block of a camera run, and of each id it never sent. With a
// forger, only complete ones count: forged packets under an id the camera sent may fill a
// buffer the library delivers incomplete, marked as no frame of the camera's.
void CheckNoneTwice(const RunRecord& r, const DeliveryFindings& found,
                    const std::map<BlockOfRun, std::vector<size_t>>& deliveriesOf, std::vector<Violation>& out) {
    for (const auto& [block, all] : deliveriesOf) {
        // With a forger only deliveries of status 0 are kept, so incomplete buffers never make a
        // block count as delivered twice.
        std::vector<size_t> list;
        for (size_t i : all)
            if (!r.withForger || r.deliveries[i].status == 0)
                list.push_back(i);
        // A block kept once, or not at all, is no violation.
        if (list.size() < 2)
            continue;
        std::ostringstream text;
        text << "block " << block.second << " of run " << block.first << " delivered " << list.size() << " times:";
        for (size_t i : list)
            text << " at " << InSeconds(r.deliveries[i].time) << " s "
                 << (r.deliveries[i].status != 0 ? "incomplete"
                     : found.deliveries[i].exact ? "whole"
                                                 : "complete, not its bytes")
                 << ";";
        out.push_back(MakeViolation(2, "2: a block delivered twice", text.str(), {block.second}, r.withForger));
        // Extent counts the extra deliveries: a block delivered three times gives 2.
        out.back().extent = static_cast<uint32_t>(list.size() - 1);
    }
    // Ids the camera never sent are counted by id alone, across all runs, unlike the camera's
    // blocks, which are keyed by run and id.
    std::map<uint64_t, uint32_t> foreign;
    for (size_t i = 0; i < found.deliveries.size(); ++i)
        if (!found.deliveries[i].ofCamera && (!r.withForger || r.deliveries[i].status == 0))
            ++foreign[r.deliveries[i].blockId];
    for (const auto& [id, count] : foreign) {
        if (count < 2)
            continue;
        std::ostringstream text;
        text << "id " << id << ", which the camera never sent, delivered " << count << " times";
        out.push_back(
            MakeViolation(2, "2: an id the camera never sent delivered twice", text.str(), {id}, r.withForger));
        // As above, extent is the deliveries beyond the first.
        out.back().extent = count - 1;
    }
}

// JudgeRun calls this only after the single exact delivery has been ruled out, so a single
// delivery here is either incomplete or complete with other bytes.
std::string WhatBecameOf(const RunRecord& r, const std::vector<size_t>& got) {
    if (got.empty())
        return "never delivered";
    if (got.size() > 1)
        return "delivered more than once";
    return r.deliveries[got.front()].status != 0 ? "delivered incomplete" : "delivered complete with wrong bytes";
}

}  // namespace

RunVerdict JudgeRun(const Scenario& s, const RunRecord& r) {
    RunVerdict verdict;
    DeliveryFindings found = JudgeDeliveries(s, r);
    verdict.violations = std::move(found.violations);
    verdict.foreignIds = found.foreignIds;
    verdict.foreignIncompleteIds = found.foreignIncompleteIds;
    // Only deliveries the findings attribute to the camera are grouped, under the run from the
    // findings and the block id from the record.
    std::map<BlockOfRun, std::vector<size_t>> deliveriesOf;
    for (size_t i = 0; i < found.deliveries.size(); ++i)
        if (found.deliveries[i].ofCamera)
            deliveriesOf[{found.deliveries[i].run, r.deliveries[i].blockId}].push_back(i);
    CheckNoneTwice(r, found, deliveriesOf, verdict.violations);
    // Rule 1.
    const std::vector<OwedBlock> owed = FindOwedBlocks(s, r);
    // One counter per Excuse value, indexed by the value up to RepeatAfterRetention.
    verdict.excused.assign(static_cast<size_t>(Excuse::RepeatAfterRetention) + 1, 0);
    // Built from the record at most once, and only when a lost block first needs it.
    std::optional<BufferShortage> shortage;
    for (size_t i = 0; i < s.blocks.size(); ++i) {
        if (owed[i].owed == Owed::No) {
            ++verdict.excused[static_cast<size_t>(owed[i].excuse)];
            continue;
        }
        ++verdict.owed;
        const ScheduledBlock& b = s.blocks[i];
        const auto got = deliveriesOf.find({b.run, b.id});
        const std::vector<size_t> none;
        const std::vector<size_t>& list = got == deliveriesOf.end() ? none : got->second;
        // Only one delivery with the camera's exact bytes pays the debt; two deliveries fail even
        // if both are whole.
        if (list.size() == 1 && found.deliveries[list.front()].exact)
            continue;
        // Lost for want of a queued buffer, which the library counts as an underrun: no fault
        // of its own (with a forger, rule 4 weighs it against the run without).
        if (list.empty() && verdict.underrunsExcused < r.underruns) {
            if (!shortage)
                shortage.emplace(r);
            // Excuses run out at the library's count: with 2 underruns counted, a third lost block
            // is listed even if no buffer was free for it.
            if (shortage->NoneFreeFor(b)) {
                ++verdict.underrunsExcused;
                verdict.lostToUnderrun.push_back(i);
                continue;
            }
        }
        verdict.owedNotWhole.push_back(i);
        // With a forger the block is only listed; no violation is made here, because rule 4 weighs
        // it against the honest run.
        if (r.withForger)
            continue;
        const std::string what = WhatBecameOf(r, list);
        std::ostringstream text;
        text << "block " << b.id << " (run " << b.run << ", sent at " << InSeconds(b.start) << " s), "
             << OwedReason(owed[i].owed) << ", " << what;
        for (size_t k : list)
            text << "; delivered at " << InSeconds(r.deliveries[k].time) << " s";
        verdict.violations.push_back(MakeViolation(1, std::string("1: ") + OwedKind(owed[i].owed) + ", " + what,
                                                   text.str(), {b.id}, false));
    }
    // Rule 5.
    for (const LateFrame& late : FindLateFrames(s, r, found)) {
        // Late frames are always listed for rule 4; a violation is made only without forger.
        verdict.late.push_back(late.block);
        if (!r.withForger)
            verdict.violations.push_back(DescribeLateFrame(s, r, late));
    }
    // A stable sort keeps the order in which violations of the same rule were added.
    std::stable_sort(verdict.violations.begin(), verdict.violations.end(),
                     [](const Violation& a, const Violation& b) { return a.rule < b.rule; });
    return verdict;
}

}  // namespace gvspsim
