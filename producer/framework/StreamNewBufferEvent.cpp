// Registration of the data stream's one event type, EVENT_NEW_BUFFER.
#include "framework/DefaultStream.h"

#include "api/HandleRegistry.h"
#include "framework/StoredError.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

GC_ERROR CDefaultStream::RegisterEvent(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (iEventID != EVENT_NEW_BUFFER)
        return GC_ERR_NOT_IMPLEMENTED;
    if (newBufferEvent)
        return GC_ERR_RESOURCE_IN_USE;
    if (!phEvent)
        return GC_ERR_INVALID_PARAMETER;
    const SignalPipe* const outputPipe = outputQueue.GetSignalPipe();
    // Without it every EventGetData would end in a time-out while buffers wait.
    if (!outputPipe)
        return StoreError(GC_ERR_RESOURCE_EXHAUSTED, "The data stream has no output signal pipe to wait on.");
    std::weak_ptr<CDefaultStream> self = weak_from_this();
    if (self.expired())
        return StoreError(GC_ERR_ERROR, "The data stream is not held by a shared pointer.");

    const SignalPipe* const pipes[] = {outputPipe, GetGrabEventPipe()};
    const size_t pipeCount = pipes[1] ? 2 : 1;
    auto event = std::make_shared<CEventNewBuffer>();
    const GC_ERROR bound = event->Bind(std::move(self), pipes, pipeCount);
    if (bound != GC_ERR_SUCCESS)
        return bound;
    const GenTLHandle eventHandle = HandleRegistry::Instance().AddEvent(event);
    event->SetHandle(eventHandle);
    newBufferEvent = std::move(event);
    *phEvent = HandleToPointer<EVENT_HANDLE>(eventHandle);
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStream::UnregisterEvent(EVENT_TYPE iEventID) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (iEventID != EVENT_NEW_BUFFER)
        return GC_ERR_NOT_IMPLEMENTED;
    if (!newBufferEvent)
        return GC_ERR_NOT_INITIALIZED;
    ShutDownNewBufferEvent();
    return GC_ERR_SUCCESS;
}

// Never waits for a consumer in EventGetData: the shutdown aborts it, and the event keeps
// its pipes open and answers without the stream until that call has returned.
void CDefaultStream::ShutDownNewBufferEvent() {
    if (const std::shared_ptr<CEventNewBuffer> event = std::move(newBufferEvent))
        event->Shutdown();
    newBufferEvent.reset();
}
