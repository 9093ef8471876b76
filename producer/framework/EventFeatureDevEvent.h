// The remote-device event (EVENT_REMOTE_DEVICE): the camera's event messages received on
// its message channel, one message per event data record.
//
// The channel may be closed and destroyed while a consumer still holds the event: the
// event holds it weakly and locks it for each call.
#pragma once

#include "framework/DefaultEvent.h"
#include "framework/ICameraEventStream.h"

#include <memory>
#include <mutex>

class CEventFeatureDevEvent : public CDefaultEvent {
public:
    CEventFeatureDevEvent() = default;
    // Performs the steps of Shutdown.
    ~CEventFeatureDevEvent() override;

    GC_ERROR GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    // Decodes a message GetData delivered; a record that is not a camera event message
    // leaves as the source's std::runtime_error, which the C API frame answers.
    GC_ERROR GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                         void* pOutBuffer, size_t* piOutSize) override;
    GC_ERROR Flush() override;
    // Forgets the source, then the CDefaultEvent shutdown.
    void Shutdown() override;
    GC_ERROR ReadEventData(void* pBuffer, size_t* piSize) override;

    // Keeps the source and installs the wait objects (the channel's own signal pipe).
    GC_ERROR Bind(std::weak_ptr<ICameraEventStream> source, const SignalPipe* const* pipes, size_t count);

private:
    std::shared_ptr<ICameraEventStream> LockSource() const;
    void ForgetSource();

    mutable std::mutex sourceLock;
    std::weak_ptr<ICameraEventStream> source;
};
