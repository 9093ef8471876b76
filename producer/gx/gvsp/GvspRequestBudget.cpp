/*
 * Counts the packets the stream may ask for as a token bucket kept in thousandths of a packet.
 * Reset fills it, and Left and Take each refill it for the milliseconds passed before comparing
 * with the tokens beside the reserve. With 100 packets per block the capacity is 8000 packets, the
 * reserve 1600, and the refill 3.2 packets per ms.
 */
#include "gx/gvsp/GvspRequestBudget.h"

#include <algorithm>

void GvspRequestBudget::Reset(uint32_t packetsPerBlock) {
    capacity_ = uint64_t{kBurstBlocks} * packetsPerBlock * 1000;
    reserve_ = uint64_t{kReserveBlocks} * packetsPerBlock * 1000;
    perMs_ = uint64_t{kBlocksPerSecond} * packetsPerBlock;
    tokens_ = capacity_;
    started_ = false;
}

void GvspRequestBudget::Refill(uint32_t now) {
    // The first call after Reset starts the clock, so time before it adds nothing.
    if (!started_) {
        started_ = true;
        refilled_ = now;
    }
    // Signed: a time before the last refill adds nothing.
    const int32_t elapsed = static_cast<int32_t>(now - refilled_);
    if (elapsed > 0) {
        tokens_ = std::min(capacity_, tokens_ + perMs_ * static_cast<uint32_t>(elapsed));
        refilled_ = now;
    }
}

uint64_t GvspRequestBudget::Left(uint32_t now, bool mayTakeReserve) {
    Refill(now);
    const uint64_t untouchable = mayTakeReserve ? 0 : reserve_;
    // Integer division rounds down to whole packets.
    return tokens_ > untouchable ? (tokens_ - untouchable) / 1000 : 0;
}

bool GvspRequestBudget::Take(uint32_t now, uint32_t packets, bool mayTakeReserve) {
    Refill(now);
    const uint64_t wanted = uint64_t{packets} * 1000;
    const uint64_t untouchable = mayTakeReserve ? 0 : reserve_;
    // Both the request and the reserve that must stay must fit.
    if (wanted + untouchable > tokens_)
        return false;
    tokens_ -= wanted;
    return true;
}
