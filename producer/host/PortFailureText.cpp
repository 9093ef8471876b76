#include "host/PortFailureText.h"

#include "api/LastError.h"

#include <vector>

namespace ProducerHost {
namespace {

std::string PortFailureReason(int32_t status, uint64_t storesBefore) {
    if (LastErrorStoreCount() == storesBefore)
        return {};  // what is stored belongs to an earlier call
    GC_ERROR code = GC_ERR_SUCCESS;
    size_t size = 0;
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
    return "Error code=" + std::to_string(status) + (reason.empty() ? "" : ": " + reason);
}

}  // namespace ProducerHost
