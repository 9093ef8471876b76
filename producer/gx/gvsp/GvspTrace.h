// The reassembly library's trace: "gvsplib (<function>): <message>" lines through the Gx
// line writer, switched by GVSP_TRACE_FLAGS and GVSP_TRACE_LEVEL (read once, at the first
// GvspStreamCreate; unset or unparsable means 0, so the library is silent by default).
// Use GVSP_TRACE so that a disabled line evaluates none of its arguments.
#pragma once

#include "gx/GxTrace.h"

#include <atomic>
#include <cstdint>

namespace GvspImp {

// Flag bits of GVSP_TRACE_FLAGS.
constexpr uint32_t kTraceErrors = 0x1;   // errors and delivery
constexpr uint32_t kTraceApi = 0x2;      // entry and exit of API functions
constexpr uint32_t kTracePackets = 0x4;  // the packet path
constexpr uint32_t kTraceResend = 0x8;   // resend requests

constexpr const char* kTracePrefix = "gvsplib (%s): ";

struct TraceSwitches {
    std::atomic<uint32_t> flags{0};
    std::atomic<int32_t> level{0};
};

extern TraceSwitches g_traceSwitches;

// Reads the environment the first time it is called.
void ReadTraceSwitchesOnce();

inline bool TraceEnabled(uint32_t flag, int32_t level) {
    return (g_traceSwitches.flags.load(std::memory_order_relaxed) & flag) != 0 &&
           g_traceSwitches.level.load(std::memory_order_relaxed) >= level;
}

}  // namespace GvspImp

#define GVSP_TRACE(flag, level, function, ...)                                   \
    do {                                                                        \
        if (GvspImp::TraceEnabled((flag), (level)))                             \
            GxTrace(GvspImp::kTracePrefix, (function), __VA_ARGS__);            \
    } while (0)
