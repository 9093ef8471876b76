/*
 * Turns statuses into the data stream's texts: a library status into its decoded message,
 * optionally behind a hexadecimal "Error 0x" prefix, and GC_ERR_LAST_ERROR_STORED into the
 * thread's stored last-error text.
 */
#include "gev/LibraryErrorText.h"

#include "api/LastError.h"
#include "gx/StatusMessages.h"

#include <cstdio>
#include <vector>

namespace {

constexpr size_t kStatusTextBytes = 1024;

}  // namespace

namespace StreamText {

std::string LibraryStatusText(GxStatus status) {
    char text[kStatusTextBytes] = {};
    GxDecodeStatus(status, text, sizeof text, nullptr);
    return text;
}

std::string LibraryErrorText(GxStatus status) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Error 0x%x: ", status);
    return prefix + LibraryStatusText(status);
}

std::string GenTLStatusText(GC_ERROR status) {
    if (status != GC_ERR_LAST_ERROR_STORED)
        return GetErrorText(status);
    GC_ERROR code = GC_ERR_SUCCESS;
    size_t size = 0;
    // The first call only asks for the size and the second copies; a failed query or a zero size
    // falls back to the code's standard text.
    if (CopyLastError(&code, nullptr, &size) != GC_ERR_SUCCESS || size == 0)
        return GetErrorText(status);
    std::vector<char> text(size, '\0');
    if (CopyLastError(&code, text.data(), &size) != GC_ERR_SUCCESS)
        return GetErrorText(status);
    return std::string(text.data());
}

}  // namespace StreamText
