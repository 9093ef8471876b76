/*
 * Turns library statuses and the modules' error formats into texts, and gives the modules one path
 * to report a failed library operation: the "Error 0x" text is traced at error level and stored as
 * the thread's last error. Every text is built in a fixed stack buffer, so longer results are cut
 * off.
 */
#include "gev/StatusText.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "gx/StatusMessages.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr size_t kStatusTextCapacity = 1024;
constexpr size_t kFormatTextCapacity = 256;

}  // namespace

std::string GxStatusText(GxStatus status) {
    char text[kStatusTextCapacity] = {};
    GxDecodeStatus(status, text, sizeof(text), nullptr);
    // This forces a terminator into the last byte even if decoding filled the whole buffer.
    text[sizeof(text) - 1] = '\0';
    return text;
}

std::string FormatStatusText(const char* format, const std::string& text, GxStatus status) {
    if (!format)
        return "null pointer in formatString";
    char result[kStatusTextCapacity] = {};
    // The formats are the modules' own constants, each with one text and one 32-bit value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int written = std::snprintf(result, sizeof(result), format, text.c_str(), status);
#pragma GCC diagnostic pop
    // snprintf returns a negative value on an encoding error, and zero when the format produced
    // nothing.
    if (written <= 0)
        return std::string("error formating string ") + format;
    return result;
}

std::string FormatText(const char* format, ...) {
    char result[kFormatTextCapacity] = {};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(result, sizeof(result), format, arguments);
    va_end(arguments);
    return result;
}

std::string LibraryErrorText(GxStatus status) {
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "Error 0x%x: ", status);
    return prefix + GxStatusText(status);
}

int32_t ReportLibraryError(GxStatus status) {
    const std::string text = LibraryErrorText(status);
    GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "%s", text.c_str());
    SetLastErrorText(GC_ERR_ERROR, text.c_str());
    return GC_ERR_LAST_ERROR_STORED;
}
