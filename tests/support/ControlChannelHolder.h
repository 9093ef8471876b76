// A control channel that a test holds: released when the holder goes or is reset, so a
// test that fails half-way leaves the camera free for the next one.
#pragma once

#include "gx/ControlChannel.h"

namespace test_support {

struct ControlChannelHolder {
    Gx::ControlChannel* channel = nullptr;
    ControlChannelHolder() = default;
    ControlChannelHolder(const ControlChannelHolder&) = delete;
    ControlChannelHolder& operator=(const ControlChannelHolder&) = delete;
    ~ControlChannelHolder() { Reset(); }
    void Reset() {
        if (channel)
            channel->Release();
        channel = nullptr;
    }
    Gx::ControlChannel* operator->() const { return channel; }
};

}  // namespace test_support
