// The support library's trace: "[l<level>][c<category>] text" lines on standard error.
//
// TRACE_LEVEL (highest level written, default 4) and TRACE_CATEGORIES (category mask,
// default 0xFFFFFB87) are read once, when the library is loaded. Levels 0 to 3 pass
// whatever their category; higher levels need a category bit in the mask. Callers test
// `TraceLevel()` before they format a message, so a suppressed line costs one comparison.
#pragma once

#include <cstdint>
#include <string>

namespace SupportLib {

constexpr uint32_t kDefaultTraceLevel = 4;
constexpr uint32_t kDefaultTraceCategories = 0xFFFFFB87;  // all but 0x8, 0x10, 0x20, 0x40, 0x400

// The named environment variable read as "%i" (decimal, 0x hexadecimal, 0 octal, signed),
// or `defaultValue` when it is unset or does not start with a number.
uint32_t ReadEnvInt(const char* name, uint32_t defaultValue);

uint32_t TraceLevel();
uint32_t TraceCategories();

// `file`, `line` and `function` name the calling place; they are not written.
void Trace(uint32_t level, uint32_t category, const char* file, unsigned line, const char* function,
           const std::string& message);

}  // namespace SupportLib
