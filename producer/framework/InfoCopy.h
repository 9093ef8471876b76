// How every information object hands one value to a GenTL caller.
//
// All helpers write the data type first, so a caller that fails with
// GC_ERR_BUFFER_TOO_SMALL still learns what it asked for. A null buffer is a size query.
// A short buffer leaves *piSize as the caller set it and nothing is written. A delivered
// value is traced at VERBOSE in TRACE_CAT_RESULT under `name`, the GenTL name of the
// command. piType and piSize must not be null; the exported functions check them.
#pragma once

#include "framework/IEnumerationInfo.h"

#include <gentl/GenTL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Texts travel with their terminating NUL, so the size is strlen + 1.
GC_ERROR CopyInfoString(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const char* text, const char* name);

GC_ERROR CopyInfoInt32(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, int32_t value, const char* name);
GC_ERROR CopyInfoUInt32(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, uint32_t value, const char* name);
GC_ERROR CopyInfoUInt64(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, uint64_t value, const char* name);
GC_ERROR CopyInfoSizeT(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, size_t value, const char* name);
// Hands out the pointer value itself (8 bytes), not what it points to.
GC_ERROR CopyInfoPtr(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const void* value, const char* name);
// One byte, 1 for true and 0 for false.
GC_ERROR CopyInfoBool8(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, bool value, const char* name);
// INFO_DATATYPE_BUFFER: raw bytes of a fixed length. Binary data has no sensible trace
// text, so nothing is traced.
GC_ERROR CopyInfoBuffer(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize, const void* data, size_t length);

// The answer to a command an object does not know: type unknown, size 0.
GC_ERROR InfoNotImplemented(INFO_DATATYPE* piType, size_t* piSize);

// The text of a string command, for filling text registers. Empty when there is no
// object, or the command fails or is not a text. Texts of any length are read whole.
std::string InfoToString(const std::shared_ptr<IEnumerationInfo>& info, uint32_t iInfoCmd);

// The same for a private string command.
std::string PrivateInfoToString(const std::shared_ptr<IEnumerationInfo>& info, uint32_t iInfoCmd);

// The value of a private INT32 command; 0 when there is no object or no fitting answer.
int32_t PrivateInfoToInt32(const std::shared_ptr<IEnumerationInfo>& info, uint32_t iInfoCmd);

// The numeric TL type of an information object (MODULE_PRIVATE_INFO_TL_TYPE_VALUE), as the
// module registers hold it; 0 when the object cannot give it.
inline uint32_t TLTypeValue(const std::shared_ptr<IEnumerationInfo>& info) {
    return static_cast<uint32_t>(PrivateInfoToInt32(info, MODULE_PRIVATE_INFO_TL_TYPE_VALUE));
}
