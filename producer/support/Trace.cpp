#include "support/Trace.h"

#include "support/DebugStream.h"

#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <mutex>

namespace SupportLib {

uint32_t ReadEnvInt(const char* name, uint32_t defaultValue) {
    const char* text = std::getenv(name);
    long parsed = 0;
    if (text && std::sscanf(text, "%li", &parsed) == 1)
        return static_cast<uint32_t>(parsed);
    return defaultValue;
}

namespace {

// Read while the library loads, categories first, and never again; everything below in
// this file is initialised after them.
const uint32_t g_traceCategories = ReadEnvInt("TRACE_CATEGORIES", kDefaultTraceCategories);
const uint32_t g_traceLevel = ReadEnvInt("TRACE_LEVEL", kDefaultTraceLevel);

// Traces come from any thread that calls into the producer; the stream's buffer is shared.
std::mutex g_streamMutex;

}  // namespace

Internal::TPrintfDbgStream<char> DebugStream;

uint32_t TraceLevel() { return g_traceLevel; }
uint32_t TraceCategories() { return g_traceCategories; }

void Trace(uint32_t level, uint32_t category, const char* /*file*/, unsigned /*line*/, const char* /*function*/,
           const std::string& message) {
    if (level > g_traceLevel)
        return;
    if (level > 3 && (category & g_traceCategories) == 0)
        return;
    const std::lock_guard<std::mutex> lock(g_streamMutex);
    DebugStream << "[l" << std::dec << level << "][c" << std::hex << std::setw(5) << std::setfill('0') << category
                << std::dec << "] " << message << '\n'
                << std::flush;
}

}  // namespace SupportLib
