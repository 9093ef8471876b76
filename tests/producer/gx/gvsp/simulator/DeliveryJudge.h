// What each delivered buffer turned out to be: a block of one of the camera's runs, with
// exactly its bytes or not, or something the camera never sent; and rule 3 on the complete
// ones: a complete buffer that is not the camera's block may differ from it only where
// forged packets alone filled a position, and no position may have come with two kinds of
// bytes.
#pragma once

#include "RunRecord.h"
#include "Scenario.h"
#include "Violation.h"

#include <cstdint>
#include <vector>

namespace gvspsim {

struct JudgedDelivery {
    bool ofCamera = false;  // belongs to a block of one of the camera's runs
    uint32_t run = 0;
    bool exact = false;  // complete with exactly the camera's bytes
};

struct DeliveryFindings {
    std::vector<JudgedDelivery> deliveries;  // as the record's deliveries
    std::vector<Violation> violations;
    // Buffers of what the camera never sent, delivered complete (forged frames, ids it never
    // sent), and delivered incomplete.
    std::vector<uint64_t> foreignIds;
    std::vector<uint64_t> foreignIncompleteIds;
};

DeliveryFindings JudgeDeliveries(const Scenario& scenario, const RunRecord& record);

}  // namespace gvspsim
