// The remote-device event (EVENT_REMOTE_DEVICE): the camera's event messages received on
// its message channel, one message per event data record.
//
// The channel may be closed and destroyed while a consumer still holds the event: the
// event holds it weakly and locks it for each call.
#pragma once

#include "framework/ICameraEventStream.h"
#include "framework/SourceBoundEvent.h"

class CEventFeatureDevEvent : public CSourceBoundEvent<ICameraEventStream> {
public:
    GC_ERROR GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    // Decodes a message GetData delivered; a record that is not a camera event message
    // leaves as the source's std::runtime_error, which the C API frame answers.
    GC_ERROR GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                         void* pOutBuffer, size_t* piOutSize) override;
    GC_ERROR Flush() override;
    GC_ERROR ReadEventData(void* pBuffer, size_t* piSize) override;
};
