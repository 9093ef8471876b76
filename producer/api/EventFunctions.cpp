// The Event functions. Waiting, time-outs, aborts and the data records belong to the event
// object; these only check, look the event up and make one call.
#include "api/ExportFrame.h"

#include "framework/IEvent.h"

using namespace capi;

namespace {

// The handle is tested before the transport layer, unlike the module functions.
Checks EventChecks(EVENT_HANDLE hEvent) {
    Checks checks;
    checks.Fail(hEvent == nullptr, GC_ERR_INVALID_HANDLE).Fail(!TransportLayerOpen(), GC_ERR_INVALID_HANDLE);
    return checks;
}

std::shared_ptr<IEvent> FindEvent(EVENT_HANDLE hEvent) {
    return HandleRegistry::Instance().FindEvent(HandleFromPointer(hEvent));
}

}  // namespace

extern "C" GC_API GC_ERROR EventGetData(EVENT_HANDLE hEvent, void* pBuffer, size_t* piSize, uint64_t iTimeout) {
    return Export(
        Named("EventGetData"),
        [&] {
            GENTL_TRACE_PARAMS("hEvent=%p, pBuffer=%p, piSize=%p, iTimeout=%lu", hEvent, pBuffer,
                               static_cast<void*>(piSize), static_cast<unsigned long>(iTimeout));
        },
        [&] { return EventChecks(hEvent).Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER); },
        [&] {
            // Held for the whole wait, so that an unregistration meanwhile cannot destroy it.
            auto event = FindEvent(hEvent);
            return event ? event->GetData(pBuffer, piSize, iTimeout) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR EventGetInfo(EVENT_HANDLE hEvent, EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                        void* pBuffer, size_t* piSize) {
    return Export(
        Named("EventGetInfo"),
        [&] {
            GENTL_TRACE_PARAMS("hEvent=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hEvent,
                               static_cast<int>(iInfoCmd), static_cast<void*>(piType), pBuffer,
                               static_cast<void*>(piSize));
        },
        [&] {
            return EventChecks(hEvent)
                .Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(piType == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto event = FindEvent(hEvent);
            return event ? event->GetInfo(iInfoCmd, piType, pBuffer, piSize) : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR EventGetDataInfo(EVENT_HANDLE hEvent, const void* pInBuffer, size_t iInSize,
                                            EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pOutBuffer,
                                            size_t* piOutSize) {
    return Export(
        Named("EventGetDataInfo"),
        [&] {
            GENTL_TRACE_PARAMS(
                "hEvent=%p, pInBuffer=%p, iInSize=%lu, iInfoCmd=%d, piType=%p, pOutBuffer=%p, piOutSize=%p", hEvent,
                pInBuffer, static_cast<unsigned long>(iInSize), static_cast<int>(iInfoCmd), static_cast<void*>(piType),
                pOutBuffer, static_cast<void*>(piOutSize));
        },
        [&] {
            return EventChecks(hEvent)
                .Fail(piOutSize == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(pInBuffer == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(iInSize == 0, GC_ERR_INVALID_PARAMETER)
                .Fail(piType == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&] {
            auto event = FindEvent(hEvent);
            return event ? event->GetDataInfo(pInBuffer, iInSize, iInfoCmd, piType, pOutBuffer, piOutSize)
                         : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR EventFlush(EVENT_HANDLE hEvent) {
    return Export(
        Named("EventFlush"), [&] { GENTL_TRACE_PARAMS("hEvent=%p", hEvent); }, [&] { return EventChecks(hEvent); },
        [&] {
            auto event = FindEvent(hEvent);
            return event ? event->Flush() : GC_ERR_INVALID_HANDLE;
        });
}

extern "C" GC_API GC_ERROR EventKill(EVENT_HANDLE hEvent) {
    return Export(
        Named("EventKill"), [&] { GENTL_TRACE_PARAMS("hEvent=%p", hEvent); }, [&] { return EventChecks(hEvent); },
        [&] {
            auto event = FindEvent(hEvent);
            return event ? event->Kill() : GC_ERR_INVALID_HANDLE;
        });
}
