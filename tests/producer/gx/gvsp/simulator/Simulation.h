// One run of a scenario through the real library: the camera, the link, the receiver, the
// consumer and, when asked for, the forger, driven by one queue of events in simulated time.
#pragma once

#include "RunRecord.h"
#include "Scenario.h"

namespace gvspsim {

RunRecord Simulate(const Scenario& scenario, bool withForger);

}  // namespace gvspsim
