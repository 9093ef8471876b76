#pragma once

#include <gentl/GenTL.h>

#include <cstddef>
#include <cstdint>

// A registered event a consumer waits on.
class IEvent {
public:
    // Waits up to iTimeout ms for the next event data and copies it.
    virtual GC_ERROR GetData(void* pBuffer, size_t* piSize, uint64_t iTimeout) = 0;
    virtual GC_ERROR GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                                 INFO_DATATYPE* piType, void* pOutBuffer, size_t* piOutSize) = 0;
    virtual GC_ERROR Flush() = 0;
    // Wakes one waiting GetData with GC_ERR_ABORT.
    virtual GC_ERROR Kill() = 0;
    virtual ~IEvent() = default;
};
