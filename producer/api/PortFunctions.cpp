// Port access (module ports and standalone ports) and event registration on event sources.
#include "api/ExportFrame.h"

#include "framework/IEventSource.h"
#include "framework/IPort.h"

using namespace capi;

namespace {

// Looks the handle value up among registered ports. A null result makes each caller return
// GC_ERR_INVALID_HANDLE.
std::shared_ptr<IPort> FindPort(PORT_HANDLE hPort) {
    return HandleRegistry::Instance().FindPort(HandleFromPointer(hPort));
}

// Same registry lookup, among event sources.
std::shared_ptr<IEventSource> FindEventSource(EVENTSRC_HANDLE hEventSrc) {
    return HandleRegistry::Instance().FindEventSource(HandleFromPointer(hEventSrc));
}

// Traces the size by value rather than by pointer, with -1 meaning piSize is null. Sizes above
// INT_MAX show as negative.
int SizeForTrace(const size_t* piSize) { return piSize != nullptr ? static_cast<int>(*piSize) : -1; }

}  // namespace

// pBuffer is not tested and reaches GetPortInfo as given. A handle that IsBufferHandlePointer
// recognises gets GC_ERR_NOT_IMPLEMENTED and is never looked up as a port.
extern "C" GC_API GC_ERROR GCGetPortInfo(PORT_HANDLE hPort, PORT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                         void* pBuffer, size_t* piSize) {
    return Export(
        Named("GCGetPortInfo"),
        [&] {
            GENTL_TRACE_PARAMS("hPort=%p, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hPort,
                               static_cast<int>(iInfoCmd), static_cast<void*>(piType), pBuffer,
                               static_cast<void*>(piSize));
        },
        [&] {
            return Checks()
                .Fail(hPort == nullptr, GC_ERR_INVALID_HANDLE)
                .Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(piType == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(!TransportLayerOpen(), GC_ERR_INVALID_HANDLE)
                .Fail(IsBufferHandlePointer(hPort), GC_ERR_NOT_IMPLEMENTED);
        },
        [&] {
            auto port = FindPort(hPort);
            return port ? port->GetPortInfo(iInfoCmd, piType, pBuffer, piSize) : GC_ERR_INVALID_HANDLE;
        });
}

// sURL may be null and is passed on with piSize; only the size pointer is required.
extern "C" GC_API GC_ERROR GCGetPortURL(PORT_HANDLE hPort, char* sURL, size_t* piSize) {
    return Export(
        Named("GCGetPortURL"),
        [&] {
            GENTL_TRACE_PARAMS("hPort=%p, sURL=%p, piSize=%p", hPort, static_cast<void*>(sURL),
                               static_cast<void*>(piSize));
        },
        [&] {
            return Checks()
                .Fail(hPort == nullptr, GC_ERR_INVALID_HANDLE)
                .Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(!TransportLayerOpen(), GC_ERR_INVALID_HANDLE)
                .Fail(IsBufferHandlePointer(hPort), GC_ERR_NOT_IMPLEMENTED);
        },
        [&] {
            auto port = FindPort(hPort);
            return port ? port->GetPortURL(sURL, piSize) : GC_ERR_INVALID_HANDLE;
        });
}

// The count pointer is also handed to NamedWithCount. The count itself comes from the port's
// GetNumPortURLs.
extern "C" GC_API GC_ERROR GCGetNumPortURLs(PORT_HANDLE hPort, uint32_t* piNumURLs) {
    return Export(
        NamedWithCount("GCGetNumPortURLs", piNumURLs),
        [&] { GENTL_TRACE_PARAMS("hPort=%p, piNumURLs=%p", hPort, static_cast<void*>(piNumURLs)); },
        [&] {
            return Checks()
                .Fail(hPort == nullptr, GC_ERR_INVALID_HANDLE)
                .Fail(piNumURLs == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(!TransportLayerOpen(), GC_ERR_INVALID_HANDLE)
                .Fail(IsBufferHandlePointer(hPort), GC_ERR_NOT_IMPLEMENTED);
        },
        [&] {
            auto port = FindPort(hPort);
            return port ? port->GetNumPortURLs(piNumURLs) : GC_ERR_INVALID_HANDLE;
        });
}

// iURLIndex is forwarded untested to GetPortURLInfo; only the pointers and the handle are tested
// here.
extern "C" GC_API GC_ERROR GCGetPortURLInfo(PORT_HANDLE hPort, uint32_t iURLIndex, URL_INFO_CMD iInfoCmd,
                                            INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return Export(
        Named("GCGetPortURLInfo"),
        [&] {
            GENTL_TRACE_PARAMS("hPort=%p, iURLIndex=%u, iInfoCmd=%d, piType=%p, pBuffer=%p, piSize=%p", hPort,
                               static_cast<unsigned>(iURLIndex), static_cast<int>(iInfoCmd), static_cast<void*>(piType),
                               pBuffer, static_cast<void*>(piSize));
        },
        [&] {
            return Checks()
                .Fail(hPort == nullptr, GC_ERR_INVALID_HANDLE)
                .Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(piType == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(!TransportLayerOpen(), GC_ERR_INVALID_HANDLE)
                .Fail(IsBufferHandlePointer(hPort), GC_ERR_NOT_IMPLEMENTED);
        },
        [&] {
            auto port = FindPort(hPort);
            return port ? port->GetPortURLInfo(iURLIndex, iInfoCmd, piType, pBuffer, piSize) : GC_ERR_INVALID_HANDLE;
        });
}

namespace {

// GCReadPort and GCWritePort test the same things in the same order.
Checks SinglePortAccessChecks(PORT_HANDLE hPort, const void* pBuffer, const size_t* piSize) {
    // hPort, piSize and pBuffer are tested before the transport-layer and buffer-handle tests. The
    // stacked variants order their tests differently.
    Checks checks;
    checks.Fail(hPort == nullptr, GC_ERR_INVALID_HANDLE)
        .Fail(piSize == nullptr, GC_ERR_INVALID_PARAMETER)
        .Fail(pBuffer == nullptr, GC_ERR_INVALID_PARAMETER)
        .Fail(!TransportLayerOpen(), GC_ERR_INVALID_HANDLE)
        .Fail(IsBufferHandlePointer(hPort), GC_ERR_NOT_IMPLEMENTED);
    return checks;
}

}  // namespace

// Goes through ExportPortAccess rather than Export. piSize is handed to ReadPort as a writable
// pointer, so the port can change the size the caller sees.
extern "C" GC_API GC_ERROR GCReadPort(PORT_HANDLE hPort, uint64_t iAddress, void* pBuffer, size_t* piSize) {
    return ExportPortAccess(
        Named("GCReadPort"),
        [&] {
            GENTL_TRACE_PARAMS("hPort=%p, iAddress=0x%lx, pBuffer=%p, iSize=%d", hPort,
                               static_cast<unsigned long>(iAddress), pBuffer, SizeForTrace(piSize));
        },
        [&] { return SinglePortAccessChecks(hPort, pBuffer, piSize); },
        [&] {
            auto port = FindPort(hPort);
            return port ? port->ReadPort(iAddress, pBuffer, piSize) : GC_ERR_INVALID_HANDLE;
        });
}

// Same tests and shape as GCReadPort. The buffer is only read from, but piSize is still handed to
// the port as a writable pointer.
extern "C" GC_API GC_ERROR GCWritePort(PORT_HANDLE hPort, uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    return ExportPortAccess(
        Named("GCWritePort"),
        [&] {
            GENTL_TRACE_PARAMS("hPort=%p, iAddress=0x%lx, pBuffer=%p, iSize=%d", hPort,
                               static_cast<unsigned long>(iAddress), pBuffer, SizeForTrace(piSize));
        },
        [&] { return SinglePortAccessChecks(hPort, pBuffer, piSize); },
        [&] {
            auto port = FindPort(hPort);
            return port ? port->WritePort(iAddress, pBuffer, piSize) : GC_ERR_INVALID_HANDLE;
        });
}

// Here the transport-layer test comes before the pointer tests, not after them as in
// SinglePortAccessChecks.
extern "C" GC_API GC_ERROR GCWritePortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries,
                                              size_t* piNumEntries) {
    return ExportPortAccess(
        Named("GCWritePortStacked"),
        [&] {
            GENTL_TRACE_PARAMS("hPort=%p, pEntries=%p, piNumEntries=%p", hPort, static_cast<void*>(pEntries),
                               static_cast<void*>(piNumEntries));
        },
        [&] {
            return Checks()
                .Fail(hPort == nullptr, GC_ERR_INVALID_HANDLE)
                .Fail(!TransportLayerOpen(), GC_ERR_INVALID_HANDLE)
                .Fail(piNumEntries == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(pEntries == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(IsBufferHandlePointer(hPort), GC_ERR_NOT_IMPLEMENTED);
        },
        [&]() -> GC_ERROR {
            auto port = FindPort(hPort);
            if (!port)
                return GC_ERR_INVALID_HANDLE;
            // The count is re-read on every pass and never written: the consumer learns
            // from the status only whether all entries were written.
            for (size_t i = 0; i < *piNumEntries; ++i) {
                PORT_REGISTER_STACK_ENTRY& entry = pEntries[i];
                // A null buffer in entry i stops the loop with entries 0 to i-1 already written,
                // and those writes are not undone.
                if (entry.pBuffer == nullptr)
                    return GC_ERR_INVALID_PARAMETER;
                // Each entry's Size is passed by address, so the port can update it entry by entry
                // while the count stays as given.
                const GC_ERROR status = port->WritePort(entry.Address, entry.pBuffer, &entry.Size);
                // The first failing write ends the loop and its status is returned. With three
                // entries and a failure at the second, only the first was written.
                if (status != GC_ERR_SUCCESS)
                    return status;
            }
            // Also reached with a count of 0, in which case nothing is written.
            return GC_ERR_SUCCESS;
        });
}

// The tests here start with the buffer-handle test and put the pointer tests last, an order that
// differs from GCWritePortStacked.
extern "C" GC_API GC_ERROR GCReadPortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries,
                                             size_t* piNumEntries) {
    // Entries read completely, reported back on every return, refusals included.
    size_t entriesRead = 0;
    // The status is kept rather than returned directly so the count can be written back after
    // Export finishes.
    const GC_ERROR status = ExportPortAccess(
        Named("GCReadPortStacked"),
        [&] {
            GENTL_TRACE_PARAMS("hPort=%p, pEntries=%p, piNumEntries=%p", hPort, static_cast<void*>(pEntries),
                               static_cast<void*>(piNumEntries));
        },
        [&] {
            return Checks()
                .Fail(IsBufferHandlePointer(hPort), GC_ERR_NOT_IMPLEMENTED)
                .Fail(hPort == nullptr, GC_ERR_INVALID_HANDLE)
                .Fail(!TransportLayerOpen(), GC_ERR_INVALID_HANDLE)
                .Fail(pEntries == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(piNumEntries == nullptr, GC_ERR_INVALID_PARAMETER);
        },
        [&]() -> GC_ERROR {
            // A failed lookup returns with entriesRead still 0.
            auto port = FindPort(hPort);
            if (!port)
                return GC_ERR_INVALID_HANDLE;
            // entriesRead doubles as the loop index, so it stops at the failing entry. With three
            // entries and a failure at the second, it is 1.
            for (; entriesRead < *piNumEntries; ++entriesRead) {
                PORT_REGISTER_STACK_ENTRY& entry = pEntries[entriesRead];
                if (entry.pBuffer == nullptr)
                    return GC_ERR_INVALID_PARAMETER;
                const GC_ERROR status = port->ReadPort(entry.Address, entry.pBuffer, &entry.Size);
                if (status != GC_ERR_SUCCESS)
                    return status;
            }
            return GC_ERR_SUCCESS;
        });
    // A null count pointer cannot be written back. Otherwise the count is overwritten on every
    // path, with 0 when the call was refused before the body ran.
    if (piNumEntries != nullptr)
        *piNumEntries = entriesRead;
    return status;
}

// phEvent is required, and iEventID is forwarded untested to the source's RegisterEvent.
extern "C" GC_API GC_ERROR GCRegisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) {
    return Export(
        Named("GCRegisterEvent"),
        [&] {
            GENTL_TRACE_PARAMS("hEventSrc=%p, iEventID=%d, phEvent=%p", hEventSrc, static_cast<int>(iEventID),
                               static_cast<void*>(phEvent));
        },
        [&] {
            return Checks()
                .Fail(hEventSrc == nullptr, GC_ERR_INVALID_HANDLE)
                .Fail(!TransportLayerOpen(), GC_ERR_INVALID_HANDLE)
                .Fail(phEvent == nullptr, GC_ERR_INVALID_PARAMETER)
                .Fail(IsBufferHandlePointer(hEventSrc), GC_ERR_NOT_IMPLEMENTED);
        },
        [&] {
            auto source = FindEventSource(hEventSrc);
            return source ? source->RegisterEvent(iEventID, phEvent) : GC_ERR_INVALID_HANDLE;
        });
}

// Takes no output pointer, so only the handle tests apply before the source's UnregisterEvent.
extern "C" GC_API GC_ERROR GCUnregisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID) {
    return Export(
        Named("GCUnregisterEvent"),
        [&] { GENTL_TRACE_PARAMS("hEventSrc=%p, iEventID=%d", hEventSrc, static_cast<int>(iEventID)); },
        [&] {
            return Checks()
                .Fail(hEventSrc == nullptr, GC_ERR_INVALID_HANDLE)
                .Fail(!TransportLayerOpen(), GC_ERR_INVALID_HANDLE)
                .Fail(IsBufferHandlePointer(hEventSrc), GC_ERR_NOT_IMPLEMENTED);
        },
        [&] {
            auto source = FindEventSource(hEventSrc);
            return source ? source->UnregisterEvent(iEventID) : GC_ERR_INVALID_HANDLE;
        });
}
