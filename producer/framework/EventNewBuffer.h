// The new-buffer event (EVENT_NEW_BUFFER) of a data stream: for every filled buffer the
// 16-byte record {buffer handle, user pointer}, taken from the stream's output queue.
//
// The stream may be closed and destroyed while a consumer still holds the event (the
// C API keeps it alive for a running EventGetData): the event holds the stream weakly
// and locks it for each call, so a call after the stream went answers
// GC_ERR_NOT_INITIALIZED instead of touching freed memory.
#pragma once

#include "framework/IStream.h"
#include "framework/SourceBoundEvent.h"

class CEventNewBuffer : public CSourceBoundEvent<IStream> {
public:
    static constexpr size_t kEventDataSize = 16;

    GC_ERROR GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                         void* pOutBuffer, size_t* piOutSize) override;
    // Discards the buffers that wait for delivery (ACQ_QUEUE_OUTPUT_DISCARD).
    GC_ERROR Flush() override;
    GC_ERROR ReadEventData(void* pBuffer, size_t* piSize) override;
};
