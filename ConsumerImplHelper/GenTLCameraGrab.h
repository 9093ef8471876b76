// Buffer description and the continuous grab of a camera.
// Part of the camera template; included only by GenTLCamera.h.
#pragma once

namespace GenTLConsumerImplHelper {

// ---- Continuous grabbing

template <const char* N, class P>
template <class T>
void CGenTLCamera<N, P>::GetBufferInfo(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command, T& value) const {
    // Only the producer is checked and lock_ is not taken; the producer may write up to sizeof(T)
    // bytes into value, so T must match the size of the command's data type.
    CheckProducer();
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof(T);
    if (proxy_.DSGetBufferInfo(dataStream_, buffer, command, &type, &value, &size) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to get buffer info (cmd=" + std::to_string(command) + ")");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::GetBufferPartInfo(BUFFER_HANDLE buffer, uint32_t partIndex, BUFFER_PART_INFO_CMD command,
                                           uint64_t& value) const {
    CheckProducer();
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof value;
    // The failing status is put into the message together with the command and the part index.
    const GC_ERROR result = proxy_.DSGetBufferPartInfo(dataStream_, buffer, partIndex, command, &type, &value, &size);
    if (result != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to get buffer part info (cmd=" + std::to_string(command) +
                           ", partIdx=" + std::to_string(partIndex) + ", status=" + std::to_string(result) + ")");
}

template <const char* N, class P>
void CGenTLCamera<N, P>::GetBufferParts(const GrabResult& result, std::vector<PartInfo>& parts) const {
    GenICam::AutoLock guard(lock_);
    CheckProducerAndOpen();
    parts.clear();
    // A single-part payload becomes one part built from the fields the grab loop already read.
    if (result.payloadType != PAYLOAD_TYPE_MULTI_PART) {
        PartInfo part;
        part.base = result.base;
        part.dataSize = result.sizeFilled;
        part.dataFormat = result.pixelFormat;
        // Width and height are queried only for an image payload; other payloads keep the part's
        // defaults.
        if (result.payloadType == PAYLOAD_TYPE_IMAGE) {
            part.partType = Intensity;
            GetBufferInfo(result.bufferHandle, BUFFER_INFO_WIDTH, part.width);
            GetBufferInfo(result.bufferHandle, BUFFER_INFO_HEIGHT, part.height);
        } else {
            part.partType = Other;
        }
        parts.push_back(part);
        return;
    }
    uint32_t count = 0;
    if (proxy_.DSGetNumBufferParts(dataStream_, result.bufferHandle, &count) != GC_ERR_SUCCESS)
        ThrowProducerError("Failed to get number of buffer parts");
    // Multi-part buffers are described part by part through the producer's part queries, and any
    // failing query raises an exception.
    parts.resize(count);
    for (uint32_t index = 0; index < count; ++index) {
        PartInfo& part = parts[index];
        uint64_t value = 0;
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_BASE, value);
        // The producer reports the part address as a 64-bit integer.
        part.base = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_DATA_SIZE, value);
        part.dataSize = static_cast<size_t>(value);
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_WIDTH, value);
        part.width = static_cast<size_t>(value);
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_HEIGHT, value);
        part.height = static_cast<size_t>(value);
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_XOFFSET, value);
        part.offsetX = static_cast<size_t>(value);
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_YOFFSET, value);
        part.offsetY = static_cast<size_t>(value);
        // These two are filled in place, so they must be 64-bit fields.
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_DATA_FORMAT, part.dataFormat);
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_DATA_PURPOSE_ID, part.dataPurposeId);
        GetBufferPartInfo(result.bufferHandle, index, BUFFER_PART_INFO_DATA_TYPE, value);
        constexpr uint64_t kRgb8 = 0x02180014;
        switch (value) {
        case PART_DATATYPE_3D_IMAGE: part.partType = Range; break;
        case PART_DATATYPE_CONFIDENCE_MAP: part.partType = Confidence; break;
        // A 2D image part whose data format is kRgb8 is classed as Range; any other 2D image part
        // is classed as Intensity.
        case PART_DATATYPE_2D_IMAGE: part.partType = part.dataFormat == kRgb8 ? Range : Intensity; break;
        default: part.partType = Other; break;
        }
    }
}

template <const char* N, class P>
void CGenTLCamera<N, P>::EndGrab() {
    // Runs on every way out of the grab loop, normal or by exception, and after a failed setup.
    GenICam::AutoLock guard(lock_);
    // The grab may have been finished meanwhile (the producer shut down, say); the loop
    // still ends cleanly and the signal is raised.
    if (flags_ & kAcquisitionPrepared) {
        try {
            FinishAcquisition();
        } catch (const GenICam::GenericException& e) {
            // Failures are only logged so that the flag is still cleared and the signal still
            // raised.
            std::cerr << "Failed to finish the acquisition after grabbing: " << e.GetDescription() << std::endl;
        }
    }
    // The flag is cleared before the signal is raised, both under lock_, so a StopGrabbing woken
    // by the signal finds the grab over.
    flags_ &= ~kGrabbing;
    grabFinished_.Set();
}

template <const char* N, class P>
void CGenTLCamera<N, P>::GrabContinuous(size_t bufferCount, uint32_t timeoutMs, GrabCallback callback) {
    // Held through setup and released before the loop, so StopGrabbing and other callers can take
    // lock_ while the loop waits.
    Lock setup(lock_);
    CheckProducerAndOpen();
    if (flags_ & kGrabbing)
        GENICAM_THROW(LogicalErrorException, "Continuous grabbing already has been started. Stop it first.");
    // Also fails when the acquisition was prepared by hand and not finished.
    PrepareAcquisition(bufferCount);
    // A signal a loop that ended by itself left behind would let the next StopGrabbing
    // return before this loop has cleaned up.
    grabFinished_.Clear();
    try {
        // All buffers are queued before the stream and the camera start.
        for (size_t index = 0; index < bufferCount; ++index)
            QueueBufferAt(index);
        StartAcquisition();
        ExecuteAcquisitionStart();
        // The grabbing flag is set only once every step has succeeded; a failure undoes the setup
        // through EndGrab, which also raises the signal.
        flags_ |= kGrabbing;
    } catch (...) {
        EndGrab();
        throw;
    }
    // Copied while locked, because the wait below runs on this handle without lock_.
    const EVENT_HANDLE newBufferEvent = grabResources_->newBufferEvent;
    setup.unlock();

    try {
        for (;;) {
            GrabResult result;
            std::vector<PartInfo> parts;
            {
                GenICam::AutoLock guard(lock_);
                // A camera closed meanwhile throws here, which ends the grab through the catch
                // below.
                CheckProducerAndOpen();
            }
            unsigned char eventData[16] = {};
            size_t eventSize = sizeof eventData;
            const GC_ERROR wait =
                proxy_.EventGetData(newBufferEvent, eventData, &eventSize, static_cast<uint64_t>(timeoutMs));
            // GC_ERR_ABORT is what the wait returns after StopGrabbing kills the event; the loop
            // then ends without calling the callback.
            if (wait == GC_ERR_ABORT) {
                EndGrab();
                return;
            }
            // A timeout or a failed wait still reaches the callback, with no buffer.
            if (wait == GC_ERR_TIMEOUT) {
                result.status = Timeout;
            } else if (wait != GC_ERR_SUCCESS) {
                result.status = Failed;
            } else {
                BUFFER_HANDLE buffer = nullptr;
                // The new-buffer event data starts with the handle of the filled buffer.
                std::memcpy(&buffer, eventData, sizeof buffer);
                {
                    GenICam::AutoLock guard(lock_);
                    CheckPrepared();
                    // FindBuffer throws for a handle that is not part of this grab, which ends the
                    // grab.
                    grabResources_->buffers[FindBuffer(buffer)].queued = false;
                }
                result.bufferHandle = buffer;
                bool incomplete = false;
                GetBufferInfo(buffer, BUFFER_INFO_IS_INCOMPLETE, incomplete);
                // An incomplete buffer is reported as Failed without payload details but keeps its
                // handle, so it is queued again after the callback.
                if (incomplete) {
                    result.status = Failed;
                } else {
                    GetBufferInfo(buffer, BUFFER_INFO_PAYLOADTYPE, result.payloadType);
                    GetBufferInfo(buffer, BUFFER_INFO_SIZE_FILLED, result.sizeFilled);
                    if (result.payloadType == PAYLOAD_TYPE_IMAGE)
                        GetBufferInfo(buffer, BUFFER_INFO_PIXELFORMAT, result.pixelFormat);
                    GetBufferInfo(buffer, BUFFER_INFO_BASE, result.base);
                    GetBufferInfo(buffer, BUFFER_INFO_FRAMEID, result.frameId);
                    GetBufferInfo(buffer, BUFFER_INFO_TIMESTAMP, result.timestamp);
                    GetBufferParts(result, parts);
                }
            }
            // The callback runs without lock_; returning false ends the grab, and that round's
            // buffer is not queued again.
            if (!callback(result, parts)) {
                EndGrab();
                return;
            }
            // A failed wait delivered no buffer: there is nothing to queue again.
            if (result.status != Timeout && result.bufferHandle)
                QueueBuffer(result.bufferHandle);
        }
    } catch (...) {
        // Exceptions from the callback or the producer also finish the acquisition before they are
        // rethrown.
        EndGrab();
        throw;
    }
}

template <const char* N, class P>
template <class Listener>
void CGenTLCamera<N, P>::GrabContinuous(size_t bufferCount, uint32_t timeoutMs, Listener* listener,
                                        bool (Listener::*function)(GrabResult, std::vector<PartInfo>)) {
    {
        // The duplicate check runs before the pointers are validated; the other overload repeats
        // it under its own lock.
        GenICam::AutoLock guard(lock_);
        CheckProducerAndOpen();
        if (flags_ & kGrabbing)
            GENICAM_THROW(LogicalErrorException, "Continuous grabbing already has been started. Stop it first.");
    }
    if (!listener)
        GENICAM_THROW(InvalidArgumentException, "GrabContinuous(): Pointer to class instance must not be nullptr!");
    if (!function)
        GENICAM_THROW(InvalidArgumentException, "GrabContinuous(): Pointer to member function must not be nullptr!");
    GrabContinuous(bufferCount, timeoutMs, [listener, function](GrabResult result, std::vector<PartInfo> parts) {
        return (listener->*function)(std::move(result), std::move(parts));
    });
}

template <const char* N, class P>
void CGenTLCamera<N, P>::StopGrabbing() {
    Lock guard(lock_);
    CheckProducerAndOpen();
    // Killing the event makes the loop's pending wait return GC_ERR_ABORT.
    if (grabResources_ && grabResources_->newBufferEvent)
        proxy_.EventKill(grabResources_->newBufferEvent);
    if (flags_ & kGrabbing) {
        // lock_ is released for the wait because EndGrab needs it to finish the acquisition and
        // raise the signal.
        guard.unlock();
        grabFinished_.Wait();
        guard.lock();
        // Consuming the signal leaves it unset for the next grab.
        grabFinished_.Consume();
    }
    flags_ &= ~kGrabbing;
}

}  // namespace GenTLConsumerImplHelper
