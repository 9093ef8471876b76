// Starting and stopping the data stream's acquisition engine.
#include "framework/DefaultStream.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

GC_ERROR CDefaultStream::StopEngine() {
    const GC_ERROR stopped = StopGrab();
    const GC_ERROR finished = FinishGrab();
    return stopped != GC_ERR_SUCCESS ? stopped : finished;
}

void CDefaultStream::PrepareStaging() {
    if (UpdateDecompressor() != GC_ERR_SUCCESS)
        return;
    const uint64_t stagingSize = GetStagingSize();
    if (stagingSize == 0)
        return;
    // Resized where they sit: moving them through a scratch queue and back would count
    // as arrivals in the to-fill queue (StreamStartedFrameCount).
    bool engineBufferMismatch = false;
    for (const auto& buffer : buffers) {
        if (unqueuedQueue.Holds(*buffer) || inputQueue.Holds(*buffer))
            buffer->ResizeStaging(stagingSize);
        else if (toFillQueue.Holds(*buffer) && buffer->StagingSize() != stagingSize)
            engineBufferMismatch = true;
    }
    // Buffers the engine holds with the wrong staging go back to the input queue.
    if (engineBufferMismatch) {
        FinishGrab();
        for (const auto& buffer : buffers)
            if (inputQueue.Holds(*buffer))
                buffer->ResizeStaging(stagingSize);
    }
}

GC_ERROR CDefaultStream::StartAcquisition(ACQ_START_FLAGS iStartFlags, uint64_t iNumToAcquire) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (acquiring)
        return GC_ERR_RESOURCE_IN_USE;
    if (iNumToAcquire == 0)
        return GC_ERR_INVALID_PARAMETER;
    if (!announceAnytimeEnable && AnnouncedBufferCount() == 0)
        return GC_ERR_INVALID_BUFFER;
    PrepareStaging();
    if (iStartFlags != ACQ_START_FLAGS_DEFAULT)
        return GC_ERR_NOT_IMPLEMENTED;

    acquiring = true;
    deliveredCount = 0;
    numToAcquire = iNumToAcquire;
    // A failed start must not leave the stream reporting that it grabs: the consumer
    // could neither start again (-1004) nor tell that nothing runs.
    const GC_ERROR prepared = PrepareGrab();
    if (prepared != GC_ERR_SUCCESS) {
        acquiring = false;
        return prepared;
    }
    UpdateQueues();
    const GC_ERROR started = StartGrab();
    if (started != GC_ERR_SUCCESS) {
        StopEngine();
        acquiring = false;
    }
    return started;
}

GC_ERROR CDefaultStream::StopAcquisition(ACQ_STOP_FLAGS iStopFlags) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (!acquiring)
        return GC_ERR_RESOURCE_IN_USE;
    UpdateQueues();
    if (iStopFlags != ACQ_STOP_FLAGS_DEFAULT && iStopFlags != ACQ_STOP_FLAGS_KILL)
        return GC_ERR_NOT_IMPLEMENTED;
    acquiring = false;
    return StopEngine();
}
