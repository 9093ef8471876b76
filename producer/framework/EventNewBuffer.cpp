/*
 * Implements a data stream's new-buffer event: reads, flushes and queue counts go to the stream,
 * which the event reaches by locking its source for each call, and GetDataInfo decodes the 16-byte
 * record of buffer handle then user pointer. Every GetInfo command needs the stream, even the
 * constant type and sizes. Records are read with memcpy so they need no particular alignment.
 */
#include "framework/EventNewBuffer.h"

#include "framework/InfoCopy.h"

#include <cstring>

namespace {

constexpr int32_t kEventTypeNewBuffer = EVENT_NEW_BUFFER;
constexpr size_t kHandleBytes = 8;

// Reads eight bytes at the offset in native byte order; the caller checks that the record is long
// enough.
uint64_t Word(const void* record, size_t offset) {
    uint64_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

}  // namespace

GC_ERROR CEventNewBuffer::ReadEventData(void* pBuffer, size_t* piSize) {
    const std::shared_ptr<IStream> source = LockSource();
    return source ? source->GetNewBufferEventData(pBuffer, piSize) : GC_ERR_NOT_INITIALIZED;
}

GC_ERROR CEventNewBuffer::Flush() {
    const std::shared_ptr<IStream> source = LockSource();
    // Flushing means discarding the output queue, the buffers waiting to be delivered.
    return source ? source->FlushQueue(ACQ_QUEUE_OUTPUT_DISCARD) : GC_ERR_NOT_INITIALIZED;
}

GC_ERROR CEventNewBuffer::GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    const std::shared_ptr<IStream> source = LockSource();
    if (!source)
        return GC_ERR_NOT_INITIALIZED;
    switch (iInfoCmd) {
    case EVENT_EVENT_TYPE:
        return CopyInfoInt32(piType, pBuffer, piSize, kEventTypeNewBuffer, "EVENT_EVENT_TYPE");
    case EVENT_NUM_IN_QUEUE:
        // The queue count comes straight from the stream's STREAM_INFO_NUM_AWAIT_DELIVERY, with
        // its type and size.
        return source->GetInfo(STREAM_INFO_NUM_AWAIT_DELIVERY, piType, pBuffer, piSize);
    case EVENT_NUM_FIRED:
        return CopyInfoUInt64(piType, pBuffer, piSize, deliveredCount.load(), "EVENT_NUM_FIRED");
    case EVENT_SIZE_MAX:
        return CopyInfoSizeT(piType, pBuffer, piSize, kEventDataSize, "EVENT_SIZE_MAX");
    case EVENT_INFO_DATA_SIZE_MAX:
        return CopyInfoSizeT(piType, pBuffer, piSize, kHandleBytes, "EVENT_INFO_DATA_SIZE_MAX");
    default:
        return InfoNotImplemented(piType, piSize);
    }
}

GC_ERROR CEventNewBuffer::GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                                      INFO_DATATYPE* piType, void* pOutBuffer, size_t* piOutSize) {
    // Every command needs at least the handle word; an 8-byte record answers ID and NUMID, while
    // VALUE also needs the user pointer and so the full 16 bytes.
    if (!pInBuffer || iInSize < kHandleBytes)
        return GC_ERR_INVALID_PARAMETER;
    const uint64_t bufferHandle = Word(pInBuffer, 0);
    switch (iInfoCmd) {
    case EVENT_DATA_ID:
        // The ID is the buffer handle passed out as a pointer; NUMID below gives the same value as
        // an integer.
        return CopyInfoPtr(piType, pOutBuffer, piOutSize, reinterpret_cast<const void*>(bufferHandle), "-");
    case EVENT_DATA_VALUE:
        if (iInSize < kEventDataSize)
            return GC_ERR_INVALID_PARAMETER;
        return CopyInfoPtr(piType, pOutBuffer, piOutSize,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(Word(pInBuffer, kHandleBytes))), "-");
    case EVENT_DATA_NUMID:
        return CopyInfoUInt64(piType, pOutBuffer, piOutSize, bufferHandle, "EVENT_DATA_NUMID");
    default:
        return InfoNotImplemented(piType, piOutSize);
    }
}
