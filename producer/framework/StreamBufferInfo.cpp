// The BUFFER_INFO, part and segment answers of a stream buffer.
#include "framework/DefaultStreamBuffer.h"

#include "api/GenTLTrace.h"
#include "framework/InfoCopy.h"

#include <algorithm>

namespace {

// Values that only a fill produces.
bool NeedsNewData(BUFFER_INFO_CMD command) {
    // Each of these values is written by a fill. While fill.newData is false, InfoLocked answers
    // GC_ERR_NOT_AVAILABLE for them and copies no fill field.
    switch (command) {
    case BUFFER_INFO_TIMESTAMP:
    case BUFFER_INFO_FRAMEID:
    case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
    case BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE:
        return true;
    default:
        return false;
    }
}

// Multi-part and GenDC payloads have no single image: these belong to their parts.
bool IsSingleImageValue(BUFFER_INFO_CMD command) {
    // BUFFER_INFO_YPADDING is not in this list, so it is still answered for multi-part and GenDC
    // buffers.
    switch (command) {
    case BUFFER_INFO_WIDTH:
    case BUFFER_INFO_HEIGHT:
    case BUFFER_INFO_XOFFSET:
    case BUFFER_INFO_YOFFSET:
    case BUFFER_INFO_XPADDING:
    case BUFFER_INFO_PIXELFORMAT:
    case BUFFER_INFO_PIXELFORMAT_NAMESPACE:
    case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
        return true;
    default:
        return false;
    }
}

// Only these two payload types make InfoLocked refuse the single-image values. Every other type,
// including any unknown one, answers them from fill.
bool HasPartsInsteadOfImage(uint64_t payloadType) {
    return payloadType == PAYLOAD_TYPE_MULTI_PART || payloadType == PAYLOAD_TYPE_GENDC;
}

// Given as the name argument for the pointer answers (base and user pointer), in place of a
// command name.
constexpr const char* kPointerName = "-";

}  // namespace

// Takes fillMutex so fill fields are not read while another holder of fillMutex changes them. A
// caller that already holds fillMutex must use InfoLocked instead, because one thread cannot lock
// a std::mutex twice.
GC_ERROR CDefaultStreamBuffer::GetInfo(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                       size_t* piSize) {
    std::lock_guard<std::mutex> guard(fillMutex);
    return InfoLocked(iInfoCmd, piType, pBuffer, piSize);
}

// Expects fillMutex held. The new-data check runs before the payload check. So
// BUFFER_INFO_DELIVERED_IMAGEHEIGHT answers GC_ERR_NOT_AVAILABLE on an unfilled multi-part buffer
// and GC_ERR_NO_DATA on a filled one.
GC_ERROR CDefaultStreamBuffer::InfoLocked(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                          size_t* piSize) {
    if (!fill.newData && NeedsNewData(iInfoCmd))
        return GC_ERR_NOT_AVAILABLE;
    if (HasPartsInsteadOfImage(fill.payloadType) && IsSingleImageValue(iInfoCmd))
        return GC_ERR_NO_DATA;
    return AnswerInfo(iInfoCmd, piType, pBuffer, piSize);
}

// Maps each command to one fill field or buffer member and hands it to the CopyInfo helper for the
// data type that command reports. The lambdas only bind the three out-parameters, so each case
// names just the value and its command name.
GC_ERROR CDefaultStreamBuffer::AnswerInfo(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                          size_t* piSize) {
    const auto sizeT = [&](uint64_t value, const char* name) {
        return CopyInfoSizeT(piType, pBuffer, piSize, static_cast<size_t>(value), name);
    };
    const auto uint64 = [&](uint64_t value, const char* name) {
        return CopyInfoUInt64(piType, pBuffer, piSize, value, name);
    };
    const auto bool8 = [&](bool value, const char* name) { return CopyInfoBool8(piType, pBuffer, piSize, value, name); };

    switch (iInfoCmd) {
    case BUFFER_INFO_BASE:
        // Memory, size and user pointer belong to the buffer itself, so they are answered whether
        // or not a fill has happened, unlike the fill values below.
        return CopyInfoPtr(piType, pBuffer, piSize, memory, kPointerName);
    case BUFFER_INFO_SIZE:
        return sizeT(size, "BUFFER_INFO_SIZE");
    case BUFFER_INFO_USER_PTR:
        return CopyInfoPtr(piType, pBuffer, piSize, userPointer, kPointerName);
    case BUFFER_INFO_TIMESTAMP:
        return uint64(fill.timestamp, "BUFFER_INFO_TIMESTAMP");
    case BUFFER_INFO_NEW_DATA:
        return bool8(fill.newData, "BUFFER_INFO_NEW_DATA");
    case BUFFER_INFO_IS_INCOMPLETE:
        return bool8(fill.incomplete, "BUFFER_INFO_IS_INCOMPLETE");
    case BUFFER_INFO_SIZE_FILLED:
        return sizeT(fill.filledSize, "BUFFER_INFO_SIZE_FILLED");
    case BUFFER_INFO_WIDTH:
        return sizeT(fill.width, "BUFFER_INFO_WIDTH");
    case BUFFER_INFO_HEIGHT:
        return sizeT(fill.height, "BUFFER_INFO_HEIGHT");
    case BUFFER_INFO_XOFFSET:
        return sizeT(fill.xOffset, "BUFFER_INFO_XOFFSET");
    case BUFFER_INFO_YOFFSET:
        return sizeT(fill.yOffset, "BUFFER_INFO_YOFFSET");
    case BUFFER_INFO_XPADDING:
        return sizeT(fill.xPadding, "BUFFER_INFO_XPADDING");
    case BUFFER_INFO_YPADDING:
        return sizeT(fill.yPadding, "BUFFER_INFO_YPADDING");
    case BUFFER_INFO_FRAMEID:
        return uint64(fill.frameId, "BUFFER_INFO_FRAMEID");
    case BUFFER_INFO_IMAGEPRESENT:
        return bool8(fill.imagePresent, "BUFFER_INFO_IMAGEPRESENT");
    case BUFFER_INFO_IMAGEOFFSET:
        return sizeT(fill.imageOffset, "BUFFER_INFO_IMAGEOFFSET");
    case BUFFER_INFO_PAYLOADTYPE:
        return sizeT(fill.payloadType, "BUFFER_INFO_PAYLOADTYPE");
    case BUFFER_INFO_PIXELFORMAT:
        return uint64(fill.pixelFormat, "BUFFER_INFO_PIXELFORMAT");
    case BUFFER_INFO_PIXELFORMAT_NAMESPACE:
        return uint64(fill.pixelFormatNamespace, "BUFFER_INFO_PIXELFORMAT_NAMESPACE");
    case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
        return sizeT(fill.deliveredImageHeight, "BUFFER_INFO_DELIVERED_IMAGEHEIGHT");
    case BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE:
        return sizeT(fill.deliveredChunkPayloadSize, "BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE");
    case BUFFER_INFO_CHUNKLAYOUTID:
        return uint64(fill.chunkLayoutId, "BUFFER_INFO_CHUNKLAYOUTID");
    case BUFFER_INFO_PIXEL_ENDIANNESS:
        return CopyInfoInt32(piType, pBuffer, piSize, fill.pixelEndianness, "BUFFER_INFO_PIXEL_ENDIANNESS");
    case BUFFER_INFO_DATA_SIZE:
        return sizeT(fill.dataSize, "BUFFER_INFO_DATA_SIZE");
    case BUFFER_INFO_CONTAINS_CHUNKDATA:
        return bool8(fill.containsChunkData, "BUFFER_INFO_CONTAINS_CHUNKDATA");
    // The library status and text are buffer members, not fill fields, and are not in
    // NeedsNewData. They are therefore answered whatever fill.newData says.
    case BUFFER_INFO_KORVEL_XAPI_ERROR_CODE:
        return CopyInfoUInt32(piType, pBuffer, piSize, libraryStatus, "BUFFER_INFO_KORVEL_XAPI_ERROR_CODE");
    case BUFFER_INFO_KORVEL_XAPI_ERROR_MSG:
        return CopyInfoString(piType, pBuffer, piSize, libraryText.c_str(), "BUFFER_INFO_KORVEL_XAPI_ERROR_MSG");
    // These two return GC_ERR_NOT_IMPLEMENTED directly. Unknown commands instead go through
    // InfoNotImplemented, which also receives piType and piSize.
    case BUFFER_INFO_TIMESTAMP_NS:
    case BUFFER_INFO_DATA_LARGER_THAN_BUFFER:
        return GC_ERR_NOT_IMPLEMENTED;
    default:
        return InfoNotImplemented(piType, piSize);
    }
}

// Chunk data is never parsed: every call answers GC_ERR_NOT_IMPLEMENTED and leaves both arguments
// untouched.
GC_ERROR CDefaultStreamBuffer::GetChunkData(SINGLE_CHUNK_DATA*, size_t*) { return GC_ERR_NOT_IMPLEMENTED; }

// A partCount of zero is reported as GC_ERR_NO_DATA even before a null piNumParts is checked. The
// count is capped at BufferFillState::kMaxParts, so it never promises an index that GetPartInfo
// would refuse.
GC_ERROR CDefaultStreamBuffer::GetNumParts(uint32_t* piNumParts) {
    std::lock_guard<std::mutex> guard(fillMutex);
    if (fill.partCount == 0)
        return GC_ERR_NO_DATA;
    if (!piNumParts)
        return GC_ERR_INVALID_PARAMETER;
    *piNumParts = static_cast<uint32_t>(std::min<uint64_t>(fill.partCount, BufferFillState::kMaxParts));
    return GC_ERR_SUCCESS;
}

// The index check uses the same cap as GetNumParts, so every index below the reported count
// reaches a record.
GC_ERROR CDefaultStreamBuffer::GetPartInfo(uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd,
                                           INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    std::lock_guard<std::mutex> guard(fillMutex);
    if (fill.partCount == 0)
        return GC_ERR_NO_DATA;
    // A filler that claimed more parts than there are records must not lead a reader
    // past them.
    if (iPartIndex >= std::min<uint64_t>(fill.partCount, BufferFillState::kMaxParts))
        return GC_ERR_INVALID_INDEX;
    // part refers into fill and stays valid only while fillMutex is held, which lasts until the
    // switch returns.
    const BufferPartRecord& part = fill.parts[iPartIndex];
    const auto sizeT = [&](uint64_t value, const char* name) {
        return CopyInfoSizeT(piType, pBuffer, piSize, static_cast<size_t>(value), name);
    };
    const auto uint64 = [&](uint64_t value, const char* name) {
        return CopyInfoUInt64(piType, pBuffer, piSize, value, name);
    };
    switch (iInfoCmd) {
    case BUFFER_PART_INFO_BASE:
        return CopyInfoPtr(piType, pBuffer, piSize, part.base, kPointerName);
    case BUFFER_PART_INFO_DATA_SIZE:
        return sizeT(part.dataSize, "BUFFER_PART_INFO_DATA_SIZE");
    case BUFFER_PART_INFO_DATA_TYPE:
        return sizeT(static_cast<uint64_t>(static_cast<int64_t>(part.dataType)), "BUFFER_PART_INFO_DATA_TYPE");
    case BUFFER_PART_INFO_DATA_FORMAT:
        return uint64(part.dataFormat, "BUFFER_PART_INFO_DATA_FORMAT");
    case BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE:
        // The namespace is always PFNC 32-bit; it is not taken from the part record.
        return uint64(PIXELFORMAT_NAMESPACE_PFNC_32BIT, "BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE");
    case BUFFER_PART_INFO_WIDTH:
        return sizeT(part.width, "BUFFER_PART_INFO_WIDTH");
    case BUFFER_PART_INFO_HEIGHT:
        return sizeT(part.height, "BUFFER_PART_INFO_HEIGHT");
    case BUFFER_PART_INFO_XOFFSET:
        return sizeT(part.xOffset, "BUFFER_PART_INFO_XOFFSET");
    case BUFFER_PART_INFO_YOFFSET:
        return sizeT(part.yOffset, "BUFFER_PART_INFO_YOFFSET");
    case BUFFER_PART_INFO_XPADDING:
        return sizeT(part.xPadding, "BUFFER_PART_INFO_XPADDING");
    case BUFFER_PART_INFO_SOURCE_ID:
        return uint64(part.sourceId, "BUFFER_PART_INFO_SOURCE_ID");
    case BUFFER_PART_INFO_DATA_PURPOSE_ID:
        return uint64(part.dataPurposeId, "BUFFER_PART_INFO_DATA_PURPOSE_ID");
    default:
        // Unknown part commands are traced as an exit with GC_ERR_NOT_IMPLEMENTED under the name
        // GetBufferPartInfo, the stream call through which they arrive.
        GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_CALL, "<-- Exit from %s:", "GetBufferPartInfo");
        GENTL_TRACE(TRACE_LEVEL_VERBOSE, TRACE_CAT_CALL, "status = GC_ERR_NOT_IMPLEMENTED,Info not implemented");
        return GC_ERR_NOT_IMPLEMENTED;
    }
}

// Always reports one segment. No lock is taken because nothing in fill is read.
GC_ERROR CDefaultStreamBuffer::GetNumSegments(uint32_t* piNumSegments) {
    if (!piNumSegments)
        return GC_ERR_INVALID_PARAMETER;
    *piNumSegments = 1;
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStreamBuffer::GetSegmentInfo(uint32_t iSegmentIndex, SEGMENT_INFO_CMD iInfoCmd,
                                              INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    // Index 0 is the only segment. Each supported segment command is mapped to the buffer-wide
    // command of the same meaning and answered through it.
    if (iSegmentIndex != 0)
        return GC_ERR_INVALID_INDEX;
    BUFFER_INFO_CMD command;
    switch (iInfoCmd) {
    case SEGMENT_INFO_BASE:
        command = BUFFER_INFO_BASE;
        break;
    case SEGMENT_INFO_SIZE:
        command = BUFFER_INFO_SIZE;
        break;
    case SEGMENT_INFO_IS_INCOMPLETE:
        command = BUFFER_INFO_IS_INCOMPLETE;
        break;
    case SEGMENT_INFO_TIMESTAMP:
        command = BUFFER_INFO_TIMESTAMP;
        break;
    case SEGMENT_INFO_DATA_SIZE:
        command = BUFFER_INFO_DATA_SIZE;
        break;
    default:
        return GC_ERR_NOT_IMPLEMENTED;
    }
    // fillMutex is taken here and InfoLocked is used rather than GetInfo, which would lock the
    // same std::mutex a second time.
    std::lock_guard<std::mutex> guard(fillMutex);
    // Only base and size are answered before a fill. The other three need fill.newData here,
    // including IS_INCOMPLETE and DATA_SIZE, which GetInfo answers at any time.
    if (iInfoCmd != SEGMENT_INFO_BASE && iInfoCmd != SEGMENT_INFO_SIZE && !fill.newData)
        return GC_ERR_NOT_AVAILABLE;
    return InfoLocked(command, piType, pBuffer, piSize);
}
