// The forger: datagrams from the camera's address that enter the host's receive path like
// the camera's own, placed by the camera's latest block at the time of each forged event.
#pragma once

#include "Datagram.h"
#include "EventQueue.h"
#include "RunRecord.h"
#include "Scenario.h"

#include <functional>
#include <vector>

namespace gvspsim {

class Forger {
public:
    using Inject = std::function<void(const Datagram& datagram, Micros arrival)>;

    Forger(const Scenario& scenario, EventQueue& events, RunRecord& record, Inject inject);

    void Start();
    void OnEvent(uint64_t index, Micros now);
    // Wrong answers go out as soon as the host asks, while answering is armed.
    void OnRequest(uint64_t blockId, uint32_t first, uint32_t last, Micros now);

private:
    Datagram Forge(uint64_t blockId, uint32_t packetId, uint32_t run, int32_t event) const;
    void SendPackets(uint64_t blockId, const std::vector<uint32_t>& packetIds, uint32_t run, int32_t event,
                     Micros spacing, Micros& at);
    std::vector<uint32_t> WholeBlock() const;
    void Replay(const ForgedEvent& e, int32_t event, Micros now);

    const Scenario& scenario_;
    EventQueue& events_;
    RunRecord& record_;
    Inject inject_;
    uint32_t answersArmed_ = 0;
    int32_t answeringEvent_ = -1;
};

}  // namespace gvspsim
