// The per-buffer queries of the data stream: answered by the stream where the answer
// depends on the queues, otherwise passed to the buffer object.
#include "framework/DefaultStream.h"

#include "framework/InfoCopy.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

// A handle that FindAnnouncedBuffer does not find gives GC_ERR_INVALID_HANDLE. Answers that depend
// on which queue holds the buffer are given here under the stream lock. Everything else goes to
// the buffer, which then also takes its fillMutex, so the stream lock is always taken before
// fillMutex.
GC_ERROR CDefaultStream::GetBufferInfo(BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                       void* pBuffer, size_t* piSize) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    CDefaultStreamBuffer* const buffer = FindAnnouncedBuffer(HandleFromPointer(hBuffer));
    if (!buffer)
        return GC_ERR_INVALID_HANDLE;
    switch (iInfoCmd) {
    case BUFFER_INFO_IS_ACQUIRING:
        // A buffer counts as acquiring only while it sits in the to-fill queue, that is, while the
        // engine holds it.
        return CopyInfoBool8(piType, pBuffer, piSize, toFillQueue.Holds(*buffer), "BUFFER_INFO_IS_ACQUIRING");
    case BUFFER_INFO_IS_QUEUED: {
        // Queued means in any queue but the unqueued one. A buffer handed out by
        // GetNewBufferEventData answers false until it is queued again.
        const bool queued = inputQueue.Holds(*buffer) || toFillQueue.Holds(*buffer) || outputQueue.Holds(*buffer);
        return CopyInfoBool8(piType, pBuffer, piSize, queued, "BUFFER_INFO_IS_QUEUED");
    }
    case BUFFER_INFO_TLTYPE:
        if (!info)
            return InfoNotImplemented(piType, piSize);
        // A buffer's transport-layer type is the stream's, read from info with STREAM_INFO_TLTYPE.
        return info->GetInfo(STREAM_INFO_TLTYPE, piType, pBuffer, piSize);
    default:
        return buffer->GetInfo(iInfoCmd, piType, pBuffer, piSize);
    }
}

// The handle is checked once up front, so a bad handle fails the whole call. After that each
// record gets its own status in iResult, and the call returns GC_ERR_SUCCESS even when records
// fail. The stream lock is recursive, so the nested GetBufferInfo can take it again.
GC_ERROR CDefaultStream::GetBufferInfoStacked(BUFFER_HANDLE hBuffer, DS_BUFFER_INFO_STACKED* pInfoStacked,
                                              size_t iNumInfos) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (iNumInfos == 0 || !pInfoStacked)
        return GC_ERR_INVALID_PARAMETER;
    if (!FindAnnouncedBuffer(HandleFromPointer(hBuffer)))
        return GC_ERR_INVALID_HANDLE;
    for (size_t i = 0; i < iNumInfos; ++i) {
        DS_BUFFER_INFO_STACKED& record = pInfoStacked[i];
        // The records are packed: their fields are passed through aligned copies.
        INFO_DATATYPE type = record.iType;
        size_t size = record.iSize;
        // Each record goes through the full GetBufferInfo path, including its open and handle
        // checks and the queue-dependent answers.
        record.iResult = GetBufferInfo(hBuffer, record.iInfoCmd, &type, record.pBuffer, &size);
        record.iType = type;
        record.iSize = size;
    }
    return GC_ERR_SUCCESS;
}

// Same scheme as GetBufferInfoStacked, with each record's part index passed on to
// GetBufferPartInfo.
GC_ERROR CDefaultStream::GetBufferPartInfoStacked(BUFFER_HANDLE hBuffer, DS_BUFFER_PART_INFO_STACKED* pInfoStacked,
                                                  size_t iNumInfos) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (iNumInfos == 0 || !pInfoStacked)
        return GC_ERR_INVALID_PARAMETER;
    if (!FindAnnouncedBuffer(HandleFromPointer(hBuffer)))
        return GC_ERR_INVALID_HANDLE;
    for (size_t i = 0; i < iNumInfos; ++i) {
        DS_BUFFER_PART_INFO_STACKED& record = pInfoStacked[i];
        INFO_DATATYPE type = record.iType;
        size_t size = record.iSize;
        record.iResult =
            GetBufferPartInfo(hBuffer, record.iPartIndex, record.iInfoCmd, &type, record.pBuffer, &size);
        record.iType = type;
        record.iSize = size;
    }
    return GC_ERR_SUCCESS;
}

// This and the following forwarders take the stream lock and find the buffer. Checks of the
// remaining arguments, such as null pointers and index ranges, are left to the buffer's method,
// which runs with the lock still held.
GC_ERROR CDefaultStream::GetBufferChunkData(BUFFER_HANDLE hBuffer, SINGLE_CHUNK_DATA* pChunkData,
                                            size_t* piNumChunks) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    CDefaultStreamBuffer* const buffer = FindAnnouncedBuffer(HandleFromPointer(hBuffer));
    return buffer ? buffer->GetChunkData(pChunkData, piNumChunks) : GC_ERR_INVALID_HANDLE;
}

GC_ERROR CDefaultStream::GetNumBufferParts(BUFFER_HANDLE hBuffer, uint32_t* piNumParts) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    CDefaultStreamBuffer* const buffer = FindAnnouncedBuffer(HandleFromPointer(hBuffer));
    return buffer ? buffer->GetNumParts(piNumParts) : GC_ERR_INVALID_HANDLE;
}

GC_ERROR CDefaultStream::GetBufferPartInfo(BUFFER_HANDLE hBuffer, uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd,
                                           INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    CDefaultStreamBuffer* const buffer = FindAnnouncedBuffer(HandleFromPointer(hBuffer));
    return buffer ? buffer->GetPartInfo(iPartIndex, iInfoCmd, piType, pBuffer, piSize) : GC_ERR_INVALID_HANDLE;
}

// For any valid handle the answer is one segment.
GC_ERROR CDefaultStream::GetNumBufferSegments(BUFFER_HANDLE hBuffer, uint32_t* piNumSegments) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    CDefaultStreamBuffer* const buffer = FindAnnouncedBuffer(HandleFromPointer(hBuffer));
    return buffer ? buffer->GetNumSegments(piNumSegments) : GC_ERR_INVALID_HANDLE;
}

GC_ERROR CDefaultStream::GetBufferSegmentInfo(BUFFER_HANDLE hBuffer, uint32_t iSegmentIndex,
                                              SEGMENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                              size_t* piSize) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    CDefaultStreamBuffer* const buffer = FindAnnouncedBuffer(HandleFromPointer(hBuffer));
    return buffer ? buffer->GetSegmentInfo(iSegmentIndex, iInfoCmd, piType, pBuffer, piSize)
                  : GC_ERR_INVALID_HANDLE;
}
