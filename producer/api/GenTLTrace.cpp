/*
 * Formats trace lines and writes them to standard error, and holds the trace settings that
 * GenTLTraceEnabled reads. The flags and level start at the values InitTraceSettings falls back
 * to, so lines traced before it runs follow the same defaults. Each GenTLTrace call formats the
 * caller's message into one buffer, adds the prefix of module word, level word and category, and
 * hands the whole line to a single write loop.
 */
#include "api/GenTLTrace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int32_t g_traceFlags = -1027;  // every category but results (0x2) and call tracing (0x400)
int32_t g_traceLevel = 3;

namespace {

constexpr size_t kMessageCapacity = 512;
// The 96 extra bytes hold the prefix and newline around a message of up to 511 characters.
constexpr size_t kLineCapacity = kMessageCapacity + 96;

// Any thread may trace while the first TLOpen swaps the word, hence atomic.
std::atomic<const char*> g_traceModuleName{"Base"};

// A level outside the enum gives an empty word, so the line keeps its brackets with nothing
// between them.
const char* LevelWord(uint32_t level) {
    switch (level) {
    case TRACE_LEVEL_ERROR: return "ERROR";
    case TRACE_LEVEL_WARNING: return "WARNING";
    case TRACE_LEVEL_INFO: return "INFO";
    case TRACE_LEVEL_VERBOSE: return "VERBOSE";
    case TRACE_LEVEL_DEBUG: return "DEBUG";
    default: return "";
    }
}

// Partial writes advance the pointer until everything is out; EINTR retries, and any other error
// drops the rest of the line without reporting it.
void WriteAll(const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
}

}  // namespace

void GenTLTrace(uint32_t level, int32_t category, const char* format, ...) {
    char message[kMessageCapacity];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    message[sizeof message - 1] = '\0';

    // One write per line keeps lines of concurrent threads from interleaving.
    char line[kLineCapacity];
    // snprintf returns the length the full line would have had, which exceeds the buffer when a
    // long module word meets a long message; the min below writes only the bytes actually held.
    const int length = std::snprintf(line, sizeof line, "[GenTL][%s][%s][0x%02X] %s\n",
                                     g_traceModuleName.load(std::memory_order_relaxed),
                                     LevelWord(level), static_cast<unsigned>(category), message);
    // A negative return is an encoding error, and nothing is written.
    if (length > 0)
        WriteAll(line, std::min(static_cast<size_t>(length), sizeof line - 1));
}

void SetTraceModuleName(const char* name) {
    if (name)
        g_traceModuleName.store(name, std::memory_order_relaxed);
}

const char* GetTraceModuleName() {
    return g_traceModuleName.load(std::memory_order_relaxed);
}

// "%i" takes decimal, 0x hex and leading-zero octal, so GENTL_TRACE_FLAGS=0x402 gives 1026; an
// unset or unparseable variable gives the default.
int32_t ReadEnvInt(const char* name, int32_t defaultValue) {
    const char* value = std::getenv(name);
    int parsed = 0;
    if (value && std::sscanf(value, "%i", &parsed) == 1)
        return parsed;
    return defaultValue;
}

void InitTraceSettings() {
    g_traceFlags = ReadEnvInt("GENTL_TRACE_FLAGS", -1027);
    g_traceLevel = ReadEnvInt("GENTL_TRACE_LEVEL", 3);
}
