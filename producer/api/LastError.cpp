/*
 * Keeps one error record per thread. SetLastError and SetLastErrorText fill it through Store,
 * which counts each completed store and treats GC_ERR_LAST_ERROR_STORED as a request to return the
 * code already stored rather than store anything. CopyLastError later copies the record out under
 * the GenTL size protocol. When no text was stored, it falls back to GetErrorText's standard text.
 * Nothing is shared between threads, so no lock is taken.
 */
#include "api/LastError.h"

#include "api/GenTLTrace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct ThreadSpecificErrorData {
    std::string text;
    // Separates a stored empty text from no text. SetLastErrorText(code, "") yields an empty
    // message, while a null text makes CopyLastError report GetErrorText(code).
    bool hasText = false;
    int32_t code = GC_ERR_SUCCESS;
};

// Created on a thread's first store, reused afterwards, released when the thread ends.
thread_local std::shared_ptr<ThreadSpecificErrorData> t_lastError;
// Counts completed stores on this thread only. A pass-through of GC_ERR_LAST_ERROR_STORED, or a
// store whose allocation throws, leaves it unchanged.
thread_local uint64_t t_storeCount = 0;

// Standard GenTL codes that this copy of GenTL.h does not name.
constexpr int32_t kParsingChunkData = -1018;  // GC_ERR_PARSING_CHUNK_DATA
constexpr int32_t kOutOfMemory = -1021;       // GC_ERR_OUT_OF_MEMORY
constexpr int32_t kAmbiguous = -1023;         // GC_ERR_AMBIGUOUS

// True only for the pointer with every bit set, e.g. (void*)-1. CopyLastError refuses such
// pointers before writing anything.
bool IsAllOnes(const void* p) {
    return reinterpret_cast<uintptr_t>(p) == UINTPTR_MAX;
}

// What a store of GC_ERR_LAST_ERROR_STORED answers: the code some inner layer stored.
int32_t StoredCodeFor(int32_t code) {
    if (!t_lastError)
        return code;
    // A stored success is reported as GC_ERR_ERROR, so a caller asking for the stored code never
    // gets success back. With no record yet, GC_ERR_LAST_ERROR_STORED itself is returned.
    return t_lastError->code == GC_ERR_SUCCESS ? GC_ERR_ERROR : t_lastError->code;
}

int32_t Store(int32_t code, const char* text, bool hasText) noexcept {
    if (code == GC_ERR_LAST_ERROR_STORED)
        return StoredCodeFor(code);
    try {
        // Fill a fresh record first so that a failed allocation leaves the old one intact.
        std::string newText = text ? std::string(text) : std::string();
        if (!t_lastError)
            t_lastError = std::make_shared<ThreadSpecificErrorData>();
        // Swapping cannot throw, so once the text is built the three fields are updated together.
        // If building the text or the record throws, the catch leaves the previous record as it
        // was.
        t_lastError->text.swap(newText);
        t_lastError->hasText = hasText;
        t_lastError->code = code;
        ++t_storeCount;
    } catch (...) {
    }
    // The code is returned whether or not the store succeeded.
    return code;
}

}  // namespace

int32_t SetLastError(int32_t code) noexcept {
    return Store(code, nullptr, false);
}

int32_t SetLastErrorText(int32_t code, const char* text) noexcept {
    return Store(code, text, text != nullptr);
}

uint64_t LastErrorStoreCount() noexcept {
    return t_storeCount;
}

const char* GetErrorText(int32_t code) noexcept {
    switch (code) {
    case GC_ERR_SUCCESS: return "No Error";
    case GC_ERR_ERROR: return "Unspecified runtime error";
    case GC_ERR_NOT_INITIALIZED: return "Module not initialized";
    case GC_ERR_NOT_IMPLEMENTED: return "Requested operation is not implemented";
    case GC_ERR_RESOURCE_IN_USE: return "Requested resource is already in use";
    case GC_ERR_ACCESS_DENIED: return "Requested operation is not allowed";
    case GC_ERR_INVALID_HANDLE: return "Given handle does not support the operation";
    case GC_ERR_INVALID_ID: return "ID could not be connected to a resource";
    case GC_ERR_NO_DATA: return "The function has no data to work on";
    case GC_ERR_INVALID_PARAMETER: return "One of the parameter given was not valid or out of range";
    case GC_ERR_IO: return "Communication error has occurred";
    case GC_ERR_TIMEOUT: return "An operation's timeout time expired before it could be completed";
    case GC_ERR_ABORT: return "An operation has been aborted before it could be completed";
    case GC_ERR_INVALID_BUFFER: return "No Buffer announced or one or more buffers with invalid buffer size";
    case GC_ERR_NOT_AVAILABLE:
        return "Resource or information is not available at a given time in a current state";
    case GC_ERR_INVALID_ADDRESS: return "A given address is out of range or invalid for internal reasons";
    case GC_ERR_BUFFER_TOO_SMALL: return "The buffer given is too small for the data";
    case GC_ERR_INVALID_INDEX: return "A given index is out of range";
    case kParsingChunkData: return "The chunk data of a buffer could not be parsed";
    case GC_ERR_INVALID_VALUE: return "A value to be written is not valid";
    case GC_ERR_RESOURCE_EXHAUSTED: return "A requested resource is exhausted";
    case kOutOfMemory: return "The system ran out of memory";
    case GC_ERR_BUSY: return "The module or device is busy and cannot carry out the operation now";
    case kAmbiguous: return "The operation cannot be carried out unambiguously in the current context";
    default: break;
    }
    // Codes not named above are sorted by range. For example, -10001 is implementation specific, 1
    // is invalid, and -1030 falls through to unknown.
    if (code < -9999)
        return "Implementation specific error occurred";
    if (code > 0)
        return "Invalid error code";
    return "Unknown error";
}

int32_t CopyLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize) {
    if (IsAllOnes(piErrorCode) || IsAllOnes(piSize)) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_RESULT, "%s", GetErrorText(GC_ERR_INVALID_PARAMETER));
        return GC_ERR_INVALID_PARAMETER;
    }

    // Works on a copy so the text pointer below stays valid for the rest of the call. With no
    // record, the defaults give GC_ERR_SUCCESS and "No Error".
    ThreadSpecificErrorData record;
    if (t_lastError)
        record = *t_lastError;

    if (piErrorCode)
        *piErrorCode = record.code;
    const char* text = record.hasText ? record.text.c_str() : GetErrorText(record.code);

    if (!piSize)
        return GC_ERR_SUCCESS;
    // Counts the terminator, so "No Error" needs 9. A given size of 0 is a size query and reports
    // 9; any other size reports the smaller of the two, so 4 reports 4.
    const size_t needed = std::strlen(text) + 1;
    const size_t given = *piSize;
    *piSize = given == 0 ? needed : std::min(given, needed);
    if (!sErrText)
        return GC_ERR_SUCCESS;

    if (given == 0) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_RESULT, "%s", GetErrorText(GC_ERR_BUFFER_TOO_SMALL));
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    const size_t copied = std::min(given, needed);
    std::memcpy(sErrText, text, copied);
    // The last copied byte becomes a terminator. With 4 bytes the caller gets 3 characters, and
    // the call still returns GC_ERR_BUFFER_TOO_SMALL.
    sErrText[copied - 1] = '\0';
    if (given < needed) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_RESULT, "%s", GetErrorText(GC_ERR_BUFFER_TOO_SMALL));
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    return GC_ERR_SUCCESS;
}
