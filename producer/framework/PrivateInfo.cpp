/*
 * Reads one private command from an information object into a plain string or int32, turning every
 * failure into an empty or zero result instead of a status.
 */
#include "framework/PrivateInfo.h"

#include <cstring>
#include <vector>

std::string PrivateInfoToString(const std::shared_ptr<IEnumerationInfo>& info, uint32_t iInfoCmd) {
    if (!info)
        return std::string();
    constexpr size_t kCapacity = 1024;
    std::vector<char> buffer(kCapacity, '\0');
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = kCapacity;
    const GC_ERROR status = info->GetPrivateInfo(iInfoCmd, &type, buffer.data(), &size);
    if (status != GC_ERR_SUCCESS || type != INFO_DATATYPE_STRING || size == 0)
        return std::string();
    // strnlen bounds the text to the 1024-byte buffer, so an answer without a closing NUL cannot
    // run past it.
    return std::string(buffer.data(), strnlen(buffer.data(), kCapacity));
}

int32_t PrivateInfoToInt32(const std::shared_ptr<IEnumerationInfo>& info, uint32_t iInfoCmd) {
    if (!info)
        return 0;
    int32_t value = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof value;
    const GC_ERROR status = info->GetPrivateInfo(iInfoCmd, &type, &value, &size);
    if (status != GC_ERR_SUCCESS || type != INFO_DATATYPE_INT32 || size == 0)
        return 0;
    return value;
}
