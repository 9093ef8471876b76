// What a test does as the consumer of a data stream module: reading its 64-bit registers
// and its buffers' info, and waiting for the next delivered buffer.
#pragma once

#include "gev/StreamGEV.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace gev_stream_test {

inline uint64_t ReadU64(CStreamGEV& stream, uint64_t address) {
    uint64_t value = 0;
    size_t size = sizeof value;
    EXPECT_EQ(stream.ReadPort(address, &value, &size), GC_ERR_SUCCESS);
    return value;
}

template <class T>
T BufferInfo(CStreamGEV& stream, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) {
    T value{};
    size_t size = sizeof value;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    EXPECT_EQ(stream.GetBufferInfo(buffer, command, &type, &value, &size), GC_ERR_SUCCESS) << command;
    return value;
}

// The next delivered buffer, or null when none came within `within`. A test that plays the
// camera passes the descriptor it answers on as `served`, and `serve` is called whenever
// that descriptor is readable while waiting.
inline BUFFER_HANDLE WaitForBuffer(CStreamGEV& stream, std::chrono::steady_clock::duration within, int served = -1,
                                   const std::function<void()>& serve = {}) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        uint64_t eventData[2] = {};
        size_t size = sizeof eventData;
        const GC_ERROR status = stream.GetNewBufferEventData(eventData, &size);
        if (status == GC_ERR_SUCCESS)
            return reinterpret_cast<BUFFER_HANDLE>(static_cast<uintptr_t>(eventData[0]));
        EXPECT_EQ(status, GC_ERR_NO_DATA);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        // poll passes over a negative descriptor, so without one only the grab signal counts.
        pollfd waits[2] = {{stream.GetGrabSignal()->ReadEnd(), POLLIN, 0}, {served, POLLIN, 0}};
        if (poll(waits, 2, static_cast<int>(left.count())) > 0 && (waits[1].revents & POLLIN))
            serve();
    }
}

}  // namespace gev_stream_test
