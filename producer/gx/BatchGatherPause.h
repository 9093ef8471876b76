// How long the receive thread may pause after a batch that emptied its socket.
#pragma once

#include <chrono>
#include <cstdint>

namespace GxImp {

// A sleep overshoots by about the timer slack (50 us); shorter pauses save no wake-ups.
constexpr std::chrono::microseconds kShortestBatchPause{200};

// Pausing lets the socket gather the next batch instead of waking the thread for every
// packet, but whatever arrives meanwhile has to fit the receive buffer. The pause is
// sized so that a stream at 10 Gbit/s fills at most a quarter of the buffer's room for
// data, is at most 1 ms, and is none at all when it would be shorter than the timer's
// own slack. `reportedBufferBytes` is the size as the system reports it (twice the
// room for data).
std::chrono::microseconds BatchGatherPause(uint64_t reportedBufferBytes);

// The same pause, fitted to what the socket really gathers. After each pause the thread
// reports how much the buffer was charged since it was last emptied; the pacer keeps the
// fastest charging rate seen lately and pauses only as long as that rate takes to fill a
// quarter of the buffer, up to the longest pause the stream allows. A pause at most
// doubles from one report to the next, so that a stream that speeds up is caught before
// the buffer fills; it shrinks at once. Before the first report it is BatchGatherPause's
// pause. Used by one thread.
class BatchGatherPacer {
public:
    // The most the buffer may be charged, as the system reports it.
    void SetCapacity(uint64_t capacityBytes);
    void SetLongestPause(std::chrono::microseconds longest);
    // The buffer held `chargedBytes` `sinceEmptied` after the receive that emptied it.
    void OnFill(uint64_t chargedBytes, std::chrono::microseconds sinceEmptied);
    // How long after the socket was emptied to let it gather; 0 for no pause.
    std::chrono::microseconds Pause() const;

private:
    uint64_t capacity_ = 0;
    std::chrono::microseconds longest_{0};
    bool measured_ = false;
    double fastestRate_ = 0;  // charged bytes per microsecond
    std::chrono::microseconds pause_{0};
};

}  // namespace GxImp
