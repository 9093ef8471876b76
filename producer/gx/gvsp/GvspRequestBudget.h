// How many requests the stream may make for gaps that span blocks: those a leap of the
// stream's position, a whole lost block or a lost frame boundary brings. Any datagram may be
// forged, and forged runs can make such gaps as often as they like; the budget refills at a
// fixed rate, so that however much is forged, the camera is asked no more often than that.
// An honest camera's losses stay far below it.
#pragma once

#include <cstdint>

class GvspRequestBudget {
public:
    static constexpr uint32_t kBurst = 24;
    static constexpr uint32_t kPerSecond = 200;

    // Takes one request's worth; false when none is left.
    bool Take(uint32_t now);
    void Reset() { *this = GvspRequestBudget{}; }

private:
    uint32_t tokens_ = kBurst;
    uint32_t refilled_ = 0;  // the time up to which tokens were added
    bool started_ = false;
};
