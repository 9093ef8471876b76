// Message texts of the library's statuses.
#pragma once

#include "gx/GxStatus.h"

#include <cstddef>
#include <string>

namespace GxImp {

// The text of a known status and GX_S_OK; GX_S_FALSE (traced) for a status without text.
// A null `text` gives GX_E_INVALID_PARAMETER.
GxStatus DecodeStatus(GxStatus code, std::string* text);

}  // namespace GxImp

// Copies the text of `code`, as valid UTF-8 with its terminating zero, into `buffer`.
// `length` (optional) receives the byte count including the terminator, also when the
// buffer is too small (GX_E_BUFFER_TOO_SMALL, nothing copied) or absent (size query).
GxStatus GxDecodeStatus(GxStatus code, char* buffer, size_t bufferSize, size_t* length);
