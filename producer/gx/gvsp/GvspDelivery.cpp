// Queueing buffers, completing them strictly in queue order, the output list with its
// event pipe, flushing, and whole images delivered without packets.
#include "gx/gvsp/GvspBlockOrder.h"
#include "gx/gvsp/GvspClock.h"
#include "gx/gvsp/GvspStreamState.h"
#include "gx/gvsp/GvspTrace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

using namespace GvspImp;

namespace {

// Fills a queued payload when the test-image check is on.
constexpr uint8_t kTestImageFill = 0x03;
// Status of a buffer while its block is arriving. DeliverBuffers gives up a head buffer whose
// status is anything else.
constexpr uint32_t kReceivingStatus = GX_S_FALSE;

// The pipe holds at most one byte. A byte is written only when the read end has nothing pending,
// checked by a zero-timeout poll. Calls interrupted by signals are retried.
void SignalPipe(const int* pipeFds) {
    pollfd readEnd{pipeFds[0], POLLIN, 0};
    int ready;
    while ((ready = poll(&readEnd, 1, 0)) < 0 && errno == EINTR) {
    }
    if (ready > 0 && (readEnd.revents & POLLIN))
        return;
    const char zero = 0;
    while (write(pipeFds[1], &zero, 1) < 0 && errno == EINTR) {
    }
}

// Reads back the single byte SignalPipe left, called once the output list has emptied.
void DrainPipe(const int* pipeFds) {
    char byte;
    while (read(pipeFds[0], &byte, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace

namespace GvspImp {

// Resets every per-block field and marks the buffer as receiving block blockId. Block 0 means no
// block is assigned.
void AssignBlock(GvspBufferContext* context, uint64_t blockId) {
    context->status = kReceivingStatus;
    context->blockId = blockId;
    context->trailerReceived = 0;
    context->leaderReceived = false;
    context->leaderCopied = false;
    context->firstPayloadCopied = false;
    context->payloadPacketsReceived = 0;
    context->shortPacketId = 0;
    context->highestPayloadId = 0;
    context->refused = false;
    context->tentative = false;
    context->conflicted = false;
    context->answered = false;
    context->lostWhole = false;
    context->leader.bytesStored = 0;
    context->payload.bytesStored = 0;
    context->trailer.bytesStored = 0;
}

void PrepareForQueue(GvspStream* stream, GvspBufferContext* context) {
    context->receiveMap.Clear();
    if (stream->checkTestImage.load(std::memory_order_relaxed) && context->payload.size)
        std::memset(context->payload.data, kTestImageFill, context->payload.size);
    // AssignBlock sets the receiving status. It is overwritten with 0 at once, so a buffer without
    // a block never counts as receiving.
    AssignBlock(context, 0);
    context->status = 0;
    context->timeOfFirstPacket = 0;
    context->timeOfLastPacket = 0;
    context->testImage = 0;
    // The pool's: set with it, under the locks that both callers hold one of.
    const uint32_t payloadBytesPerPacket = stream->pool->payloadBytesPerPacket;
    // Recomputed from the payload size in the same way as at attach, using ceiling division.
    context->expectedPayloadPackets = static_cast<uint32_t>(
        context->payload.size / payloadBytesPerPacket + (context->payload.size % payloadBytesPerPacket != 0));
}

GvspBufferContext* InputListBufferOf(GvspStream* stream, uint64_t blockId, bool tentative) {
    std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
    // The search ends at the first buffer without a block, because buffers holding blocks precede
    // those without.
    for (GvspBufferContext* context = stream->inputList.Front(); context && context->blockId != 0;
         context = stream->inputList.After(context))
        if (context->blockId == blockId && context->tentative == tentative)
            return context;
    return nullptr;
}

void ReleaseBuffer(GvspStream* stream, GvspBufferContext* context) {
    std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
    // The buffer goes to the tail, losing its place among block-holding buffers, and is made ready
    // for a new block.
    GvspContextList<GvspBufferContext>::Remove(context);
    PrepareForQueue(stream, context);
    // Buffers that hold blocks come first: the delivery loop stops at one without.
    stream->inputList.PushBack(context);
}

bool Whole(const GvspBufferContext* context) {
    // Kept signed so that surplus packets give a negative count, which still counts as whole:
    // expected 3 and received 4 gives -1.
    const int32_t missing = static_cast<int32_t>(context->expectedPayloadPackets) - context->payloadPacketsReceived;
    // A lost leader is asked for again like any packet: until it is back the block waits.
    return context->trailerReceived && context->leaderReceived && missing <= 0 && !context->conflicted;
}

bool InputListHoldsBlock(GvspStream* stream, uint64_t blockId) {
    return InputListBufferOf(stream, blockId) != nullptr;
}

void CompleteBuffer(GvspStream* stream, GvspBufferContext* context, uint32_t status) {
    if (!stream || !context) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamCompleteBuffer", "failed to complete the buffer pStream = %p pBufferContext = %p",
                   static_cast<void*>(stream), static_cast<void*>(context));
        return;
    }
    // The input lock is taken before the output lock. Delivery code elsewhere keeps this order
    // while holding input.
    std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
    GvspContextList<GvspBufferContext>::Remove(context);
    context->status = status;
    // Buffers without a block, as flushed ones may be, have no block to report finished and no
    // resend entries to free.
    if (context->blockId != 0) {
        NoteBlockFinished(stream, context->blockId, context);
        stream->resendTable.FreeBlock(context->blockId);
    }
    context->state.store(GvspContextState::Completed, std::memory_order_release);
    Count(stream->counters.buffersTotal);
    std::lock_guard<std::recursive_mutex> outputLock(stream->outputMutex);
    // The pipe is signalled only on the transition from an empty to a non-empty output list.
    if (stream->outputList.Empty() && stream->eventPipe)
        SignalPipe(stream->eventPipe);
    stream->outputList.PushBack(context);
}

namespace {

int32_t MissingPackets(const GvspBufferContext* context) {
    return static_cast<int32_t>(context->expectedPayloadPackets) - context->payloadPacketsReceived;
}

// A buffer the camera refused packets of is given up once the camera's packets for it
// have stopped for the packet time-out and its stream is elsewhere: gone past it, or far
// behind it (a block forged ahead of the camera's). Until then the camera's own packets
// may still come: it refuses a block it has not sent yet when a forged packet made the
// stream ask for it early.
bool RefusalSettled(const GvspStream* stream, const GvspBufferContext* context, uint32_t now) {
    // A refused buffer whose last packet is within the packet time-out is kept regardless of where
    // the stream is.
    if (!Elapsed(context->timeOfLastPacket, stream->packetTimeoutMs.load(std::memory_order_relaxed), now))
        return false;
    const bool extendedIds = stream->ExtendedIds();
    const uint64_t reached = LastReachedBlock(stream);
    // No block reached yet also settles it. Far ahead means more than kLargestNearStep steps
    // beyond the last reached block.
    return reached == 0 || BlockNewer(reached, context->blockId, extendedIds) ||
           BlocksAfter(context->blockId, reached, extendedIds) > kLargestNearStep;
}

// Completes the whole buffers at the head of the queue, in order, and returns the first
// one that still lacks packets; null when no more buffers hold a block of the stream's (a
// pending leap's buffer waits until the leap is decided, and those behind it with it).
GvspBufferContext* FirstUnfinished(GvspStream* stream) {
    // CompleteBuffer unlinks the head, so Front moves on to the next buffer on each pass.
    while (GvspBufferContext* head = stream->inputList.Front()) {
        // A tentative head stops completion entirely. Whole buffers queued behind it stay in the
        // input list.
        if (head->blockId == 0 || head->tentative)
            return nullptr;
        if (!Whole(head))
            return head;
        CompleteBuffer(stream, head, kGvspBufferComplete);
    }
    return nullptr;
}

void GiveUp(GvspStream* stream, GvspBufferContext* context) {
    CompleteBuffer(stream, context, kGvspBufferIncomplete);
    Count(stream->counters.buffersFailed);
}

}  // namespace

void DeliverBuffers(GvspStream* stream, int32_t retentionMs, uint32_t now) {
    std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
    // Only the head is ever given up: whole buffers behind an unfinished head wait until it is
    // completed or abandoned.
    while (GvspBufferContext* head = FirstUnfinished(stream)) {
        // A head is abandoned when something has changed its status from receiving, or when the
        // camera refused it and the refusal is settled.
        if (head->status != kReceivingStatus || (head->refused && RefusalSettled(stream, head, now))) {
            GVSP_TRACE(kTraceErrors, 3, "GvspStreamDeliverBuffers_Impl",
                       "Tick %u: Delivering incomplete buffer (1) %llu. Missing packets = %i; Trailer received = %u",
                       now, static_cast<unsigned long long>(head->blockId), MissingPackets(head),
                       static_cast<unsigned>(head->trailerReceived));
        } else if (Elapsed(head->timeOfFirstPacket, retentionMs, now)) {
            GVSP_TRACE(kTraceErrors, 3, "GvspStreamDeliverBuffers_Impl",
                       "Tick %u: Delivering incomplete timed out buffer %llu. Missing packets = %i; Trailer received = %u",
                       now, static_cast<unsigned long long>(head->blockId), MissingPackets(head),
                       static_cast<unsigned>(head->trailerReceived));
        } else {
            // A head that is still within its retention time blocks everything behind it.
            return;
        }
        GiveUp(stream, head);
    }
}

void GiveUpReceivingBuffers(GvspStream* stream) {
    std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
    GvspBufferContext* next = nullptr;
    // next is read before the current buffer is completed, because Remove clears the buffer's
    // links.
    for (GvspBufferContext* context = stream->inputList.Front(); context && context->blockId != 0; context = next) {
        next = stream->inputList.After(context);
        // Tentative buffers are passed over but do not end the scan, unlike in FirstUnfinished.
        if (context->tentative)
            continue;
        if (Whole(context)) {
            CompleteBuffer(stream, context, kGvspBufferComplete);
            continue;
        }
        GVSP_TRACE(kTraceErrors, 3, "GvspStreamDeliverBuffers_Impl",
                   "Delivering incomplete buffer %llu: the camera began its stream again. Missing packets = %i; "
                   "Trailer received = %u",
                   static_cast<unsigned long long>(context->blockId), MissingPackets(context),
                   static_cast<unsigned>(context->trailerReceived));
        GiveUp(stream, context);
    }
}

}  // namespace GvspImp

GxStatus GvspStreamQueue(GvspStream* stream, uint32_t bufferHandle) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamQueue",
                   "Failed to queue buffer at stream, pStream is NULL (invalid parameter).");
        return GX_E_INVALID_PARAMETER;
    }
    // The pool lock alone guards the preparation below, because the packet path cannot reach this
    // buffer until it is in the input list.
    std::lock_guard<std::recursive_mutex> poolLock(stream->poolMutex);
    GvspBufferContext* context = BufferPoolGetContext(stream->pool.get(), bufferHandle);
    if (!context) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamQueue", "Failed to obtain context for buffer handle %u.", bufferHandle);
        return GX_E_INVALID_PARAMETER;
    }
    // Only a buffer that is attached and not already queued or completed may be queued. A repeated
    // queue call returns GX_S_FALSE.
    if (context->state.load(std::memory_order_acquire) != GvspContextState::Attached) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamQueue", "Referenced buffer context isn't in attached state");
        return GX_S_FALSE;
    }
    if (!context->receiveMap.Valid()) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamQueue", "Receive map pointer is NULL");
        return GX_S_FALSE;
    }
    // Not in the input list yet: the packet path does not see it until it is pushed.
    PrepareForQueue(stream, context);
    std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
    context->state.store(GvspContextState::Queued, std::memory_order_release);
    // New buffers go to the tail, behind any buffer waiting without a block, and are assigned
    // blocks in queue order.
    stream->inputList.PushBack(context);
    return GX_S_OK;
}

void GvspStreamDeliverBuffers(GvspStream* stream) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 3, "GvspStreamDeliverBuffers", "pStream parameter is NULL. Ignoring call");
        return;
    }
    // The packet lock too: completing a buffer frees its resend entries.
    std::lock_guard<std::recursive_mutex> packetLock(stream->packetMutex);
    DeliverBuffers(stream, stream->frameRetentionMs.load(std::memory_order_relaxed), Now());
}

void GvspStreamDeliverAllBuffers(GvspStream* stream) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 3, "GvspStreamDeliverAllBuffers", "pStream parameter is NULL. Ignoring call");
        return;
    }
    std::lock_guard<std::recursive_mutex> packetLock(stream->packetMutex);
    DeliverBuffers(stream, 0, Now());
}

GxStatus GvspStreamGetBuffer(GvspStream* stream, void** userContext, uint64_t* leaderBytes, uint64_t* payloadBytes,
                             uint64_t* trailerBytes, uint64_t* blockId, uint32_t* status) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamGetBuffer",
                   "Failed to get buffer from stream, pStream is NULL (invalid parameter).");
        return GX_E_INVALID_PARAMETER;
    }
    std::lock_guard<std::recursive_mutex> outputLock(stream->outputMutex);
    // Buffers come out in completion order, which is queue order.
    GvspBufferContext* context = stream->outputList.Front();
    if (!context)
        return GX_S_FALSE;
    GvspContextList<GvspBufferContext>::Remove(context);
    // A canceled buffer reports zero sizes and block id 0, but its status and user context are
    // still returned.
    const bool canceled = context->status == kGvspBufferCanceled;
    if (canceled)
        GVSP_TRACE(kTraceErrors, 3, "GvspStreamGetBuffer", "GetBuffer for canceled buffer. BlockID: %llu",
                   static_cast<unsigned long long>(context->blockId));
    if (userContext)
        *userContext = context->userContext;
    if (status)
        *status = context->status;
    if (leaderBytes)
        *leaderBytes = canceled ? 0 : context->leader.bytesStored;
    if (payloadBytes)
        *payloadBytes = canceled ? 0 : context->payload.bytesStored;
    if (trailerBytes)
        *trailerBytes = canceled ? 0 : context->trailer.bytesStored;
    if (blockId)
        *blockId = canceled ? 0 : context->blockId;
    // Back to attached, so the buffer can be queued again or detached.
    context->state.store(GvspContextState::Attached, std::memory_order_release);
    // The pipe is drained only when the output list becomes empty, matching SignalPipe, which
    // signals on the first entry.
    if (stream->outputList.Empty() && stream->eventPipe)
        DrainPipe(stream->eventPipe);
    return GX_S_OK;
}

GxStatus GvspStreamRegisterEvent(GvspStream* stream, const int* pipeFds) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamRegisterEvent",
                   "Failed to register event pStream is NULL (invalid parameter).");
        return GX_E_INVALID_PARAMETER;
    }
    std::lock_guard<std::recursive_mutex> outputLock(stream->outputMutex);
    if (pipeFds) {
        // The two descriptors are copied into the stream, so the caller's array need not outlive
        // the call.
        stream->eventPipeEnds[0] = pipeFds[0];
        stream->eventPipeEnds[1] = pipeFds[1];
        stream->eventPipe = stream->eventPipeEnds;
    } else {
        stream->eventPipe = nullptr;
    }
    // Buffers already waiting are signalled at once, because no further empty-to-non-empty
    // transition may come.
    if (stream->eventPipe && !stream->outputList.Empty())
        SignalPipe(stream->eventPipe);
    return GX_S_OK;
}

void GvspStreamFlush(GvspStream* stream) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamFlush", "Failed to flush stream, pStream is NULL (invalid parameter).");
        return;
    }
    GVSP_TRACE(kTraceApi, 4, "GvspStreamFlush", "--> ");
    std::lock_guard<std::recursive_mutex> packetLock(stream->packetMutex);
    {
        std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
        // Every queued buffer is canceled, including those without a block, and moves to the
        // output list in queue order.
        while (GvspBufferContext* head = stream->inputList.Front())
            CompleteBuffer(stream, head, kGvspBufferCanceled);
    }
    ClearWindowAndResends(stream);
    stream->frameTiming.Reset();
    GVSP_TRACE(kTraceApi, 4, "GvspStreamFlush", "<-- ");
}

GxStatus GvspStreamOnImageData(GvspStream* stream, uint64_t blockId, const void* leader, uint64_t leaderLength,
                               const void* payload, uint64_t payloadLength, const void* trailer,
                               uint64_t trailerLength, uint32_t incomplete, GvspCopyFunction copy) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamOnImageData", "Failed on image data, pStream is NULL (invalid parameter).");
        return GX_E_INVALID_PARAMETER;
    }
    // Block id 0 marks a buffer that has no block yet; taking it would stall delivery.
    if (blockId == 0 || (!leader && leaderLength) || (!payload && payloadLength) || (!trailer && trailerLength)) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamOnImageData", "Failed on image data, block id 0 or part without data "
                                                             "(invalid parameter).");
        return GX_E_INVALID_PARAMETER;
    }
    std::lock_guard<std::recursive_mutex> packetLock(stream->packetMutex);
    const uint32_t now = Now();
    GvspBufferContext* found = nullptr;
    {
        std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
        // The first buffer without a block is given this block, which ends the search, so at most
        // one buffer is newly assigned. An earlier buffer already holding the block, and not
        // tentative, is taken first.
        for (GvspBufferContext* context = stream->inputList.Front(); context;
             context = stream->inputList.After(context)) {
            if (context->blockId == 0)
                AssignBlock(context, blockId);
            if (context->blockId == blockId && !context->tentative) {
                found = context;
                break;
            }
        }
    }
    if (!found) {
        GVSP_TRACE(kTraceErrors, 4, "GvspStreamOnImageData", "Buffer underrun %llu.",
                   static_cast<unsigned long long>(blockId));
        Count(stream->counters.bufferUnderruns);
    } else {
        found->timeOfFirstPacket = now;
        found->timeOfLastPacket = now;
        // Without a trailer the buffer is never whole, and it waits for frame retention to give it
        // up.
        found->trailerReceived = trailerLength != 0;
        // A whole image handed over has no leader to wait for.
        found->leaderReceived = true;
        // With incomplete set, a buffer expecting payload packets stays short of whole. A buffer
        // with an empty payload area expects none and is still whole.
        found->payloadPacketsReceived = incomplete ? 0 : static_cast<int32_t>(found->expectedPayloadPackets);
        const std::pair<GvspArea*, std::pair<const void*, uint64_t>> parts[] = {
            {&found->leader, {leader, leaderLength}},
            {&found->payload, {payload, payloadLength}},
            {&found->trailer, {trailer, trailerLength}},
        };
        for (const auto& [area, part] : parts) {
            // Parts longer than their area are cut to it. For example, a 5000-byte payload into a
            // 4096-byte area stores 4096 bytes.
            const uint64_t length = std::min(part.second, area->size);
            // With no copy function the lengths are still recorded, but nothing is copied.
            if (copy && length)
                copy(area->data, part.first, length);
            area->bytesStored = length;
        }
    }
    // Runs even on an underrun, so heads that have timed out are still delivered.
    DeliverBuffers(stream, stream->frameRetentionMs.load(std::memory_order_relaxed), now);
    return GX_S_OK;
}
