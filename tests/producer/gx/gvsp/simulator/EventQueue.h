// The simulation's events in time order; events of one microsecond come out in the order
// they were scheduled, so that a run depends on nothing but its scenario.
#pragma once

#include "SimTime.h"

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace gvspsim {

enum class EventKind : uint8_t {
    FrameStart,     // the camera begins a block: argument = its index in the schedule
    Arrival,        // a datagram reaches the host's socket: argument = its index in flight
    CameraAnswer,   // a resend request reaches the camera: argument = the request's index
    ReceiverWake,   // the receive thread reads the socket
    ReceiverTimeout,  // the receive time-out: argument = the wait it ends
    StallStart,     // the receive thread stops reading: argument = the stall's index
    StallEnd,
    Forge,          // a forged event: argument = its index in the scenario
    ConsumerRequeue,  // the consumer queues a buffer it kept: argument = the buffer's index
};

struct Event {
    Micros time;
    uint64_t order;
    EventKind kind;
    uint64_t argument;

    bool operator>(const Event& other) const {
        return time != other.time ? time > other.time : order > other.order;
    }
};

class EventQueue {
public:
    void Schedule(Micros time, EventKind kind, uint64_t argument = 0) {
        events_.push(Event{time, next_++, kind, argument});
    }
    bool Empty() const { return events_.empty(); }
    Micros NextTime() const { return events_.top().time; }
    Event Take() {
        Event event = events_.top();
        events_.pop();
        return event;
    }

private:
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> events_;
    uint64_t next_ = 0;
};

}  // namespace gvspsim
