/*
 * Formats register-layer failure lines and hands them to the support-library trace at level 2,
 * category 0x4; both functions return before any formatting when the trace level is below 2.
 */
#include "register_layer/RegisterTrace.h"

#include "support/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <string>

namespace register_layer {

void traceRegisterFailure(const char* file, unsigned line, const char* function, const char* format, ...) {
    if (SupportLib::TraceLevel() < kRegisterTraceLevel)
        return;
    va_list arguments;
    va_start(arguments, format);
    // Measuring with a null buffer consumes a va_list, so it gets a copy and the original stays
    // usable for the real formatting.
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    try {
        std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
        if (length > 0)
            std::vsnprintf(message.data(), message.size() + 1, format, arguments);
        SupportLib::Trace(kRegisterTraceLevel, kRegisterTraceCategory, file, line, function, message);
    } catch (...) {
        // Out of memory for the line: the failure is still reported by the result.
    }
    va_end(arguments);
}

void traceCallFailure(const char* function, const char* verb, uint64_t address) {
    if (SupportLib::TraceLevel() < kRegisterTraceLevel)
        return;
    const auto wide = static_cast<unsigned long long>(address);
    try {
        // Rethrows the exception being handled so its type can be tested; with no exception being
        // handled this calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        traceRegisterFailure(__FILE__, __LINE__, function, "Failed to %s register %08llx: %s", verb, wide, e.what());
    } catch (...) {
        traceRegisterFailure(__FILE__, __LINE__, function, "Failed to %s register %08llx", verb, wide);
    }
}

}  // namespace register_layer
