// The honest camera: sends each block of its schedule as one burst, or paced over most of its
// frame interval, keeps its latest blocks, and answers resend requests from them.
#pragma once

#include "Datagram.h"
#include "Scenario.h"

#include <vector>

namespace gvspsim {

struct Sending {
    Datagram datagram;
    Micros departure;
};

class Camera {
public:
    explicit Camera(const Scenario& scenario) : scenario_(scenario) {}

    // The first sending of a block: leader, payload packets, trailer, as far as a restart
    // let it go.
    void SendBlock(size_t index, std::vector<Sending>& out) const;
    // What the camera sends for a request that reaches it at `now`: the packets asked for
    // that it has sent of a block it still keeps, or one PACKET_UNAVAILABLE. It answers one
    // request after the other.
    void Answer(uint64_t blockId, uint32_t first, uint32_t last, Micros now, std::vector<Sending>& out);

private:
    Datagram PacketOf(size_t index, uint32_t packetId, Origin origin) const;
    // The block with this id among those the camera keeps at `now`; -1 when none.
    int64_t KeptBlock(uint64_t blockId, Micros now) const;

    const Scenario& scenario_;
    Micros answersSentUntil_ = 0;
};

}  // namespace gvspsim
