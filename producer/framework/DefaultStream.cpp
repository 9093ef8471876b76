// Buffer announcement, revocation and the queue moves of the data stream.
#include "framework/DefaultStream.h"

#include "api/HandleRegistry.h"

#include <stdexcept>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

// Takes over the stream information that GetID and the info queries answer from; the parent handle
// goes to the module base.
CDefaultStream::CDefaultStream(std::shared_ptr<IEnumerationInfo> streamInfo, GenTLHandle parentHandle)
    : CDefaultModule<IStream>(parentHandle), info(std::move(streamInfo)) {}

CDefaultStream::~CDefaultStream() = default;

// The order matters: the new-buffer event is shut down first so that a waiter returns, then
// FinishGrab lets the engine give back what it holds, and only then are the queues emptied and the
// objects destroyed.
void CDefaultStream::Close() {
    Guard guard(lock);
    ShutDownNewBufferEvent();
    FinishGrab();
    // Emptied without moving: the objects go with the table right after.
    freePool.DetachAll();
    unqueuedQueue.DetachAll();
    inputQueue.DetachAll();
    outputQueue.DetachAll();
    toFillQueue.DetachAll();
    buffers.clear();
    info.reset();
    // Drops the stream's own registry entry, so its handle stops resolving before the module base
    // closes.
    HandleRegistry::Instance().Remove(handle);
    CDefaultModule<IStream>::Close();
}

// Streams that never receive compressed payloads need neither.
GC_ERROR CDefaultStream::UpdateDecompressor() { return GC_ERR_NOT_IMPLEMENTED; }

// Never consulted here, since UpdateDecompressor never reports compressed payloads.
uint64_t CDefaultStream::GetStagingSize() { return 0; }

GenTLHandle CDefaultStream::GetBufferHandle(uint64_t index) { return BufferHandle(index); }

// A computed buffer handle gives its index straight away, which may lie beyond the table.
// Otherwise the registry is asked, and the object counts only if it belongs to this stream and
// still sits at the table position it reports.
uint64_t CDefaultStream::GetBufferIndex(GenTLHandle bufferHandle) {
    if (IsBufferHandle(bufferHandle))
        return static_cast<uint64_t>(BufferIndexFromHandle(bufferHandle));
    // A buffer object may have registered itself as a module of its own.
    const auto module = HandleRegistry::Instance().FindModule(bufferHandle);
    auto* const buffer = dynamic_cast<CDefaultStreamBuffer*>(module.get());
    if (!buffer || buffer->GetParent() != handle)
        return kNoBufferIndex;
    const uint64_t index = buffer->GetIndex();
    if (index >= buffers.size() || buffers[index].get() != buffer)
        return kNoBufferIndex;
    return index;
}

CDefaultStreamBuffer* CDefaultStream::FindAnnouncedBuffer(GenTLHandle bufferHandle) {
    const uint64_t index = GetBufferIndex(bufferHandle);
    // An out-of-range index, kNoBufferIndex included, fails the first test. A free-pool object is
    // a revoked buffer, so its handle names nothing.
    if (index >= buffers.size() || freePool.Holds(*buffers[index]))
        return nullptr;
    return buffers[index].get();
}

uint64_t CDefaultStream::AnnouncedBufferCount() const {
    // Every table object not in the free pool is announced. For example, 5 objects with 2 revoked
    // give 3.
    return buffers.size() - static_cast<uint64_t>(freePool.Count());
}

BufferQueue& CDefaultStream::GetQueue(uint32_t queueNumber) {
    switch (queueNumber) {
    case QUEUE_UNQUEUED:
        return unqueuedQueue;
    case QUEUE_INPUT:
        return inputQueue;
    case QUEUE_TO_FILL:
        return toFillQueue;
    case QUEUE_OUTPUT:
        return outputQueue;
    default:
        throw std::invalid_argument("Argument for GetQueue() is invalid.");
    }
}

void CDefaultStream::MoveUnfilledToOutput(BufferQueue& source) {
    // Drains the source oldest first until Oldest returns null.
    while (auto* item = source.Oldest()) {
        auto& buffer = static_cast<CDefaultStreamBuffer&>(*item);
        // Whatever the buffer reported last belongs to an earlier delivery.
        buffer.ResetState();
        outputQueue.MoveHere(buffer);
    }
}

GC_ERROR CDefaultStream::MoveQueues(uint32_t sourceMask, uint32_t destination) {
    BufferQueue& target = GetQueue(destination);
    const bool toOutput = &target == &outputQueue;
    // A queue is never moved into itself. Only FlushToFillQueue can fail, so its status alone is
    // the result.
    if ((sourceMask & QUEUE_OUTPUT) && destination != QUEUE_OUTPUT)
        target.TakeAllFrom(outputQueue);
    GC_ERROR status = GC_ERR_SUCCESS;
    if ((sourceMask & QUEUE_TO_FILL) && destination != QUEUE_TO_FILL)
        status = FlushToFillQueue(destination);
    if ((sourceMask & QUEUE_INPUT) && destination != QUEUE_INPUT) {
        if (toOutput)
            MoveUnfilledToOutput(inputQueue);
        else
            target.TakeAllFrom(inputQueue);
    }
    if ((sourceMask & QUEUE_UNQUEUED) && destination != QUEUE_UNQUEUED) {
        if (toOutput)
            MoveUnfilledToOutput(unqueuedQueue);
        else
            target.TakeAllFrom(unqueuedQueue);
    }
    return status;
}

GC_ERROR CDefaultStream::AnnounceBuffer(void* pBuffer, size_t iSize, void* pPrivate, BUFFER_HANDLE* phBuffer) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (phBuffer)
        *phBuffer = nullptr;
    // The handle is cleared first, so every failure below leaves it null. Announcing during
    // acquisition needs announce-anytime enabled.
    if (acquiring && !announceAnytimeEnable)
        return GC_ERR_BUSY;
    // Only consumer memory is checked for duplicates. Revoked objects hold no memory, so they
    // never match.
    if (pBuffer)
        for (const auto& buffer : buffers)
            if (buffer->GetMemory() == pBuffer)
                return GC_ERR_RESOURCE_IN_USE;

    // Reuses a revoked object when there is one. Otherwise a new object is made at the end of the
    // table, so its index equals its position. With 3 objects and an empty pool, for example, the
    // new one gets index 3.
    if (freePool.Empty()) {
        const uint64_t index = buffers.size();
        auto created = CreateStreamBuffer(index);
        if (!created)
            return GC_ERR_RESOURCE_EXHAUSTED;
        buffers.push_back(std::move(created));
        freePool.MoveHere(*buffers.back());
    }
    auto& buffer = static_cast<CDefaultStreamBuffer&>(*freePool.Oldest());

    const GC_ERROR announced = buffer.Announce(iSize, pBuffer, pPrivate);
    // On either failure the object stays in the free pool; after a refused acceptance, Revoke
    // first frees the memory just attached.
    if (announced != GC_ERR_SUCCESS)
        return announced;
    const GC_ERROR accepted = OnBufferAnnounced(buffer);
    if (accepted != GC_ERR_SUCCESS) {
        buffer.Revoke();
        return accepted;
    }
    unqueuedQueue.MoveHere(buffer);
    const GenTLHandle bufferHandle = GetBufferHandle(buffer.GetIndex());
    if (phBuffer)
        *phBuffer = HandleToPointer<BUFFER_HANDLE>(bufferHandle);
    buffer.SetHandle(bufferHandle);
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStream::AllocAndAnnounceBuffer(size_t iBufferSize, void* pPrivate, BUFFER_HANDLE* phBuffer) {
    return AnnounceBuffer(nullptr, iBufferSize, pPrivate, phBuffer);
}

// Only a buffer in the unqueued queue can be revoked. A queued, filling or output buffer, and also
// an already revoked one, gives GC_ERR_BUSY.
GC_ERROR CDefaultStream::RevokeBuffer(BUFFER_HANDLE hBuffer, void** ppBuffer, void** ppPrivate) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    const uint64_t index = GetBufferIndex(HandleFromPointer(hBuffer));
    if (index >= buffers.size())
        return GC_ERR_INVALID_HANDLE;
    CDefaultStreamBuffer& buffer = *buffers[index];
    if (!unqueuedQueue.Holds(buffer))
        return GC_ERR_BUSY;
    const GC_ERROR status = OnBufferRevoke(buffer);
    if (status != GC_ERR_SUCCESS)
        return status;
    // These pointers are read before Revoke clears them. Memory the producer allocated is freed by
    // Revoke, so the caller gets null instead.
    if (ppPrivate)
        *ppPrivate = buffer.GetPrivate();
    if (ppBuffer)
        *ppBuffer = buffer.OwnsMemory() ? nullptr : buffer.GetMemory();
    buffer.Revoke();
    freePool.MoveHere(buffer);
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStream::GetBufferID(uint32_t iIndex, BUFFER_HANDLE* phBuffer) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    // Counts announced buffers in table order, skipping the free pool. With objects 0, 1, 2 and
    // object 1 revoked, iIndex 1 names object 2, so a revocation shifts the later IDs.
    uint64_t position = 0;
    for (const auto& buffer : buffers) {
        if (freePool.Holds(*buffer))
            continue;
        if (position == iIndex) {
            if (phBuffer)
                *phBuffer = HandleToPointer<BUFFER_HANDLE>(buffer->GetHandle());
            return GC_ERR_SUCCESS;
        }
        ++position;
    }
    return GC_ERR_INVALID_INDEX;
}

GC_ERROR CDefaultStream::QueueBuffer(BUFFER_HANDLE hBuffer) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    const uint64_t index = GetBufferIndex(HandleFromPointer(hBuffer));
    if (index >= buffers.size())
        return GC_ERR_INVALID_HANDLE;
    CDefaultStreamBuffer& buffer = *buffers[index];
    // Only a buffer the consumer holds can be queued. One already queued, filling or waiting in
    // output gives GC_ERR_RESOURCE_IN_USE.
    if (!unqueuedQueue.Holds(buffer))
        return GC_ERR_RESOURCE_IN_USE;
    return SubmitBuffer(buffer);
}

GC_ERROR CDefaultStream::FlushQueue(ACQ_QUEUE_TYPE iOperation) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    // Collects finished buffers into the output queue first, so that the flush acts on them as
    // well.
    UpdateQueues();
    GC_ERROR status;
    switch (iOperation) {
    case ACQ_QUEUE_INPUT_TO_OUTPUT:
        // These two cases move nothing into the input queue, so they skip the second UpdateQueues.
        return MoveQueues(QUEUE_INPUT | QUEUE_TO_FILL, QUEUE_OUTPUT);
    case ACQ_QUEUE_OUTPUT_DISCARD:
        return MoveQueues(QUEUE_OUTPUT, QUEUE_UNQUEUED);
    case ACQ_QUEUE_ALL_TO_INPUT: {
        const GC_ERROR unqueued = MoveQueues(QUEUE_UNQUEUED, QUEUE_INPUT);
        const GC_ERROR engine = MoveQueues(QUEUE_TO_FILL | QUEUE_OUTPUT, QUEUE_INPUT);
        // The first failing status wins.
        status = unqueued != GC_ERR_SUCCESS ? unqueued : engine;
        break;
    }
    case ACQ_QUEUE_UNQUEUED_TO_INPUT:
        status = MoveQueues(QUEUE_UNQUEUED, QUEUE_INPUT);
        break;
    case ACQ_QUEUE_ALL_DISCARD:
        // Every bit set names all four queues.
        status = MoveQueues(~uint32_t{0}, QUEUE_UNQUEUED);
        break;
    default:
        return GC_ERR_NOT_IMPLEMENTED;
    }
    // Buffers that just reached the input queue can go to the engine right away.
    UpdateQueues();
    return status;
}

// The open check comes first, so a closed stream reports GC_ERR_NOT_INITIALIZED instead of
// GC_ERR_NOT_IMPLEMENTED.
GC_ERROR CDefaultStream::AnnounceCompositeBuffer(size_t, void**, size_t*, void*, BUFFER_HANDLE*) {
    Guard guard(lock);
    return isOpen ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_NOT_INITIALIZED;
}

GC_ERROR CDefaultStream::GetNumFlows(uint32_t*) {
    Guard guard(lock);
    return isOpen ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_NOT_INITIALIZED;
}

GC_ERROR CDefaultStream::GetFlowInfo(uint32_t, FLOW_INFO_CMD, INFO_DATATYPE*, void*, size_t*) {
    Guard guard(lock);
    return isOpen ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_NOT_INITIALIZED;
}
