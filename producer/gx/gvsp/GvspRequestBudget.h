// How many packets the stream may ask for, in every request and repeat. Any datagram may be
// forged, and forged packets can make gaps as often as they like, each asking for a block or
// more; the budget counts the packets asked and refills at a fixed rate, so that however much
// is forged, the camera is asked for no more than that. An honest camera's losses stay far
// below it. A reserve of it only requests for the camera's own losses in its stream may take:
// gaps across blocks and leaps' runs, which forged packets make most cheaply, never starve them.
#pragma once

#include <cstdint>

class GvspRequestBudget {
public:
    // In blocks' worth of packets: at once, twice the frames a fast camera may still hold
    // after an outage as long as the frame retention (the blocks lost before a leap and the
    // last blocks of its run), and the reserve for the camera's own losses in its stream; over
    // time, a third of a 96 frames/s stream.
    static constexpr uint32_t kReserveBlocks = 16;
    static constexpr uint32_t kBurstBlocks = 64 + kReserveBlocks;
    static constexpr uint32_t kBlocksPerSecond = 32;

    // A full budget for blocks of `packetsPerBlock` packets.
    void Reset(uint32_t packetsPerBlock);
    // Takes `packets`; false, taking nothing, when fewer are left, or when the reserve would be
    // touched and `mayTakeReserve` is false.
    bool Take(uint32_t now, uint32_t packets, bool mayTakeReserve = true);
    // How many packets are left to take, beside the reserve unless `mayTakeReserve`.
    uint64_t Left(uint32_t now, bool mayTakeReserve = true);

private:
    void Refill(uint32_t now);

    // In thousandths of a packet: the refill is packets per second, a thousandth per ms.
    uint64_t capacity_ = 0;
    uint64_t reserve_ = 0;
    uint64_t perMs_ = 0;
    uint64_t tokens_ = 0;
    uint32_t refilled_ = 0;  // the time up to which tokens were added
    bool started_ = false;
};
