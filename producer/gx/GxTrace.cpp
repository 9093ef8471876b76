#include "gx/GxTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/time.h>

namespace Gx {

int32_t ReadTraceVariable(const char* name, int32_t defaultValue) {
    const char* value = std::getenv(name);
    int parsed = 0;
    if (value && std::sscanf(value, "%i", &parsed) == 1)
        return parsed;
    return defaultValue;
}

const TraceSettings& GetTraceSettings() {
    static const TraceSettings settings{
        static_cast<uint32_t>(ReadTraceVariable("GXAPI_TRACE_FLAGS", static_cast<int32_t>(kDefaultTraceFlags))),
        ReadTraceVariable("GXAPI_TRACE_LEVEL", kDefaultTraceLevel)};
    return settings;
}

namespace {

// Reads the settings while the library loads, before any of its code runs on other threads.
[[maybe_unused]] const TraceSettings& g_settingsAtLoad = GetTraceSettings();

}  // namespace

}  // namespace Gx

void GxTrace(const char* prefixFormat, const char* prefixArgument, const char* format, ...) {
    char text[Gx::kTraceTextCapacity];
    text[0] = '\0';
    size_t used = 0;
    if (prefixFormat) {
        // The prefix format is one of the library's own literals with a single %s.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const int length = std::snprintf(text, sizeof text, prefixFormat, prefixArgument ? prefixArgument : "");
#pragma GCC diagnostic pop
        if (length > 0)
            used = static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1;
    }
    if (used < sizeof text - 1) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text + used, sizeof text - used, format, arguments);
        va_end(arguments);
    }

    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // One fprintf per line keeps lines of concurrent threads whole.
    std::fprintf(stderr, "%02d.%02d.%04d %02d:%02d:%02d.%06d %s\n", local.tm_mday, local.tm_mon + 1,
                 local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec),
                 text);
}
