/*
 * Answers GenTL info queries about a stream from the ID, transport-layer type and type value fixed
 * at construction. Other commands report not implemented, and Clone builds a separate object
 * holding the same three values.
 */
#include "gev/StaticStreamInfo.h"

#include "framework/InfoCopy.h"

CDefaultStaticStreamInfo::CDefaultStaticStreamInfo(std::string streamId, std::string streamTlType, int32_t value)
    : id(std::move(streamId)), tlType(std::move(streamTlType)), tlTypeValue(value) {}

GC_ERROR CDefaultStaticStreamInfo::GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
    case STREAM_INFO_ID:
        return CopyInfoString(piType, pBuffer, piSize, id.c_str(), "STREAM_INFO_ID");
    case STREAM_INFO_TLTYPE:
        return CopyInfoString(piType, pBuffer, piSize, tlType.c_str(), "STREAM_INFO_TLTYPE");
    default:
        return InfoNotImplemented(piType, piSize);
    }
}

GC_ERROR CDefaultStaticStreamInfo::GetPrivateInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                                  size_t* piSize) {
    // The type value is the only private info offered.
    if (iInfoCmd != MODULE_PRIVATE_INFO_TL_TYPE_VALUE)
        return InfoNotImplemented(piType, piSize);
    return CopyInfoInt32(piType, pBuffer, piSize, tlTypeValue, "MODULE_PRIVATE_INFO_TL_TYPE_VALUE");
}

// The strings are copied into the new object, so the clone does not depend on this one staying
// alive.
std::shared_ptr<IEnumerationInfo> CDefaultStaticStreamInfo::Clone() {
    return std::make_shared<CDefaultStaticStreamInfo>(id, tlType, tlTypeValue);
}
