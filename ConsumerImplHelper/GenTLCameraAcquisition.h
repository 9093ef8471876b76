// The acquisition steps of a camera and their undo.
// Part of the camera template; included only by GenTLCamera.h.
#pragma once

namespace GenTLConsumerImplHelper {

// ---- Acquisition steps

template <const char* N, class P>
void CGenTLCamera<N, P>::CheckPrepared() const {
    // The open check runs first, so a closed camera is reported as closed rather than as
    // unprepared.
    CheckProducerAndOpen();
    if (!(flags_ & kAcquisitionPrepared))
        GENICAM_THROW(LogicalErrorException, "Acquisition must be prepared first.");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::SetBufferAllocator(BufferAllocator* allocator, bool owned) {
    // Refused once prepared, because the prepared buffers were allocated through the current
    // allocator and Undo frees them through the pointer the resources keep.
    GenICam::AutoLock guard(lock_);
    if (flags_ & kAcquisitionPrepared)
        GENICAM_THROW(LogicalErrorException, "Acquisition already prepared. Call FinishAcquisition() first.");
    // Only an owned allocator is released when it is replaced; one passed with owned false stays
    // the caller's to release.
    if (allocatorOwned_ && allocator_)
        allocator_->Release();
    allocator_ = allocator;
    allocatorOwned_ = owned;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::PrepareAcquisition(size_t bufferCount) {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    if (flags_ & kAcquisitionPrepared)
        GENICAM_THROW(LogicalErrorException, "Acquisition already prepared. Call FinishAcquisition() first.");
    if (!allocator_)
        SetBufferAllocator(std::make_unique<HeapAllocator>().release(), true);
    // progress in the resources records how far setup got; Undo reverses only the steps past that
    // mark, in reverse order.
    auto resources = std::make_unique<Resources>(this, allocator_, bufferCount);
    try {
        GenApi::CIntegerPtr payloadSize(remoteDeviceNodeMap_._GetNode("PayloadSize"));
        if (!payloadSize)
            GENICAM_THROW(RuntimeException, "Failed to grab images: Camera doesn't provide payload size parameter.");
        if (!GenApi::IsReadable(payloadSize->GetAccessMode()))
            GENICAM_THROW(RuntimeException, "Failed to grab image. Camera's payload size is not readable.");
        // Raised before the first allocation so that Undo frees whatever memory was already
        // allocated when a later step fails; buffers whose memory is still null are skipped.
        resources->progress = ProgressAllocating;
        const int64_t size = payloadSize->GetValue(false, false);
        // Checked before the cast to size_t, where a negative value would become a huge size.
        if (size < 0)
            GENICAM_THROW(RuntimeException, "Failed to grab images: Camera reports a negative payload size.");
        for (auto& buffer : resources->buffers)
            buffer.memory = resources->allocator->Allocate(static_cast<size_t>(size));
        // From here Undo also revokes announced buffers: if the third of four announcements fails,
        // two handles are revoked and all four memory blocks are freed.
        resources->progress = ProgressAnnouncing;
        for (auto& buffer : resources->buffers) {
            BUFFER_HANDLE handle = nullptr;
            if (proxy_.DSAnnounceBuffer(dataStream_, buffer.memory, static_cast<size_t>(size), nullptr, &handle) !=
                GC_ERR_SUCCESS)
                ThrowProducerError("Failed to announce buffer");
            buffer.handle = handle;
        }
        EVENT_HANDLE event = nullptr;
        // progress becomes ProgressEventRegistered only after success, so Undo does not flush a
        // queue for a registration that failed.
        if (proxy_.GCRegisterEvent(dataStream_, EVENT_NEW_BUFFER, &event) != GC_ERR_SUCCESS)
            ThrowProducerError("Failed to register new buffer event");
        resources->newBufferEvent = event;
        resources->progress = ProgressEventRegistered;
    } catch (...) {
        Undo(*resources);
        throw;
    }
    grabResources_ = std::move(resources);
    flags_ |= kAcquisitionPrepared;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::QueueBufferAt(size_t index) {
    GenICam::AutoLock guard(lock_);
    CheckPrepared();
    Resources& resources = *grabResources_;
    if (index >= resources.buffers.size())
        GENICAM_THROW(LogicalErrorException, "Invalid buffer index passed to QueueBufferAt");
    // Advances progress only from setup stages and never during Undo, so requeueing a buffer while
    // the stream runs keeps ProgressStreamStarted; it is set before the producer call, so even a
    // failed first queue makes Undo flush the queue.
    if (!resources.finishing && resources.progress <= ProgressEventRegistered)
        resources.progress = ProgressQueued;
    if (proxy_.DSQueueBuffer(dataStream_, resources.buffers[index].handle) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to queue buffer");
    // queued marks a buffer held by the producer; the grab loop clears it when the buffer is
    // delivered and Undo when it is revoked.
    resources.buffers[index].queued = true;
}

template <const char* N, class P>
size_t CGenTLCamera<N, P>::FindBuffer(BUFFER_HANDLE buffer) const {
    // Linear search by handle; grabResources_ is dereferenced without a check, so callers test the
    // prepared state first.
    const auto& buffers = grabResources_->buffers;
    for (size_t index = 0; index < buffers.size(); ++index)
        if (buffers[index].handle == buffer)
            return index;
    GENICAM_THROW(LogicalErrorException, "Invalid handle passed to QueueBuffer");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::QueueBuffer(BUFFER_HANDLE buffer) {
    GenICam::AutoLock guard(lock_);
    CheckPrepared();
    // QueueBufferAt takes lock_ again on the same thread and repeats the check.
    QueueBufferAt(FindBuffer(buffer));
}

template <const char* N, class P>
void CGenTLCamera<N, P>::StartAcquisition() {
    GenICam::AutoLock guard(lock_);
    CheckPrepared();
    // TLParamsLocked is set to 1 before the stream starts, only when the camera offers it
    // writable; StopAcquisition sets it back to 0.
    GenApi::CIntegerPtr locked(remoteDeviceNodeMap_._GetNode("TLParamsLocked"));
    if (locked && GenApi::IsWritable(locked->GetAccessMode()))
        locked->SetValue(1, true);
    if (proxy_.DSStartAcquisition(dataStream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to start the acquisition (DSStartAcquisition failed)");
    // progress rises only after the producer call succeeded, and not while Undo is finishing.
    if (grabResources_ && !grabResources_->finishing)
        grabResources_->progress = ProgressStreamStarted;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::ExecuteAcquisitionStart() {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    GenApi::CCommandPtr command(remoteDeviceNodeMap_._GetNode("AcquisitionStart"));
    command->Execute(true);
    // From ProgressCameraAcquiring on, Undo executes AcquisitionStop.
    if (grabResources_ && !grabResources_->finishing)
        grabResources_->progress = ProgressCameraAcquiring;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::ExecuteAcquisitionStop() {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    GenApi::CCommandPtr command(remoteDeviceNodeMap_._GetNode("AcquisitionStop"));
    command->Execute(true);
    // Only lowers progress, so executing a stop on a stream that never started leaves
    // ProgressQueued as it is.
    if (grabResources_ && !grabResources_->finishing && grabResources_->progress > ProgressStreamStarted)
        grabResources_->progress = ProgressStreamStarted;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::StopAcquisition() {
    GenICam::AutoLock guard(lock_);
    CheckPrepared();
    // The result is held back so that progress and TLParamsLocked are reset even when the producer
    // call fails; the error is raised last.
    const GC_ERROR result = proxy_.DSStopAcquisition(dataStream_, ACQ_STOP_FLAGS_DEFAULT);
    if (grabResources_ && !grabResources_->finishing)
        grabResources_->progress = ProgressQueued;
    GenApi::CIntegerPtr locked(remoteDeviceNodeMap_._GetNode("TLParamsLocked"));
    if (locked && GenApi::IsWritable(locked->GetAccessMode()))
        locked->SetValue(0, true);
    if (result != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to stop the acquisition (DSStopAcquisition failed)");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::FinishAcquisition() {
    GenICam::AutoLock guard(lock_);
    CheckPrepared();
    // Taken out before Undo so that the stop calls Undo makes find grabResources_ empty and change
    // no progress; the prepared flag is cleared only afterwards because StopAcquisition checks it.
    std::unique_ptr<Resources> resources = std::move(grabResources_);
    if (resources)
        Undo(*resources);
    flags_ &= ~kAcquisitionPrepared;
}

template <const char* N, class P>
void CGenTLCamera<N, P>::Undo(Resources& resources) {
    // finishing keeps the step methods from moving progress while Undo calls them.
    resources.finishing = true;
    // Steps run in the reverse order of setup; stop errors are swallowed so that buffers are still
    // revoked and freed when the device no longer answers.
    if (resources.progress > ProgressStreamStarted) {
        try {
            ExecuteAcquisitionStop();
        } catch (const GenICam::GenericException&) {
        }
    }
    if (resources.progress > ProgressQueued) {
        try {
            StopAcquisition();
        } catch (const GenICam::GenericException&) {
        }
    }
    // Producer results of unregistering, flushing and revoking are ignored for the same reason.
    if (resources.progress > ProgressAnnouncing) {
        if (resources.newBufferEvent) {
            proxy_.GCUnregisterEvent(dataStream_, EVENT_NEW_BUFFER);
            resources.newBufferEvent = nullptr;
        }
        if (resources.progress > ProgressEventRegistered)
            proxy_.DSFlushQueue(dataStream_, ACQ_QUEUE_ALL_DISCARD);
    }
    if (resources.progress > ProgressAllocating) {
        for (auto& buffer : resources.buffers) {
            if (!buffer.handle)
                continue;
            void* memory = nullptr;
            void* privateData = nullptr;
            proxy_.DSRevokeBuffer(dataStream_, buffer.handle, &memory, &privateData);
            buffer.handle = nullptr;
            buffer.queued = false;
        }
    }
    if (resources.progress > ProgressCreated && resources.allocator) {
        for (auto& buffer : resources.buffers) {
            if (!buffer.memory)
                continue;
            void* memory = buffer.memory;
            buffer.memory = nullptr;
            resources.allocator->Free(memory);
        }
    }
    // Reset so that a second Undo on the same resources does nothing.
    resources.progress = ProgressCreated;
    resources.buffers.clear();
}

}  // namespace GenTLConsumerImplHelper
