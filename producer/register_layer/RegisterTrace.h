// Failure lines of the register layer: support-library trace, level 2, category 0x4. The
// message is formatted only when the trace level lets level 2 through.
#pragma once

#include <cstdint>

namespace register_layer {

constexpr uint32_t kRegisterTraceLevel = 2;
constexpr uint32_t kRegisterTraceCategory = 0x4;

void traceRegisterFailure(const char* file, unsigned line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The failure of a provider or updater call that threw the exception being handled:
// "Failed to <verb> register <address>: <what>" for a standard exception, without the
// text for anything else. Call it only inside a catch handler.
void traceCallFailure(const char* function, const char* verb, uint64_t address);

}  // namespace register_layer

#define REGISTER_LAYER_TRACE(function, ...) \
    ::register_layer::traceRegisterFailure(__FILE__, __LINE__, (function), __VA_ARGS__)
