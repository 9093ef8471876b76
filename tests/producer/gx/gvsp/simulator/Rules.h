// The rules every scenario is held to. The honest camera's come first:
//  1. The honest camera's blocks that the library owes (OwedBlocks.h) are delivered
//     exactly once, complete, with the camera's bytes; but for those that found no queued
//     buffer while the consumer kept its buffers, as many as the library counted underruns.
//  2. No block of one run of the camera is delivered twice, nor an id it never sent.
//  3. No complete buffer holds bytes other than the camera's block of its id, unless forged
//     packets alone filled the positions that differ; a position received twice with
//     different bytes never ends complete (DeliveryJudge.h).
//  5. A whole frame of the honest camera is delivered without waiting (LatencyJudge.h).
// Then what a forger may cost, against the same scenario without it:
//  4. At most one honest frame lost or delivered late, or forged frame delivered complete,
//     per action of the forger (an event, however many datagrams or rounds it sends; or a
//     forged answer); packets asked for within a burst per action and a rate per second of
//     forging.
#pragma once

#include "RunRecord.h"
#include "Scenario.h"
#include "Violation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gvspsim {

// Packets a forged run may ask for beyond the honest run's, in blocks' worth of packets: a
// burst for each action of the forger, and a rate for each second of forging.
constexpr uint64_t kBlocksAskedPerForgedAction = 40;
constexpr uint64_t kBlocksAskedPerForgingSecond = 20;

struct RunVerdict {
    std::vector<Violation> violations;  // highest priority first
    uint32_t owed = 0;
    std::vector<size_t> owedNotWhole;  // schedule indexes
    std::vector<size_t> lostToUnderrun;  // owed, and excused: they found no queued buffer
    std::vector<size_t> late;          // schedule indexes of whole frames delivered late
    std::vector<uint64_t> foreignIds;            // complete buffers of what the camera never sent
    std::vector<uint64_t> foreignIncompleteIds;  // incomplete ones
    uint32_t underrunsExcused = 0;
    std::vector<uint32_t> excused;  // blocks not owed, by Excuse
};

// Rules 1, 2, 3 and 5; rules 1 and 5 only for a run without forger, whose losses and waits
// rule 4 weighs.
RunVerdict JudgeRun(const Scenario& scenario, const RunRecord& record);
// Rule 4, from the two runs of a forged scenario.
std::vector<Violation> JudgeForgeryCost(const Scenario& scenario, const RunRecord& honest,
                                        const RunVerdict& honestVerdict, const RunRecord& forged,
                                        const RunVerdict& forgedVerdict);

}  // namespace gvspsim
