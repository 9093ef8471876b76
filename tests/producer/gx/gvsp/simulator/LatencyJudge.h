// Rule 5: an honest camera's frame delivered whole comes out within a millisecond of the
// library being handed the packet that completed it (first sending or answer), unless it
// waited in order behind an earlier buffer that was not complete yet (then within a
// millisecond of that buffer's delivery), or it belongs to a run the library could not yet
// know to be the camera's: a pending leap. Such a run began where the stream did not expect
// it (ids skipped, blocks lost whole, a restart, or the stream's first blocks), and is the
// camera's only once the camera's stream where the stream stood is overdue: its frame
// interval and a half after its last packet there (the second longest of the last four
// intervals between blocks that came in step, at least 5 ms, at most 2 s; the packet time-out
// before any interval shows), and, for a restart whose block 1 was lost, once nothing more
// came of its first block for the packet time-out. Its frames may wait for the first call
// into the library that tells it so: a time-out, or a packet that arrived after that moment.
#pragma once

#include "DeliveryJudge.h"
#include "RunRecord.h"
#include "Scenario.h"
#include "Violation.h"

#include <vector>

namespace gvspsim {

struct LateFrame {
    size_t block;  // schedule index
    size_t delivery;
    Micros completed;  // when the library was handed what completed it
    Micros deadline;
};

std::vector<LateFrame> FindLateFrames(const Scenario& scenario, const RunRecord& record,
                                      const DeliveryFindings& found);
Violation DescribeLateFrame(const Scenario& scenario, const RunRecord& record, const LateFrame& late);

}  // namespace gvspsim
