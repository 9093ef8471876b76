/*
 * Turns a GenTL status into text, using the stored last-error message when there is one.
 */
#include "gev/GenTLStatusText.h"

#include "api/LastError.h"

#include <vector>

std::string GenTLStatusText(GC_ERROR status) {
    if (status != GC_ERR_LAST_ERROR_STORED)
        return GetErrorText(status);
    GC_ERROR code = GC_ERR_SUCCESS;
    size_t size = 0;
    // The first call only asks for the size; a failed query or a size of 0 falls back to the
    // code's own text.
    if (CopyLastError(&code, nullptr, &size) != GC_ERR_SUCCESS || size == 0)
        return GetErrorText(status);
    std::vector<char> text(size, '\0');
    if (CopyLastError(&code, text.data(), &size) != GC_ERR_SUCCESS)
        return GetErrorText(status);
    return std::string(text.data());
}
