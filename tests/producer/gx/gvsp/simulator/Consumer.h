// The consumer: enough buffers for the camera's frames, each taken as soon as the library
// finishes it and recorded; queued again at once, or, as the scenario's consumer has it,
// after it kept the buffer a while, or once a span in which it queues none has passed.
#pragma once

#include "EventQueue.h"
#include "RunRecord.h"
#include "Scenario.h"

#include "gx/gvsp/GvspStream.h"

#include <cstdint>
#include <vector>

namespace gvspsim {

class Consumer {
public:
    Consumer(const Scenario& scenario, GvspStream* stream, EventQueue& events, RunRecord& record);

    static uint32_t BufferCount(const Scenario& scenario);
    void TakeFinished(Micros now);
    // The consumer is done with a buffer it kept: argument of EventKind::ConsumerRequeue.
    void OnRequeue(uint64_t buffer, Micros now);

private:
    struct Buffer {
        std::vector<uint8_t> leader, payload, trailer;
        uint32_t handle = 0;
    };

    // When the consumer queues again a buffer of this block that it took at `now`.
    Micros RequeueAt(uint64_t blockId, Micros now) const;
    void Queue(Buffer& buffer);

    const Scenario& scenario_;
    GvspStream* stream_;
    EventQueue& events_;
    RunRecord& record_;
    std::vector<Buffer> buffers_;
    uint32_t queued_ = 0;  // buffers the library holds
};

}  // namespace gvspsim
