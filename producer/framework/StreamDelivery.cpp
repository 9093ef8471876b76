// Handing the oldest filled buffer to the new-buffer event.
#include "framework/DefaultStream.h"

#include <cstring>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

GC_ERROR CDefaultStream::StopAfterLastDelivery() {
    UpdateQueues();
    return StopEngine();
}

GC_ERROR CDefaultStream::GetNewBufferEventData(void* pBuffer, size_t* piSize) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (!piSize)
        return GC_ERR_INVALID_PARAMETER;
    const GC_ERROR updated = UpdateQueues();
    if (updated != GC_ERR_SUCCESS)
        return updated;
    auto* const oldest = outputQueue.Oldest();
    if (!oldest)
        return GC_ERR_NO_DATA;
    // Without a place for the event data the call only tells its size: a buffer handed
    // out without its handle could never be queued again.
    if (!pBuffer) {
        *piSize = kNewBufferEventDataSize;
        return GC_ERR_SUCCESS;
    }
    if (*piSize < kNewBufferEventDataSize)
        return GC_ERR_BUFFER_TOO_SMALL;

    auto& buffer = static_cast<CDefaultStreamBuffer&>(*oldest);
    // A payload that cannot be decompressed marks the buffer incomplete but does not keep
    // it, and every buffer behind it, in the output queue.
    buffer.PrepareDelivery();

    const uint64_t eventData[2] = {buffer.GetHandle(), reinterpret_cast<uintptr_t>(buffer.GetPrivate())};
    std::memcpy(pBuffer, eventData, sizeof eventData);
    *piSize = kNewBufferEventDataSize;

    GC_ERROR status = GC_ERR_SUCCESS;
    ++deliveredCount;
    if (numToAcquire != GENTL_INFINITE && deliveredCount == numToAcquire)
        status = StopAfterLastDelivery();
    unqueuedQueue.MoveHere(buffer);
    return status;
}
