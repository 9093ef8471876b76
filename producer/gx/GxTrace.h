// Timestamped diagnostic lines of the GigE Vision library, written to standard error.
//
// A line of category C and level L is written when C is set in GXAPI_TRACE_FLAGS and
// GXAPI_TRACE_LEVEL is at least L. Both are read once while the library loads. Use GX_TRACE
// so that a disabled line evaluates none of its arguments.
#pragma once

#include <cstdint>

enum GxTraceCategory : uint32_t {
    GX_TRACE_CAT_SYSTEM = 0x1,     // operating-system layer, threads, timers and status texts
    GX_TRACE_CAT_DISCOVERY = 0x2,  // device discovery
    GX_TRACE_CAT_CONTROL = 0x4,    // control channel and connection guard
    GX_TRACE_CAT_STREAM = 0x8,     // stream grabber
    GX_TRACE_CAT_MESSAGE = 0x10,   // message channel
};

enum GxTraceLevel : int32_t {
    GX_TRACE_ERROR = 2,
    GX_TRACE_WARNING = 3,
    GX_TRACE_INFO = 4,
};

namespace Gx {

constexpr uint32_t kDefaultTraceFlags = 0xffff;
constexpr int32_t kDefaultTraceLevel = 3;
// Prefix and message share this buffer; the line is cut at its end.
constexpr unsigned kTraceTextCapacity = 512;

struct TraceSettings {
    uint32_t flags;
    int32_t level;
};

// The settings read from the environment when the library was loaded.
const TraceSettings& GetTraceSettings();

// The value of an environment variable read as "%i" (decimal, 0x hexadecimal, 0 octal),
// or the default when it is unset or does not start with a number.
int32_t ReadTraceVariable(const char* name, int32_t defaultValue);

inline bool TraceEnabled(uint32_t category, int32_t level) {
    const TraceSettings& settings = GetTraceSettings();
    return (settings.flags & category) != 0 && settings.level >= level;
}

}  // namespace Gx

// Writes one line unconditionally: "DD.MM.YYYY hh:mm:ss.uuuuuu text". `prefixFormat`, when
// given, is formatted with `prefixArgument` and the message follows it in the same buffer.
void GxTrace(const char* prefixFormat, const char* prefixArgument, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#define GX_TRACE(category, level, ...)                          \
    do {                                                        \
        if (Gx::TraceEnabled((category), (level)))              \
            GxTrace(nullptr, nullptr, __VA_ARGS__);             \
    } while (0)
