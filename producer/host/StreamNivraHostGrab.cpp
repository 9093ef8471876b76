// The host data stream's acquisition: the consumer-buffer slots the framework's engine
// calls, start and stop with the internal camera buffers, and the grab thread.
#include "host/StreamNivraHost.h"

#include "api/GenTLTrace.h"

#include <cerrno>
#include <exception>
#include <poll.h>
#include <string>

namespace {

// Passed as the timeout to the base's retrieve, so a retrieve returns at once instead of waiting.
// The grab thread only retrieves after poll has reported the grabber's event readable.
constexpr uint32_t kNoWait = 0;

}  // namespace

// --- the camera side: the base's GVSP grabber --------------------------------------------

GC_ERROR CStreamNivraHost::CameraOpen(uint32_t numberOfBuffers, uint64_t bufferSize) {
    // The explicit CStreamGEV:: calls reach the base's grabber and bypass this class's overrides
    // of the same methods, which serve the consumer buffers. Every Camera* helper follows this
    // split.
    return CStreamGEV::GxOpenStream(numberOfBuffers, bufferSize);
}

int CStreamNivraHost::CameraGrabEventDescriptor() {
    SignalPipe* pipe = CStreamGEV::GetGrabEventHandle();
    // This is -1 when the base has no grab event. poll ignores a negative descriptor, so the grab
    // thread would then wake only for termination.
    return pipe ? pipe->ReadEnd() : -1;
}

GC_ERROR CStreamNivraHost::CameraRetrieve(CStreamBufferGEV** buffer) {
    return CStreamGEV::GxRetrieveBuffer(buffer, kNoWait);
}

GC_ERROR CStreamNivraHost::CameraQueue(CStreamBufferGEV& buffer) { return CStreamGEV::GxQueueBuffer(buffer); }

GC_ERROR CStreamNivraHost::CameraRevoke(CStreamBufferGEV& buffer) { return CStreamGEV::GxRevokeBuffer(buffer); }

GC_ERROR CStreamNivraHost::CameraFlush() { return CStreamGEV::GxFlush(); }

// --- the consumer buffers ---------------------------------------------------------------

GC_ERROR CStreamNivraHost::GxOpenStream(uint32_t, uint64_t) {
    // The grabber fills the internal buffers, not the consumer's: their count and size count.
    const uint64_t cameraPayload = payloadController ? payloadController->getCameraPayloadSize() : 0;
    const GC_ERROR opened = CameraOpen(kInternalBufferCount, cameraPayload);
    // The open bit is set only when the grabber opened; the count and size the consumer passed are
    // unused.
    if (opened == GC_ERR_SUCCESS)
        flags |= kOpenBit;
    return opened;
}

// Consumers are handed readyEvent's pipe, not the grabber's event that CameraGrabEventDescriptor
// reads. The result is null when readyEvent is missing.
SignalPipe* CStreamNivraHost::GetGrabEventHandle() { return readyEvent ? readyEvent->signalPipe() : nullptr; }

// The timeout is ignored: the result comes from a single retrieve on queues.
GC_ERROR CStreamNivraHost::GxRetrieveBuffer(CStreamBufferGEV** buffer, uint32_t) {
    // Cleared first, so the caller sees null on every failure path.
    if (buffer)
        *buffer = nullptr;
    if (!queues)
        return GC_ERR_NO_DATA;
    CStreamBufferGEV* taken = nullptr;
    // Only Delivered hands out the buffer. Both other outcomes report GC_ERR_NO_DATA, and the
    // empty-but-signalled case also traces a warning.
    switch (queues->retrieve(taken)) {
    case HostStreamQueues<CStreamBufferGEV>::Retrieval::NotSignalled:
        return GC_ERR_NO_DATA;
    case HostStreamQueues<CStreamBufferGEV>::Retrieval::SignalledButEmpty:
        GENTL_TRACE(TRACE_LEVEL_WARNING, TRACE_CAT_STREAM,
                    "CStreamNivraHost::GxRetrieveBuffer: Error. Non-empty queue was signalled but queue was actually "
                    "empty?");
        return GC_ERR_NO_DATA;
    case HostStreamQueues<CStreamBufferGEV>::Retrieval::Delivered:
        break;
    }
    if (buffer)
        *buffer = taken;
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamNivraHost::GxQueueBuffer(CStreamBufferGEV& buffer) {
    if (!queues)
        return GC_ERR_NOT_INITIALIZED;
    queues->queueForFill(&buffer);
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamNivraHost::GxRevokeBuffer(CStreamBufferGEV& buffer) {
    // Succeeds whether or not queues exists.
    if (queues)
        queues->revoke(&buffer);
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamNivraHost::GxFlush() {
    if (queues)
        queues->flush();
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamNivraHost::GxCloseStream() {
    // Only the open bit is cleared; a running acquisition is not stopped here.
    flags &= ~kOpenBit;
    return CStreamGEV::GxCloseStream();
}

void CStreamNivraHost::GxDestroyStreamGrabber() {
    // Stops first, so the grab thread is joined and the internal buffers are taken back from the
    // grabber before the base destroys it.
    OnAcquisitionStop();
    CStreamGEV::GxDestroyStreamGrabber();
    // The events stay: the base also destroys the grabber to make a new one (another
    // transmission type), and the stream must still signal and stop after that.
    if (queues)
        queues->clear();
}

// --- start and stop ---------------------------------------------------------------------

GC_ERROR CStreamNivraHost::OnAcquisitionStart() {
    // A byte left by the previous stop would end the new grab thread at once.
    resetEvent(terminationEvent.get());
    // Each of these conditions makes the start a no-op that still reports success, so a second
    // call does not start a second thread.
    if (!IsStreamOpen() || IsStarted() || !queues || !terminationEvent)
        return GC_ERR_SUCCESS;
    // The intrinsics, frame size and tables follow the configuration of this acquisition.
    imageProcessor->setup(registers, ProducerHost::processingSettingsOf(payloadController));

    // Each internal buffer gets the camera payload size, the same value GxOpenStream passed to the
    // grabber.
    const uint64_t cameraPayload = payloadController ? payloadController->getCameraPayloadSize() : 0;
    for (uint32_t i = 0; i < kInternalBufferCount; ++i) {
        auto buffer = std::make_unique<CStreamBufferGEV>(i, handle);
        buffer->Announce(static_cast<size_t>(cameraPayload), nullptr, nullptr);
        buffer->SetTimestampFrequency(timestampTickFrequency);
        // The reference is taken before the move: the unique_ptr changes hands but the buffer
        // itself stays at the same address.
        CStreamBufferGEV& queued = *buffer;
        // Stored before queuing, so when CameraQueue fails this buffer is already in
        // internalBuffers and releaseInternalBuffers revokes it with the rest.
        internalBuffers.push_back(std::move(buffer));
        const GC_ERROR status = CameraQueue(queued);
        if (status != GC_ERR_SUCCESS) {
            releaseInternalBuffers();
            return status;
        }
    }
    // The thread starts only after all kInternalBufferCount buffers are queued. The started bit is
    // set after it, so a stop only joins a thread that was created.
    grabThread = std::thread(&CStreamNivraHost::grabLoop, this);
    flags |= kStartedBit;
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamNivraHost::OnAcquisitionStop() {
    if (!IsStarted())
        return GC_ERR_SUCCESS;
    // The termination byte wakes the thread's poll. join waits for the thread to end before the
    // buffers it requeues are released.
    signalEvent(terminationEvent.get());
    if (grabThread.joinable())
        grabThread.join();
    flags &= ~kStartedBit;
    // Runs after join, so no grab thread touches the internal buffers while they are flushed and
    // revoked.
    releaseInternalBuffers();
    return GC_ERR_SUCCESS;
}

void CStreamNivraHost::releaseInternalBuffers() {
    if (internalBuffers.empty())
        return;
    // Everything the grabber holds comes back first: it must not write into freed memory.
    CameraFlush();
    CStreamBufferGEV* returned = nullptr;
    // Drains every buffer the flush handed back; the loop ends at the first failed or empty
    // retrieve.
    while (CameraRetrieve(&returned) == GC_ERR_SUCCESS && returned != nullptr) {
    }
    for (const auto& buffer : internalBuffers)
        CameraRevoke(*buffer);
    // Destroys the buffers, after the grabber has revoked each of them.
    internalBuffers.clear();
}

// --- the grab thread --------------------------------------------------------------------

void CStreamNivraHost::grabLoop() {
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_CALL, "--> Entry to %s", "grabLoop");
    // Entry 0 is the termination event and entry 1 is the grabber's event; both are watched only
    // for POLLIN.
    pollfd descriptors[2] = {{terminationEvent->readEnd(), POLLIN, 0}, {CameraGrabEventDescriptor(), POLLIN, 0}};
    try {
        // Loops while terminationEvent->wait() returns nonzero. Inside, poll blocks with no
        // timeout (-1).
        while (terminationEvent->wait() != 0) {
            // Cleared each round so that revents left from the previous round cannot trigger a
            // branch.
            descriptors[0].revents = descriptors[1].revents = 0;
            const int ready = poll(descriptors, 2, -1);
            // A signal that interrupts poll does not stop the thread; the poll is retried.
            if (ready < 0 && errno == EINTR)
                continue;
            // Any other poll error ends the thread like a termination request. Termination is
            // checked before the camera entry, so it wins when both are ready.
            if (ready < 0 || (descriptors[0].revents & POLLIN) != 0) {
                GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_GRAB, "grab loop: woke up because of termination request.");
                break;
            }
            if ((descriptors[1].revents & POLLIN) == 0)
                continue;

            // The retrieve does not wait, which is enough because poll reported the grabber's
            // event readable.
            CStreamBufferGEV* cameraBuffer = nullptr;
            const GC_ERROR status = CameraRetrieve(&cameraBuffer);
            // With no buffer there is nothing to requeue, so the round is skipped.
            if (cameraBuffer == nullptr) {
                GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_GRAB, "grab loop: Stream returned nullptr?");
                continue;
            }
            if (status != GC_ERR_SUCCESS)
                GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_GRAB, "grab loop: Failed to grab buffer: status = 0x%08x",
                            static_cast<uint32_t>(status));
            else
                deliverFrame(*cameraBuffer);

            // The buffer is requeued whether the frame was delivered, dropped or failed, so the
            // grabber keeps its buffers in rotation.
            const GC_ERROR requeued = CameraQueue(*cameraBuffer);
            if (requeued != GC_ERR_SUCCESS)
                GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_GRAB, "grab loop: Queue buffer failed: status = 0x%08x",
                            static_cast<uint32_t>(requeued));
        }
    } catch (const std::exception& error) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_GRAB, "grab loop: Exception occurred: %s", error.what());
    } catch (...) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_GRAB, "grab loop: Unknown exception occurred");
    }
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_GRAB, "grab loop: exiting loop.");
}

void CStreamNivraHost::deliverFrame(CStreamBufferGEV& cameraBuffer) {
    // The mode is read once per frame, so takeForFrame and deliver use the same mode even if
    // handlingMode changes meanwhile.
    const auto mode = static_cast<BufferHandlingMode>(handlingMode.load());
    CStreamBufferGEV* consumerBuffer = queues->takeForFrame(mode);
    // With no consumer buffer the frame is dropped and counted. grabLoop still returns the camera
    // buffer to the grabber.
    if (consumerBuffer == nullptr) {
        framesWithoutBuffer.fetch_add(1);
        GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_GRAB,
                    "grab loop: Buffer grabbed but no user input buffer available, block ID = %d.",
                    static_cast<int>(cameraBuffer.ReadFill([](const BufferFillState& fill) { return fill.frameId; })));
        return;
    }
    if (!imageProcessor->process(cameraBuffer, *consumerBuffer)) {
        // Kept back for the next frame, a buffer the frame cannot go into would take every
        // later frame the same way: the consumer gets it, incomplete, with the reason.
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_GRAB, "grab loop: processing of buffer failed.");
        // Falls back to GC_ERR_ERROR when the processor failed without reporting a status, so a
        // failed buffer never carries success.
        const GC_ERROR reason =
            imageProcessor->failureStatus() != GC_ERR_SUCCESS ? imageProcessor->failureStatus() : GC_ERR_ERROR;
        consumerBuffer->SetFillFailure(reason, imageProcessor->failureText());
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_GRAB, "grab loop: buffer %llu delivered incomplete (%d): %s",
                    static_cast<unsigned long long>(consumerBuffer->GetIndex()), static_cast<int>(reason),
                    imageProcessor->failureText());
    }
    // The consumer buffer is delivered whether or not processing succeeded.
    queues->deliver(consumerBuffer, mode);
}
