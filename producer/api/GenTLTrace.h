// Diagnostic lines of the producer's GenTL layer, written to standard error.
//
// A line of level L in category C is written only when the category bit is set in
// g_traceFlags and g_traceLevel, taken unsigned, is at least L. Use GENTL_TRACE so that
// a disabled line evaluates none of its arguments.
#pragma once

#include <cstdint>

enum GenTLTraceLevel : uint32_t {
    TRACE_LEVEL_ERROR = 2,
    TRACE_LEVEL_WARNING = 3,
    TRACE_LEVEL_INFO = 4,
    TRACE_LEVEL_VERBOSE = 5,
    TRACE_LEVEL_DEBUG = 6,
};

enum GenTLTraceCategory : int32_t {
    TRACE_CAT_RESULT = 0x2,        // statuses and exception texts of exported functions, info values
    TRACE_CAT_LIBRARY_PATH = 0x4,  // locating the producer's own file
    TRACE_CAT_DEVICE = 0x10,       // device, register and camera configuration
    TRACE_CAT_STREAM = 0x20,       // data streams and image processing
    TRACE_CAT_QUEUE = 0x40,        // buffer queue movements and counts
    TRACE_CAT_GRAB = 0x80,         // the host layer's grab loop
    TRACE_CAT_EVENT = 0x200,       // event channels and event objects
    TRACE_CAT_CALL = 0x400,        // entry, parameter, exit and status lines of exported functions
};

// Written once while the library loads, read without a lock afterwards.
extern int32_t g_traceFlags;
extern int32_t g_traceLevel;

inline bool GenTLTraceEnabled(uint32_t level, int32_t category) {
    return (g_traceFlags & category) != 0 && static_cast<uint32_t>(g_traceLevel) > level - 1;
}

// Formats one line (message cut to 511 characters) and writes it with a single write.
// Does not test the settings: callers do, through GENTL_TRACE.
void GenTLTrace(uint32_t level, int32_t category, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Makes `name` the module word of all later lines; the text is not copied. Null is ignored.
void SetTraceModuleName(const char* name);
const char* GetTraceModuleName();

// The value of an environment variable read as "%i", or the default.
int32_t ReadEnvInt(const char* name, int32_t defaultValue);

// Reads GENTL_TRACE_FLAGS and GENTL_TRACE_LEVEL; runs once when the library loads.
void InitTraceSettings();

#define GENTL_TRACE(level, category, ...)                      \
    do {                                                       \
        if (GenTLTraceEnabled((level), (category)))            \
            GenTLTrace((level), (category), __VA_ARGS__);      \
    } while (0)
