// Which of the camera's blocks the library owes the consumer, whole: those whose packets
// all reached it within the frame retention, and those with lost packets that the camera
// could still send again, had the library asked in time. The camera must keep such a
// block through the retention from when the library could first know of it (its first
// packet, or for a block lost whole the next block received, within the few whole blocks
// a gap asks for), none of its answers may be lost, no restart may cut it, and the receive
// thread must have left the library time to ask.
#pragma once

#include "RunRecord.h"
#include "Scenario.h"

#include <vector>

namespace gvspsim {

enum class Owed {
    No,
    Arrived,                // all its packets arrived within the retention
    Kept,                   // lost packets the camera kept
    KeptAtRunStart,         // the same, of the first block received of a restarted run
    KeptWhole,              // lost whole, and kept
    KeptWholeAfterSilence,  // the same, found after a silence longer than the retention
};

const char* OwedReason(Owed owed);
// Short, for counting alike violations together.
const char* OwedKind(Owed owed);

// One per block of the scenario's schedule.
std::vector<Owed> FindOwedBlocks(const Scenario& scenario, const RunRecord& record);

}  // namespace gvspsim
