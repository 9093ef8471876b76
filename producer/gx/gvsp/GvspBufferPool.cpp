// One context per buffer that can be attached, made once when resources are allocated so
// the packet path never allocates. A buffer handle is its context's index.
#include "gx/gvsp/GvspStreamState.h"
#include "gx/gvsp/GvspTrace.h"

#include <new>

namespace GvspImp {

namespace {

// Ceiling division: 1000 bytes at 400 per packet gives 2 + 1 = 3 packets.
uint64_t DivideRoundingUp(uint64_t value, uint32_t divisor) {
    return value / divisor + (value % divisor != 0);
}

}  // namespace

// On any failure *pool is left untouched and the partly built pool is freed by the unique_ptr. A
// contextCount of 0 yields a pool from which every attach fails.
GxStatus BufferPoolCreate(uint32_t contextCount, uint64_t largestPayloadArea, uint32_t payloadBytesPerPacket,
                          std::unique_ptr<GvspBufferPool>* pool) {
    if (!pool || payloadBytesPerPacket == 0) {
        GVSP_TRACE(kTraceErrors, 2, "GvspBufferPoolCreate", "Failed to create buffer pool (invalid parameter).");
        return GX_E_INVALID_PARAMETER;
    }
    std::unique_ptr<GvspBufferPool> created(new (std::nothrow) GvspBufferPool);
    if (!created) {
        GVSP_TRACE(kTraceErrors, 2, "GvspBufferPoolCreate", "Failed to allocate buffer pool.");
        return GX_E_INSUFFICIENT_RESOURCES;
    }
    created->contextCount = contextCount;
    created->largestPayloadArea = largestPayloadArea;
    created->payloadBytesPerPacket = payloadBytesPerPacket;
    // The packet count is truncated to 32 bits.
    created->packetsPerBuffer = static_cast<uint32_t>(DivideRoundingUp(largestPayloadArea, payloadBytesPerPacket));
    created->contexts.reset(new (std::nothrow) GvspBufferContext[contextCount]);
    bool freeListMade = false;
    // Reserving up front means the push_back calls below and in BufferPoolDetach stay within the
    // reserved capacity. The bad_alloc that reserve may throw is caught and turned into a status.
    try {
        created->freeList.reserve(contextCount);
        freeListMade = true;
    } catch (const std::bad_alloc&) {
    }
    if (!created->contexts || !freeListMade) {
        GVSP_TRACE(kTraceErrors, 2, "GvspBufferPoolCreate", "Failed to allocate buffer pool. MaxNrBuffers %u",
                   contextCount);
        return GX_E_INSUFFICIENT_RESOURCES;
    }
    // Ids run from the leader's 0 to the trailer's packets + 1, and one more.
    const uint32_t highestPacketId = created->packetsPerBuffer + 2;
    // Each receive map has room for ids 0 to packetsPerBuffer + 2. For example, 3 packets per
    // buffer give ids 0 to 5.
    for (uint32_t i = 0; i < contextCount; ++i) {
        if (created->contexts[i].receiveMap.Create(highestPacketId) != GX_S_OK) {
            GVSP_TRACE(kTraceErrors, 2, "GvspBufferPoolCreate", "Failed to allocate receive map.");
            return GX_E_INSUFFICIENT_RESOURCES;
        }
        // Indices go in ascending order, so the first attach, taking from the back, gets the
        // highest index.
        created->freeList.push_back(i);
    }
    *pool = std::move(created);
    return GX_S_OK;
}

GxStatus BufferPoolAttach(GvspBufferPool& pool, void* leader, uint64_t leaderSize, void* payload, uint64_t payloadSize,
                          void* trailer, uint64_t trailerSize, void* userContext, uint32_t* handle) {
    // The payload may be smaller than the pool's largest area; its own packet count is derived
    // below.
    if (payloadSize > pool.largestPayloadArea) {
        GVSP_TRACE(kTraceErrors, 2, "GvspBufferPoolAttach", "Attempt to attach too large block.");
        return GX_E_INVALID_PARAMETER;
    }
    if ((!leader && leaderSize) || (!payload && payloadSize) || (!trailer && trailerSize)) {
        GVSP_TRACE(kTraceErrors, 2, "GvspBufferPoolAttach", "Attempt to attach an area without memory.");
        return GX_E_INVALID_PARAMETER;
    }
    if (pool.freeList.empty()) {
        GVSP_TRACE(kTraceErrors, 2, "GvspBufferPoolAttach", "Out of buffer contexts");
        return GX_E_INSUFFICIENT_RESOURCES;
    }
    const uint32_t index = pool.freeList.back();
    pool.freeList.pop_back();
    GvspBufferContext& context = pool.contexts[index];
    context.leader = {static_cast<uint8_t*>(leader), leaderSize, 0};
    context.payload = {static_cast<uint8_t*>(payload), payloadSize, 0};
    context.trailer = {static_cast<uint8_t*>(trailer), trailerSize, 0};
    context.userContext = userContext;
    context.expectedPayloadPackets = static_cast<uint32_t>(DivideRoundingUp(payloadSize, pool.payloadBytesPerPacket));
    // The release store publishes the fields set above to threads that load the state with
    // acquire.
    context.state.store(GvspContextState::Attached, std::memory_order_release);
    *handle = index;
    return GX_S_OK;
}

// A null pool counts as zero contexts, so every handle is reported out of range.
GvspBufferContext* BufferPoolGetContext(GvspBufferPool* pool, uint32_t handle) {
    const uint32_t count = pool ? pool->contextCount : 0;
    if (handle >= count) {
        GVSP_TRACE(kTraceErrors, 2, "GvspBufferPoolGetContext", "Buffer index out of range %u/%u.", handle, count);
        return nullptr;
    }
    return &pool->contexts[handle];
}

GxStatus BufferPoolDetach(GvspBufferPool& pool, uint32_t handle) {
    GvspBufferContext* context = BufferPoolGetContext(&pool, handle);
    if (!context) {
        GVSP_TRACE(kTraceErrors, 2, "GvspBufferPoolDetach", "Failed to obtain context for buffer index %u.", handle);
        return GX_E_INVALID_PARAMETER;
    }
    // Queued or completed contexts are refused with GX_S_FALSE and left unchanged.
    if (context->state.load(std::memory_order_acquire) != GvspContextState::Attached) {
        GVSP_TRACE(kTraceErrors, 2, "GvspBufferPoolDetach", "Referenced buffer context isn't in attached state");
        return GX_S_FALSE;
    }
    context->userContext = nullptr;
    context->leader = {};
    context->payload = {};
    context->trailer = {};
    context->expectedPayloadPackets = 0;
    context->testImage = 0;
    context->status = 0;
    context->blockId = 0;
    context->trailerReceived = 0;
    context->leaderReceived = false;
    context->payloadPacketsReceived = 0;
    context->timeOfFirstPacket = 0;
    context->timeOfLastPacket = 0;
    context->state.store(GvspContextState::Free, std::memory_order_release);
    // The handle returns to the back of the free list, so it is the next one handed out.
    pool.freeList.push_back(handle);
    return GX_S_OK;
}

}  // namespace GvspImp
