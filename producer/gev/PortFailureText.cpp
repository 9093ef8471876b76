/*
 * Builds the texts of failed camera port calls: the GenTL code in decimal, then the thread's
 * last-error text as the reason, but only when the call itself stored it with the same code and it
 * says more than the code's standard text. The register variants put the register address in
 * hexadecimal in front.
 */
#include "gev/PortFailureText.h"

#include "api/LastError.h"

#include <cstdio>
#include <vector>

namespace Gev {
namespace {

std::string PortFailureReason(int32_t status, uint64_t storesBefore) {
    if (LastErrorStoreCount() == storesBefore)
        return {};  // what is stored belongs to an earlier call
    GC_ERROR code = GC_ERR_SUCCESS;
    size_t size = 0;
    // A stored code other than the call's status belongs to some other failure; this first call
    // only measures the text.
    if (CopyLastError(&code, nullptr, &size) != GC_ERR_SUCCESS || code != status || size == 0)
        return {};
    std::vector<char> text(size, '\0');
    if (CopyLastError(&code, text.data(), &size) != GC_ERR_SUCCESS)
        return {};
    const std::string reason(text.data());
    // A code stored without a text reads as the code's standard text, which says nothing
    // the code does not.
    return reason == GetErrorText(status) ? std::string() : reason;
}

}  // namespace

std::string PortFailureText(int32_t status, uint64_t storesBefore) {
    const std::string reason = PortFailureReason(status, storesBefore);
    // For example, status -1003 without a reason gives "Error code=-1003", and with one gives
    // "Error code=-1003: " followed by the reason.
    return "Error code=" + std::to_string(status) + (reason.empty() ? "" : ": " + reason);
}

std::string RegisterReadFailureText(uint64_t address, int32_t status, uint64_t storesBefore) {
    char head[64];
    std::snprintf(head, sizeof head, "Failed to read register 0x%llx from device. ",
                  static_cast<unsigned long long>(address));
    return head + PortFailureText(status, storesBefore);
}

std::string RegisterWriteFailureText(uint64_t address, int32_t status, uint64_t storesBefore) {
    char head[64];
    std::snprintf(head, sizeof head, "Failed to write register 0x%llx. ", static_cast<unsigned long long>(address));
    return head + PortFailureText(status, storesBefore);
}

}  // namespace Gev
