#pragma once

#include <gentl/GenTL.h>

// Something a consumer can register events on.
class IEventSource {
public:
    virtual ~IEventSource() = default;
    virtual GC_ERROR RegisterEvent(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) = 0;
    virtual GC_ERROR UnregisterEvent(EVENT_TYPE iEventID) = 0;
};
