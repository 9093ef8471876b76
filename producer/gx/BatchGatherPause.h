// How long the receive thread may pause after a batch that emptied its socket.
#pragma once

#include <chrono>
#include <cstdint>

namespace GxImp {

// Pausing lets the socket gather the next batch instead of waking the thread for every
// packet, but whatever arrives meanwhile has to fit the receive buffer. The pause is
// sized so that a stream at 10 Gbit/s fills at most a quarter of the buffer's room for
// data, is at most 1 ms, and is none at all when it would be shorter than the timer's
// own slack. `reportedBufferBytes` is the size as the system reports it (twice the
// room for data).
std::chrono::microseconds BatchGatherPause(uint64_t reportedBufferBytes);

}  // namespace GxImp
