// The new-buffer event (EVENT_NEW_BUFFER) of a data stream: for every filled buffer the
// 16-byte record {buffer handle, user pointer}, taken from the stream's output queue.
//
// The stream may be closed and destroyed while a consumer still holds the event (the
// C API keeps it alive for a running EventGetData): the event holds the stream weakly
// and locks it for each call, so a call after the stream went answers
// GC_ERR_NOT_INITIALIZED instead of touching freed memory.
#pragma once

#include "framework/DefaultEvent.h"
#include "framework/IStream.h"

#include <memory>
#include <mutex>

class CEventNewBuffer : public CDefaultEvent {
public:
    static constexpr size_t kEventDataSize = 16;

    CEventNewBuffer() = default;
    // Performs the steps of Shutdown.
    ~CEventNewBuffer() override;

    GC_ERROR GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                         void* pOutBuffer, size_t* piOutSize) override;
    // Discards the buffers that wait for delivery (ACQ_QUEUE_OUTPUT_DISCARD).
    GC_ERROR Flush() override;
    // Forgets the stream, then the CDefaultEvent shutdown.
    void Shutdown() override;
    GC_ERROR ReadEventData(void* pBuffer, size_t* piSize) override;

    // Keeps the stream and installs the wait objects: the stream's output-queue pipe and,
    // when its engine has one, the engine's grab pipe.
    GC_ERROR Bind(std::weak_ptr<IStream> stream, const SignalPipe* const* pipes, size_t count);

private:
    std::shared_ptr<IStream> LockStream() const;
    void ForgetStream();

    mutable std::mutex streamLock;
    std::weak_ptr<IStream> stream;
};
