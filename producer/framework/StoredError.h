// Failures whose status alone would not tell the consumer what went wrong: the code and a
// text go to the calling thread's last error, and the export frame passes the
// GC_ERR_LAST_ERROR_STORED answer on unchanged, so GCGetLastError reports both.
#pragma once

#include "api/LastError.h"

#include <gentl/GenTL.h>

inline GC_ERROR StoreError(GC_ERROR code, const char* text) {
    SetLastErrorText(code, text);
    return GC_ERR_LAST_ERROR_STORED;
}
