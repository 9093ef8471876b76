// How the event stream tells a consumer about a failed library call: the status's text,
// traced and stored as the thread's last error.
#pragma once

#include "gx/GxStatus.h"

#include <gentl/GenTL.h>

#include <string>

namespace GevEvents {

// The message text of a library status ("" when it has none).
std::string StatusText(GxStatus status);

// "Error 0x<status>: <text>": traced as an error and stored with GC_ERR_ERROR as the
// thread's last error; answers GC_ERR_LAST_ERROR_STORED.
GC_ERROR StoreStatusError(GxStatus status);

}  // namespace GevEvents
