// The texts with which the GigE Vision modules report library statuses and their own
// register errors.
#pragma once

#include "gx/GxStatus.h"

#include <cstdint>
#include <string>

// The message text of a library status; empty for a status without text.
std::string GxStatusText(GxStatus status);

// `format` filled with `text` and `status`; it must take exactly one text and one 32-bit
// value, in that order (the modules' error formats, never outside input). At most 1023
// characters. An empty or failed result gives "error formating string " and the format;
// a null format "null pointer in formatString".
std::string FormatStatusText(const char* format, const std::string& text, GxStatus status);

// printf-style text of at most 255 characters.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "Error 0x<status in lower-case hex>: <status text>": how a module reports a failed
// library operation, in its trace and as the thread's last error.
std::string LibraryErrorText(GxStatus status);

// The one way a module reports a failed library operation to its GenTL caller: the text
// above is traced as an error and stored as the thread's last error (GC_ERR_ERROR); the
// result, GC_ERR_LAST_ERROR_STORED, tells the C API that code and text are stored.
int32_t ReportLibraryError(GxStatus status);

namespace Gev {

inline bool IsErrorStatus(GxStatus status) { return (status & Gx::kSeverityMask) == Gx::kSeverityError; }

}  // namespace Gev
