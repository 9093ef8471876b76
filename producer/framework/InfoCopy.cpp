/*
 * Implements the info copy helpers. Each writer goes through PrepareCopy, which sets the type and
 * then settles both the null-buffer size query and the short-buffer refusal before anything is
 * stored. Fixed-width values are copied by CopyFixed, while strings and raw buffers work out their
 * own needed size. Each writer traces a value only once it has actually been delivered. The
 * reading side, TextOf, runs the same size-query protocol against an IEnumerationInfo through a
 * member pointer, so InfoToString and PrivateInfoToString share one loop.
 */
#include "framework/InfoCopy.h"

#include "api/GenTLTrace.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Steps shared by every data type; returns true when the caller should store the value
// and trace it, otherwise `status` holds the answer.
bool PrepareCopy(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, INFO_DATATYPE type, size_t needed,
                 GC_ERROR& status) {
    *piType = type;
    // Size query: the needed size is reported and nothing is written, e.g. 6 for a five-character
    // text.
    if (pBuffer == nullptr) {
        *piSize = needed;
        status = GC_ERR_SUCCESS;
        return false;
    }
    // The refusal leaves *piSize untouched, so the caller still holds its own buffer size.
    if (*piSize < needed) {
        status = GC_ERR_BUFFER_TOO_SMALL;
        return false;
    }
    return true;
}

// Needs sizeof(T) bytes, e.g. 4 for int32_t and 8 for uint64_t; true only when the value was
// stored.
template <typename T>
bool CopyFixed(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, INFO_DATATYPE type, const T& value,
               GC_ERROR& status) {
    if (!PrepareCopy(piType, pBuffer, piSize, type, sizeof(T), status))
        return false;
    // memcpy because the caller's buffer need not be aligned for T.
    std::memcpy(pBuffer, &value, sizeof(T));
    *piSize = sizeof(T);
    status = GC_ERR_SUCCESS;
    return true;
}

// Trace sizes typed to match the %llu conversions.
constexpr unsigned long long kSize4 = 4;
constexpr unsigned long long kSize8 = 8;

using InfoQuery = GC_ERROR (IEnumerationInfo::*)(uint32_t, INFO_DATATYPE*, void*, size_t*);

// Returns empty on a null object, any failing call, a non-string type or a zero size.
std::string TextOf(const std::shared_ptr<IEnumerationInfo>& info, uint32_t iInfoCmd, InfoQuery query) {
    if (!info)
        return std::string();
    // Texts such as IDs have no length limit: ask for the size first. An object whose text
    // grows between the two calls gets a few more tries.
    constexpr int kAttempts = 3;
    std::vector<char> buffer;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        size_t size = 0;
        if (((*info).*query)(iInfoCmd, &type, nullptr, &size) != GC_ERR_SUCCESS || type != INFO_DATATYPE_STRING ||
            size == 0)
            return std::string();
        // assign zero-fills, so an object writing fewer bytes than it announced still leaves a NUL
        // after its text.
        buffer.assign(size, '\0');
        const GC_ERROR status = ((*info).*query)(iInfoCmd, &type, buffer.data(), &size);
        // The text grew between the size query and the read, so the loop asks for the size again;
        // after three such tries the result is empty.
        if (status == GC_ERR_BUFFER_TOO_SMALL)
            continue;
        if (status != GC_ERR_SUCCESS || type != INFO_DATATYPE_STRING || size == 0)
            return std::string();
        // A misbehaving object could fill the whole buffer without a NUL.
        return std::string(buffer.data(), strnlen(buffer.data(), std::min(size, buffer.size())));
    }
    return std::string();
}

}  // namespace

GC_ERROR CopyInfoString(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const char* text, const char* name) {
    // The NUL is counted: "cam" needs 4 bytes.
    const size_t needed = std::strlen(text) + 1;
    GC_ERROR status = GC_ERR_SUCCESS;
    if (!PrepareCopy(piType, pBuffer, piSize, INFO_DATATYPE_STRING, needed, status))
        return status;
    std::memcpy(pBuffer, text, needed);
    *piSize = needed;
    GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_RESULT, "Identifier '%s' (INFO_DATATYPE_STRING type, %llu size) : %s ",
                name, static_cast<unsigned long long>(needed), text);
    return GC_ERR_SUCCESS;
}

GC_ERROR CopyInfoInt32(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, int32_t value, const char* name) {
    GC_ERROR status = GC_ERR_SUCCESS;
    // Tracing depends on CopyFixed's result, so size queries and short buffers are never traced;
    // status carries either outcome.
    if (CopyFixed(piType, pBuffer, piSize, INFO_DATATYPE_INT32, value, status))
        GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_RESULT, "Identifier '%s' (INFO_DATATYPE_INT32 type, %llu size) : %d ",
                    name, kSize4, static_cast<int>(value));
    return status;
}

GC_ERROR CopyInfoUInt32(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, uint32_t value, const char* name) {
    GC_ERROR status = GC_ERR_SUCCESS;
    if (CopyFixed(piType, pBuffer, piSize, INFO_DATATYPE_UINT32, value, status))
        GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_RESULT,
                    "Identifier '%s' (INFO_DATATYPE_UINT32 type, %llu size) : %u ", name, kSize4,
                    static_cast<unsigned>(value));
    return status;
}

GC_ERROR CopyInfoUInt64(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, uint64_t value, const char* name) {
    GC_ERROR status = GC_ERR_SUCCESS;
    if (CopyFixed(piType, pBuffer, piSize, INFO_DATATYPE_UINT64, value, status))
        GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_RESULT,
                    "Identifier '%s' (INFO_DATATYPE_UINT64 type, %llu size) : %lu ", name, kSize8,
                    static_cast<unsigned long>(value));
    return status;
}

GC_ERROR CopyInfoSizeT(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, size_t value, const char* name) {
    // The wire width is 8 bytes whatever size_t is on the host.
    const uint64_t wide = value;
    GC_ERROR status = GC_ERR_SUCCESS;
    if (CopyFixed(piType, pBuffer, piSize, INFO_DATATYPE_SIZET, wide, status))
        GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_RESULT,
                    "Identifier '%s' (INFO_DATATYPE_SIZET type, %llu size) : %llu ", name, kSize8,
                    static_cast<unsigned long long>(wide));
    return status;
}

GC_ERROR CopyInfoPtr(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const void* value, const char* name) {
    // A host with other pointer widths fails to build, so sizeof(void*) is the 8 bytes handed out.
    static_assert(sizeof(void*) == 8, "INFO_DATATYPE_PTR is handed out as 8 bytes");
    GC_ERROR status = GC_ERR_SUCCESS;
    if (CopyFixed(piType, pBuffer, piSize, INFO_DATATYPE_PTR, value, status))
        GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_RESULT, "Identifier '%s' (INFO_DATATYPE_PTR type, %llu size) : %p ",
                    name, kSize8, value);
    return status;
}

GC_ERROR CopyInfoBool8(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, bool value, const char* name) {
    // Any true value is stored as exactly 1.
    const bool8_t byte = value ? 1 : 0;
    GC_ERROR status = GC_ERR_SUCCESS;
    if (CopyFixed(piType, pBuffer, piSize, INFO_DATATYPE_BOOL8, byte, status))
        GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_RESULT, "Identifier '%s' (INFO_DATATYPE_BOOL8 type, %llu size) : %d",
                    name, 1ull, static_cast<int>(byte));
    return status;
}

GC_ERROR CopyInfoBuffer(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const void* data, size_t length) {
    GC_ERROR status = GC_ERR_SUCCESS;
    if (!PrepareCopy(piType, pBuffer, piSize, INFO_DATATYPE_BUFFER, length, status))
        return status;
    // A zero length skips memcpy, so data may then be null; a non-null buffer with any *piSize
    // passes PrepareCopy and gets size 0.
    if (length > 0)
        std::memcpy(pBuffer, data, length);
    *piSize = length;
    return GC_ERR_SUCCESS;
}

// The buffer is never touched, even when one was passed.
GC_ERROR InfoNotImplemented(INFO_DATATYPE* piType, size_t* piSize) {
    *piType = INFO_DATATYPE_UNKNOWN;
    *piSize = 0;
    return GC_ERR_NOT_IMPLEMENTED;
}

std::string InfoToString(const std::shared_ptr<IEnumerationInfo>& info, uint32_t iInfoCmd) {
    return TextOf(info, iInfoCmd, &IEnumerationInfo::GetInfo);
}

std::string PrivateInfoToString(const std::shared_ptr<IEnumerationInfo>& info, uint32_t iInfoCmd) {
    return TextOf(info, iInfoCmd, &IEnumerationInfo::GetPrivateInfo);
}

// Any failure, non-INT32 type or zero size gives 0, which cannot be told apart from a genuine 0.
int32_t PrivateInfoToInt32(const std::shared_ptr<IEnumerationInfo>& info, uint32_t iInfoCmd) {
    if (!info)
        return 0;
    int32_t value = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    // Preset to 4 so the object sees a buffer large enough for an INT32 answer.
    size_t size = sizeof value;
    const GC_ERROR status = info->GetPrivateInfo(iInfoCmd, &type, &value, &size);
    if (status != GC_ERR_SUCCESS || type != INFO_DATATYPE_INT32 || size == 0)
        return 0;
    return value;
}
