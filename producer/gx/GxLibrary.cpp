/*
 * Keeps the library's process-wide settings. GxInitLibrary overwrites the discovery receive-buffer
 * size from the environment only when the value parses, and GetDiscoveryReceiveBufferSize reads
 * that size from any thread. The version calls only return constants.
 */
#include "gx/GxLibrary.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Gx {
namespace {

// Interfaces start the library while other threads may be discovering.
std::atomic<int64_t> g_discoveryReceiveBufferSize{kDefaultDiscoveryReceiveBufferSize};

constexpr uint32_t kVersion[] = {4, 7, 3, 0, 0};
constexpr const char* kVersionString = "4.7.3.0";

}  // namespace

int64_t GetDiscoveryReceiveBufferSize() {
    return g_discoveryReceiveBufferSize.load(std::memory_order_relaxed);
}

bool ParseReceiveBufferSize(const char* text, int64_t* size) {
    if (!text || !size)
        return false;
    char* end = nullptr;
    // strtol sets errno only on a range error, so errno is cleared first to tell a real ERANGE
    // from a stale one.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // For example "8192" gives 8192, while "0", "-5", "abc" or a value above INT_MAX return false
    // and leave *size untouched.
    if (end == text || errno == ERANGE || value <= 0 || value > INT_MAX)
        return false;
    *size = value;
    return true;
}

}  // namespace Gx

GxStatus GxInitLibrary() {
    int64_t size = 0;
    if (Gx::ParseReceiveBufferSize(std::getenv("VELDO_BROADCAST_RECV_BUF_SIZE"), &size))
        Gx::g_discoveryReceiveBufferSize.store(size, std::memory_order_relaxed);
    return GX_S_OK;
}

GxStatus GxTerminateLibrary() {
    return GX_S_OK;
}

GxStatus GxGetVersion(uint32_t* major, uint32_t* minor, uint32_t* subminor, uint32_t* build, uint32_t* fifth) {
    uint32_t* const outputs[] = {major, minor, subminor, build, fifth};
    for (size_t i = 0; i < sizeof outputs / sizeof outputs[0]; ++i)
        if (outputs[i])
            *outputs[i] = Gx::kVersion[i];
    return GX_S_OK;
}

const char* GxGetVersionString() {
    return Gx::kVersionString;
}
