// The link from the camera to the host's socket: when a datagram gets there, or why it
// does not. Every choice hangs on the datagram alone, so the camera's first sendings meet
// the same fate in both runs of a scenario.
#pragma once

#include "Scenario.h"

#include <cstdint>

namespace gvspsim {

enum class DropReason : uint8_t { None, Loss, Burst, FrameLoss, Outage, AnswerLoss, SocketFull };

const char* DropReasonName(DropReason reason);

struct Fate {
    DropReason drop = DropReason::None;
    Micros arrival = 0;
};

class Link {
public:
    explicit Link(const Scenario& scenario) : scenario_(scenario) {}

    Fate FirstSending(const ScheduledBlock& block, uint32_t packetId, Micros departure) const;
    // `answer` counts the camera's answer packets of the run.
    Fate AnswerSending(uint64_t answer, Micros departure) const;

private:
    bool InOutage(Micros t) const;
    bool LostWithFrame(const ScheduledBlock& block, uint32_t packetId) const;

    const Scenario& scenario_;
};

}  // namespace gvspsim
