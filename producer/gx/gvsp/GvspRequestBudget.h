// How many packets the stream may ask for in gaps that span blocks: those a leap of the
// stream's position, a whole lost block or a lost frame boundary brings, and their repeats.
// Any datagram may be forged, and forged runs can make such gaps as often as they like, each
// asking for a block or more; the budget counts the packets asked and refills at a fixed
// rate, so that however much is forged, the camera is asked for no more than that. An honest
// camera's losses stay far below it.
#pragma once

#include <cstdint>

class GvspRequestBudget {
public:
    // In blocks' worth of packets: at once, twice the frames a fast camera may still hold
    // after an outage as long as the frame retention (the blocks lost before a leap and the
    // last blocks of its run); over time, a third of a 96 frames/s stream.
    static constexpr uint32_t kBurstBlocks = 64;
    static constexpr uint32_t kBlocksPerSecond = 32;

    // A full budget for blocks of `packetsPerBlock` packets.
    void Reset(uint32_t packetsPerBlock);
    // Takes `packets`; false, taking nothing, when fewer are left.
    bool Take(uint32_t now, uint32_t packets);
    // How many packets are left to take.
    uint64_t Left(uint32_t now);

private:
    void Refill(uint32_t now);

    // In thousandths of a packet: the refill is packets per second, a thousandth per ms.
    uint64_t capacity_ = 0;
    uint64_t perMs_ = 0;
    uint64_t tokens_ = 0;
    uint32_t refilled_ = 0;  // the time up to which tokens were added
    bool started_ = false;
};
