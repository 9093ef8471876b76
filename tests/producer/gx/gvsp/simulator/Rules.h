// The rules every scenario is held to, in order of priority:
//  1. The honest camera's blocks that the library owes (OwedBlocks.h) are delivered
//     exactly once, complete, with the camera's bytes.
//  2. No block of one run of the camera is delivered twice, nor an id it never sent.
//  3. No complete buffer holds bytes other than the camera's block of its id, unless forged
//     packets alone filled the positions that differ; a position received twice with
//     different bytes never ends complete (DeliveryJudge.h).
//  4. What a forger costs against the same scenario without it: at most one honest frame
//     lost or forged frame delivered per forged event, and a bounded number of requests.
#pragma once

#include "RunRecord.h"
#include "Scenario.h"
#include "Violation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gvspsim {

// Requests a forged run may make beyond the honest run's: per forged event (a move of the
// stream's position: the 8 whole blocks lost before it, the rest of the block it left and a
// few ranges, each tried 3 times), and per second of repeated forging.
constexpr int64_t kRequestsPerForgedEvent = (8 + 4) * 3;
constexpr double kRequestsPerForgerySecond = 200;

struct RunVerdict {
    std::vector<Violation> violations;  // highest priority first
    uint32_t owed = 0;
    std::vector<size_t> owedNotWhole;  // schedule indexes
    std::vector<uint64_t> foreignIds;            // complete buffers of what the camera never sent
    std::vector<uint64_t> foreignIncompleteIds;  // incomplete ones
};

// Rules 1 to 3; rule 1 only for a run without forger, whose losses rule 4 weighs.
RunVerdict JudgeRun(const Scenario& scenario, const RunRecord& record);
// Rule 4, from the two runs of a forged scenario.
std::vector<Violation> JudgeForgeryCost(const Scenario& scenario, const RunRecord& honest,
                                        const RunVerdict& honestVerdict, const RunRecord& forged,
                                        const RunVerdict& forgedVerdict);

}  // namespace gvspsim
