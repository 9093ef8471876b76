// The consumer: enough buffers that it never runs short, each taken as soon as the
// library finishes it, recorded, and queued again.
#pragma once

#include "RunRecord.h"
#include "Scenario.h"

#include "gx/gvsp/GvspStream.h"

#include <cstdint>
#include <vector>

namespace gvspsim {

class Consumer {
public:
    Consumer(const Scenario& scenario, GvspStream* stream);

    static uint32_t BufferCount(const Scenario& scenario);
    void TakeFinished(Micros now, RunRecord& record);

private:
    struct Buffer {
        std::vector<uint8_t> leader, payload, trailer;
        uint32_t handle = 0;
    };

    GvspStream* stream_;
    std::vector<Buffer> buffers_;
};

}  // namespace gvspsim
