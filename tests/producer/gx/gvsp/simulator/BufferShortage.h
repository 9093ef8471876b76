// Whether the library could have had a queued buffer free for a block: at a moment of the
// run's log, the buffers the consumer had queued against those that held a block then (a
// block whose packets had come and whose buffer was not delivered yet). A block whose first
// packet came while every queued buffer held another found none, through no fault of the
// library's.
#pragma once

#include "RunRecord.h"
#include "Scenario.h"

#include <cstdint>
#include <vector>

namespace gvspsim {

class BufferShortage {
public:
    explicit BufferShortage(const RunRecord& record);

    // Whether every buffer the library held was taken when the camera's block first reached
    // it: none was queued, or each held a block delivered later.
    bool NoneFreeFor(const ScheduledBlock& block) const;

private:
    const RunRecord& r_;
    std::vector<int32_t> holding_;  // per log index: buffers holding a block
};

}  // namespace gvspsim
