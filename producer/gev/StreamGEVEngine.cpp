// The acquisition engine of the GigE Vision data stream: buffers move between the
// framework's queues and the stream grabber.
//
//   input queue --LowLevelQueueBuffer--> grabber (to-fill queue) --RetrieveCompletedBuffers--> output queue
#include "gev/StreamGEV.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "compression/CompressionExceptions.h"
#include "gev/StreamBufferGEV.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <stdexcept>

namespace {

// Moves stream buffers between the framework's queues and the GigE Vision stream grabber.
// PrepareGrab opens the channel, sized from the announced buffers. LowLevelQueueBuffer attaches a
// buffer and moves it to the to-fill queue, and RetrieveCompletedBuffers polls the grabber's event
// pipe and moves finished buffers on. A buffer's attachment is made once, stored on the buffer and
// reused until GxRevokeBuffer or StopGrabGEV detaches it. StopGrabGEV returns buffers still held
// by the grabber to the input queue and drops the compression state, so the next start reads the
// descriptor again.
constexpr uint32_t kAutoBufferCount = 100;

CStreamBufferGEV* AsGevBuffer(CDefaultStreamBuffer& buffer) { return dynamic_cast<CStreamBufferGEV*>(&buffer); }

// Waits until `fd` is readable; false on time-out (errno ETIME) or a poll failure.
bool WaitReadable(int fd, uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // kWaitForever blocks using poll's -1 time-out. Any other value fixes a deadline once, so a
    // wait broken off by a signal resumes with only the time that is left.
    const bool forever = timeoutMs == CStreamGEV::kWaitForever;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    for (;;) {
        const long long left =
            forever ? -1
                    : std::max<long long>(
                          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count(), 0);
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
        // With timeoutMs 0, left is 0 and poll returns at once; an empty result then reports
        // ETIME. A poll that returns 0 while time is still left loops again.
        if (ready == 0 && left == 0) {
            errno = ETIME;
            return false;
        }
    }
}

}  // namespace

// A std::exception or Compression::Exception thrown while preparing the channel becomes
// GC_ERR_LAST_ERROR_STORED, with its text stored as the last error.
GC_ERROR CStreamGEV::PrepareGrab() {
    if (IsGrabPrepared())
        return GC_ERR_SUCCESS;
    // A refused setting or descriptor is this start's failure, with its text; the framework
    // then knows that nothing runs.
    const auto fail = [](const char* text) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "%s", text);
        SetLastErrorText(GC_ERR_ERROR, text);
        return GC_ERR_LAST_ERROR_STORED;
    };
    try {
        return PrepareChannel();
    } catch (const std::exception& error) {
        return fail(error.what());
    } catch (const Compression::Exception& error) {
        return fail(error.what());
    }
}

GC_ERROR CStreamGEV::PrepareChannel() {
    const GC_ERROR decompression = UpdateDecompressor();
    // Missing compression support is not an error. Any other failure of UpdateDecompressor stops
    // the start before the stream opens.
    if (decompression != GC_ERR_SUCCESS && decompression != GC_ERR_NOT_IMPLEMENTED)
        return decompression;

    uint64_t bufferCount = AnnouncedBufferCount();
    uint64_t largest = 1;
    // In automatic mode at least 100 buffers are requested, and the size comes only from the
    // buffers. Otherwise maxNumBuffer and maxBufferSize act as floors. Example: automatic mode
    // with 3 announced 4096-byte buffers opens 100 slots of 4096 bytes.
    if (autoBufferProperties) {
        bufferCount = std::max<uint64_t>(bufferCount, kAutoBufferCount);
    } else {
        bufferCount = std::max<uint64_t>(bufferCount, maxNumBuffer);
        largest = maxBufferSize;
    }
    for (const auto& buffer : buffers) {
        // Buffers in the free pool are skipped. A compressed buffer counts by its staging size,
        // because GxQueueBuffer attaches its staging memory to the grabber rather than the buffer
        // memory.
        if (freePool.Holds(*buffer))
            continue;
        if (buffer->HasCompressedPayload()) {
            largest = std::max(largest, buffer->StagingSize());
            continue;
        }
        size_t size = 0;
        size_t sizeBytes = sizeof size;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        if (buffer->GetInfo(BUFFER_INFO_SIZE, &type, &size, &sizeBytes) == GC_ERR_SUCCESS)
            largest = std::max<uint64_t>(largest, size);
    }
    const GC_ERROR opened =
        GxOpenStream(static_cast<uint32_t>(std::min<uint64_t>(bufferCount, UINT32_MAX)), largest);
    if (opened != GC_ERR_SUCCESS)
        return opened;
    TraceQueues();
    return GC_ERR_SUCCESS;
}

// Before the grab is prepared, the buffer only waits in the input queue. A later queue update
// reaches it once the grab is prepared.
GC_ERROR CStreamGEV::SubmitBuffer(CDefaultStreamBuffer& buffer) {
    inputQueue.MoveHere(buffer);
    if (!IsGrabPrepared())
        return GC_ERR_SUCCESS;
    return LowLevelQueueBuffer(buffer);
}

GC_ERROR CStreamGEV::GxRetrieveBuffer(CStreamBufferGEV** buffer, uint32_t timeoutMs) {
    if (buffer)
        *buffer = nullptr;
    if (!streamOpen || !grabEventPipe || !grabber)
        return GC_ERR_NO_DATA;
    if (!WaitReadable(grabEventPipe->ReadEnd(), timeoutMs))
        return GC_ERR_NO_DATA;
    GxGrabResult result{};
    void* context = nullptr;
    // The returned context is the pointer that GxQueueBuffer passed to AttachBuffer, which is why
    // it is cast back to the buffer.
    const GxStatus status = grabber->RetrieveBuffer(&context, &result);
    if (status == GX_S_FALSE) {
        // The pipe rose for a buffer that a concurrent retrieval took.
        errno = ETIME;
        return GC_ERR_NO_DATA;
    }
    if (status != GX_S_OK)
        return ReportLibraryError(status);
    auto* completed = static_cast<CStreamBufferGEV*>(context);
    if (!completed)
        return ReportLibraryError(GX_E_INTERNAL);
    completed->SetGrabResult(result);
    if (buffer)
        *buffer = completed;
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::GxQueueBuffer(CStreamBufferGEV& buffer) {
    buffer.ResetState();
    // The attachment is made once per buffer and kept. Compressed buffers are attached with their
    // staging memory and size instead of their own.
    if (!buffer.GetAttachment()) {
        const bool staged = buffer.HasCompressedPayload();
        void* memory = staged ? buffer.StagingData() : buffer.GetMemory();
        const uint64_t size = staged ? buffer.StagingSize() : buffer.GetSize();
        Gx::StreamGrabber::AttachedBuffer* attachment = nullptr;
        const GxStatus status =
            grabber->AttachBuffer(buffer.LeaderArea(), CStreamBufferGEV::kLeaderAreaSize, memory, size,
                                  buffer.TrailerArea(), CStreamBufferGEV::kTrailerAreaSize, &buffer, &attachment);
        if (GxIsError(status))
            return ReportLibraryError(status);
        if (!attachment)
            return GC_ERR_RESOURCE_EXHAUSTED;
        buffer.SetAttachment(attachment);
    }
    const GxStatus status = buffer.GetAttachment()->Queue();
    if (GxIsError(status))
        return ReportLibraryError(status);
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::GxRevokeBuffer(CStreamBufferGEV& buffer) {
    Gx::StreamGrabber::AttachedBuffer* attachment = buffer.GetAttachment();
    if (!attachment)
        return GC_ERR_SUCCESS;
    // The stored pointer is cleared before Detach. Even a failed detach therefore leaves the
    // buffer without an attachment, so it is never detached twice.
    buffer.SetAttachment(nullptr);
    const GxStatus status = attachment->Detach();
    if (status != GX_S_OK)
        return ReportLibraryError(status);
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::GxFlush() {
    if (!streamOpen || !grabber)
        return GC_ERR_SUCCESS;
    const GxStatus status = grabber->Flush();
    if (GxIsError(status))
        return ReportLibraryError(status);
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::LowLevelRevokeBuffer(CDefaultStreamBuffer& buffer) {
    CStreamBufferGEV* gevBuffer = AsGevBuffer(buffer);
    return gevBuffer ? GxRevokeBuffer(*gevBuffer) : GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::LowLevelQueueBuffer(CDefaultStreamBuffer& buffer) {
    // Queueing before PrepareGrab prepares implicitly, so a failed prepare also fails the
    // queueing.
    if (!IsGrabPrepared()) {
        GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_STREAM, "Implicit prepare grab(2)");
        const GC_ERROR prepared = PrepareGrab();
        if (prepared != GC_ERR_SUCCESS)
            return prepared;
    }
    CStreamBufferGEV* gevBuffer = AsGevBuffer(buffer);
    if (!gevBuffer)
        return GC_ERR_SUCCESS;
    // Staging is sized to the current compressed payload, which is 0 when compression is off. This
    // happens before GxQueueBuffer reads the staging data and size for a new attachment.
    const GC_ERROR staged = gevBuffer->ResizeStaging(GetCompressedPayloadSize());
    if (staged != GC_ERR_SUCCESS)
        return staged;
    gevBuffer->SetDecompressor(decompressor);
    gevBuffer->SetTimestampFrequency(timestampTickFrequency);
    const GC_ERROR queued = GxQueueBuffer(*gevBuffer);
    if (queued != GC_ERR_SUCCESS)
        return queued;
    // The buffer moves to the to-fill queue only after the grabber accepted it. A failure leaves
    // it in the queue it came from.
    toFillQueue.MoveHere(buffer);
    TraceQueues();
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::RetrieveCompletedBuffers(uint32_t target) {
    if (toFillQueue.Empty())
        return GC_ERR_SUCCESS;
    BufferQueue& destination = GetQueue(target);
    const int64_t waiting = toFillQueue.Count();
    for (int count = 1; !toFillQueue.Empty(); ++count) {
        GENTL_TRACE(TRACE_LEVEL_DEBUG, TRACE_CAT_QUEUE, "Retrieving %d / %d", count, static_cast<int>(waiting));
        CStreamBufferGEV* completed = nullptr;
        // A zero time-out polls without blocking, so the loop collects only what is already
        // complete and stops at the first GC_ERR_NO_DATA.
        const GC_ERROR status = GxRetrieveBuffer(&completed, 0);
        if (status == GC_ERR_NO_DATA) {
            GENTL_TRACE(TRACE_LEVEL_DEBUG, TRACE_CAT_QUEUE, "No more completed buffers available.");
            break;
        }
        if (status != GC_ERR_SUCCESS)
            return status;
        destination.MoveHere(*completed);
    }
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::LowLevelUpdateQueues() {
    TraceQueues("Queues before LowLevelUpdateQueues");
    GC_ERROR result = GC_ERR_SUCCESS;
    if (IsGrabPrepared()) {
        if (!toFillQueue.Empty())
            result = RetrieveCompletedBuffers(QUEUE_OUTPUT);
        // Counted from the start: a buffer the engine cannot take stays where it is and must
        // not be offered again and again.
        const int64_t waiting = inputQueue.Count();
        // Example: with 3 buffers waiting, at most 3 attempts are made, even if a non-GEV buffer
        // stays at the head. The first failure stops the loop.
        for (int count = 1; result == GC_ERR_SUCCESS && count <= waiting && !inputQueue.Empty(); ++count) {
            GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_STREAM, "Queueing %d / %d", count, static_cast<int>(waiting));
            result = LowLevelQueueBuffer(static_cast<CDefaultStreamBuffer&>(*inputQueue.Oldest()));
        }
    }
    TraceQueues("Queues after LowLevelUpdateQueues");
    return result;
}

GC_ERROR CStreamGEV::FlushToBeFilledQueue(uint32_t target) {
    if (target == QUEUE_TO_FILL || toFillQueue.Empty())
        return GC_ERR_SUCCESS;
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_QUEUE, "Flushing ToBeFilledQueue...");
    // GxFlush asks the grabber to release its queued buffers, and the retrieval moves those it
    // finds to target. Any buffer still left in the to-fill queue makes the result GC_ERR_ERROR.
    const GC_ERROR flushed = GxFlush();
    if (flushed != GC_ERR_SUCCESS)
        return flushed;
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_QUEUE, "Expecting %d buffers", static_cast<int>(toFillQueue.Count()));
    const GC_ERROR retrieved = RetrieveCompletedBuffers(target);
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_QUEUE, "Remaining %d buffers", static_cast<int>(toFillQueue.Count()));
    if (retrieved != GC_ERR_SUCCESS)
        return retrieved;
    return toFillQueue.Empty() ? GC_ERR_SUCCESS : GC_ERR_ERROR;
}

GC_ERROR CStreamGEV::StopGrabGEV() {
    const GC_ERROR moved = MoveQueues(QUEUE_TO_FILL, QUEUE_INPUT);
    const GC_ERROR closed = GxCloseStream();
    // Each remaining attachment is cleared on its buffer and then detached. The status of Detach
    // does not change the result.
    for (const auto& buffer : buffers)
        if (CStreamBufferGEV* gevBuffer = AsGevBuffer(*buffer))
            if (Gx::StreamGrabber::AttachedBuffer* attachment = gevBuffer->GetAttachment()) {
                gevBuffer->SetAttachment(nullptr);
                attachment->Detach();
            }
    // The grabber has let go of everything; buffers it still held go back for the next start.
    inputQueue.TakeAllFrom(toFillQueue);
    // Clearing the map, decompressor and fingerprint makes the next UpdateDecompressor read the
    // camera's descriptor afresh.
    compressionMap = CompressionRegisterMap{};
    decompressor.reset();
    descriptorFingerprint.clear();
    // A failure to move the queues is reported ahead of a failure to close the stream.
    if (moved != GC_ERR_SUCCESS)
        return moved;
    return closed;
}
