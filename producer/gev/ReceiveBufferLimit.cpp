/*
 * Reads the system's largest socket receive buffer in bytes and reports it in KiB.
 */
#include "gev/ReceiveBufferLimit.h"

#include <algorithm>
#include <limits>

namespace {

constexpr uint64_t kBytesPerKiB = 1024;

}  // namespace

uint32_t ReadReceiveBufferLimit(const std::string& path) {
    uint64_t bytes = 0;
    const GxStatus status = GxImp::ReadReceiveBufferMax(&bytes, path);
    if (status == GX_E_INVALID_PARAMETER)
        return kDefaultReceiveBufferLimitKiB;
    if (status != GX_S_OK)
        return 0;
    // The value is rounded down and capped at the uint32_t maximum; for example, 1500 bytes gives
    // 1 KiB.
    return static_cast<uint32_t>(std::min<uint64_t>(bytes / kBytesPerKiB, std::numeric_limits<uint32_t>::max()));
}
