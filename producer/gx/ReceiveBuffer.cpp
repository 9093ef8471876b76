/*
 * Reads the system's receive-buffer ceiling from its proc file, sets and reads a socket's
 * SO_RCVBUF, and reads the socket's memory accounting through SO_MEMINFO. Each call goes to the
 * system or the file afresh; nothing is kept between calls.
 */
#include "gx/ReceiveBuffer.h"

#include "gx/GxTrace.h"
#include "gx/TextFile.h"

#include <climits>
#include <linux/sock_diag.h>

namespace GxImp {
namespace {

// The system doubles the request in an int.
constexpr uint64_t kLargestRequest = INT_MAX / 2;

}  // namespace

GxStatus ReadReceiveBufferMax(uint64_t* bytes, const std::string& path) {
    if (!bytes)
        return GX_E_INVALID_PARAMETER;
    *bytes = 0;
    std::string line;
    // A missing or unreadable file ends here, with *bytes already set to 0.
    if (!ReadFirstLine(path, &line))
        return GX_E_INVALID_PARAMETER;
    int64_t value = 0;
    if (ParseLeadingInteger(line, 0, INT64_MAX, &value) != NumberParse::Ok) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Unusable receive buffer limit in %s: %s", path.c_str(),
                 line.c_str());
        return GX_E_INTERNAL;
    }
    *bytes = static_cast<uint64_t>(value);
    return GX_S_OK;
}

GxStatus SetReceiveBufferSize(Socket& socket, uint64_t requestedBytes) {
    // The clamp keeps the doubled value inside an int: a request of 4 GiB is sent as INT_MAX / 2,
    // that is 1073741823 bytes.
    const int request = static_cast<int>(requestedBytes < kLargestRequest ? requestedBytes : kLargestRequest);
    return socket.SetOption(SOL_SOCKET, SO_RCVBUF, &request, sizeof request);
}

GxStatus GetReceiveBufferSize(const Socket& socket, uint64_t* reportedBytes) {
    if (!reportedBytes)
        return GX_E_INVALID_PARAMETER;
    int reported = 0;
    socklen_t size = sizeof reported;
    const GxStatus status = socket.GetOption(SOL_SOCKET, SO_RCVBUF, &reported, &size);
    if (status != GX_S_OK)
        return status;
    *reportedBytes = reported < 0 ? 0 : static_cast<uint64_t>(reported);
    return GX_S_OK;
}

GxStatus GetReceiveBufferFill(const Socket& socket, uint64_t* chargedBytes, uint64_t* capacityBytes,
                              uint64_t* drops) {
    if (!chargedBytes || !capacityBytes)
        return GX_E_INVALID_PARAMETER;
    uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof memory;
    const GxStatus status = socket.GetOption(SOL_SOCKET, SO_MEMINFO, memory, &size);
    if (status != GX_S_OK)
        return status;
    // The answer must reach the drops entry, the highest index read here. With a shorter answer,
    // the entries read would be the zeros from the initialiser.
    if (size < (SK_MEMINFO_DROPS + 1) * sizeof memory[0])
        return GX_E_INTERNAL;
    *chargedBytes = memory[SK_MEMINFO_RMEM_ALLOC];
    *capacityBytes = memory[SK_MEMINFO_RCVBUF];
    if (drops)
        *drops = memory[SK_MEMINFO_DROPS];
    return GX_S_OK;
}

}  // namespace GxImp
