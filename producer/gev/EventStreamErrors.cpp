/*
 * Turns a Gx library status into text, and into a stored GenTL last error for the event stream.
 */
#include "gev/EventStreamErrors.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "gx/StatusMessages.h"

#include <array>
#include <cstdio>

namespace GevEvents {
namespace {

constexpr size_t kStatusTextCapacity = 1024;

}  // namespace

std::string StatusText(GxStatus status) {
    std::array<char, kStatusTextCapacity> text{};
    GxDecodeStatus(status, text.data(), text.size(), nullptr);
    // Forces a terminating zero even if the decoder filled all 1024 bytes, which cuts longer texts
    // to 1023 characters.
    text.back() = '\0';
    return text.data();
}

GC_ERROR StoreStatusError(GxStatus status) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Error 0x%x: ", status);
    const std::string message = prefix + StatusText(status);
    GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "%s", message.c_str());
    SetLastErrorText(GC_ERR_ERROR, message.c_str());
    return GC_ERR_LAST_ERROR_STORED;
}

}  // namespace GevEvents
