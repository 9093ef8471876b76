// Texts of the statuses the GigE Vision data stream reports.
#pragma once

#include "gx/GxStatus.h"

#include <gentl/GenTL.h>

#include <string>

namespace StreamText {

// The library's message text of a status.
std::string LibraryStatusText(GxStatus status);
// "Error 0x" status in lower-case hexadecimal ": " text.
std::string LibraryErrorText(GxStatus status);
// The stored last error's text for GC_ERR_LAST_ERROR_STORED, else the code's own text.
std::string GenTLStatusText(GC_ERROR status);

}  // namespace StreamText
