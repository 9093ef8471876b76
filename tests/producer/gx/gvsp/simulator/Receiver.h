// The host's receiving side as the product's receive thread works it: a socket that holds
// a bounded number of datagrams, read in batches of up to 32 that the library gets at one
// moment, each with how long ago it reached the socket; the packet time-out hook and the
// delivery loop when the socket stays silent for the receive time-out (unless the stream
// says nothing can time out); stalls in which nothing is read; and a thread that may run
// late, reading what came up to some tens of milliseconds before in a row.
#pragma once

#include "Datagram.h"
#include "EventQueue.h"
#include "RunRecord.h"
#include "Scenario.h"

#include "gx/gvsp/GvspStream.h"

#include <array>
#include <deque>
#include <functional>

namespace gvspsim {

class Receiver {
public:
    // `afterCall` runs after every call into the library.
    Receiver(const Scenario& scenario, GvspStream* stream, LibraryClock& clock, EventQueue& events,
             RunRecord& record, std::function<void(Micros)> afterCall);

    void OnArrival(const Datagram& datagram, Micros now);
    void OnWake(Micros now);
    void OnTimeout(uint64_t wait, Micros now);
    void OnStall(bool starts, Micros now);

private:
    static constexpr uint32_t kBatch = 32;
    static constexpr int32_t kLongestReceiveTimeoutMs = 250;

    struct Queued {
        Datagram datagram;
        Micros arrival;
    };

    void Wait(Micros now);
    // When the thread reads a datagram that came at `arrival` into an empty socket.
    Micros ReadAt(Micros arrival) const;

    const Scenario& scenario_;
    GvspStream* stream_;
    LibraryClock& clock_;
    EventQueue& events_;
    RunRecord& record_;
    std::function<void(Micros)> afterCall_;
    Micros receiveTimeout_;

    std::deque<Queued> socket_;
    int stalls_ = 0;  // stalls may overlap
    bool wakeDue_ = false;
    uint64_t wait_ = 0;  // the current wait; a time-out of an older one is void
    std::array<std::array<uint8_t, kLargestDatagram>, kBatch> slots_{};
    std::array<GvspPacketRecord, kBatch> records_{};
};

}  // namespace gvspsim
