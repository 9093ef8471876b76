// The text of a GenTL status the data stream hands on in its own error texts.
#pragma once

#include <gentl/GenTL.h>

#include <string>

// The stored last error's text for GC_ERR_LAST_ERROR_STORED, else the code's own text.
std::string GenTLStatusText(GC_ERROR status);
