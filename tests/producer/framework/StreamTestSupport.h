// A data stream with a scripted acquisition engine, and a buffer whose fill state the
// tests write as a filler would. No device is needed: the stream is made directly.
#pragma once

#include "compression/CompressionExceptions.h"
#include "compression/Decompressor.h"
#include "framework/DefaultStream.h"
#include "framework/PortInfo.h"
#include "framework/UrlInfo.h"

#include <gentl/GenTL.h>

#include <sys/ioctl.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace stream_test {

// Handed to the base stream as the second constructor argument of every TestStream.
constexpr GenTLHandle kDeviceHandle = 0x7770;
// GetInfo answers STREAM_INFO_ID with this text and GetID returns it too, so both ways of asking
// for the stream's ID agree.
constexpr const char* kStreamId = "Stream0";

// Re-exposes the base's protected fill state, library status and library text, so a test can write
// a buffer as a filler would and read back what the stream made of it.
class TestBuffer : public CDefaultStreamBuffer {
public:
    using CDefaultStreamBuffer::CDefaultStreamBuffer;
    using CDefaultStreamBuffer::fill;
    using CDefaultStreamBuffer::libraryStatus;
    using CDefaultStreamBuffer::libraryText;

    // What a filler of one complete image leaves behind.
    void FillImage(uint64_t frameId) {
        // Sets each fill field that a finished image would set. The timestamp is derived from the
        // frame ID: frame 3 gets 1003. A test can therefore tell frames apart by either field.
        fill.newData = true;
        fill.frameId = frameId;
        fill.timestamp = 1000 + frameId;
        fill.payloadType = PAYLOAD_TYPE_IMAGE;
        fill.width = 640;
        fill.height = 480;
        // Both sizes are 640 × 480 = 307200, one byte for each pixel of the width and height set
        // above.
        fill.filledSize = fill.dataSize = 640 * 480;
        fill.deliveredImageHeight = 480;
    }
};

// Minimal stream information: an ID and a TL type.
class TestStreamInfo : public IEnumerationInfo {
public:
    // Follows the size-query convention. A null buffer only reports the needed size. A buffer that
    // is too small gets BUFFER_TOO_SMALL and *size is left as passed. Otherwise the text is copied
    // with its terminator. Every command except ID and TL type is NOT_IMPLEMENTED.
    GC_ERROR GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) override {
        const char* text = command == STREAM_INFO_ID ? kStreamId : command == STREAM_INFO_TLTYPE ? "GEV" : nullptr;
        if (!text)
            return GC_ERR_NOT_IMPLEMENTED;
        const size_t needed = std::strlen(text) + 1;
        *type = INFO_DATATYPE_STRING;
        if (!buffer) {
            *size = needed;
            return GC_ERR_SUCCESS;
        }
        // "Stream0" needs 8 bytes. A caller offering 7 gets BUFFER_TOO_SMALL, and *size stays 7.
        if (*size < needed)
            return GC_ERR_BUFFER_TOO_SMALL;
        std::memcpy(buffer, text, needed);
        *size = needed;
        return GC_ERR_SUCCESS;
    }
    // Answers only the TL type value, 7. The int32 is written straight into buffer, so a caller
    // must pass a non-null buffer with room for four bytes; *size is then set to 4.
    GC_ERROR GetPrivateInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) override {
        if (command != MODULE_PRIVATE_INFO_TL_TYPE_VALUE)
            return GC_ERR_NOT_IMPLEMENTED;
        const int32_t value = 7;
        *type = INFO_DATATYPE_INT32;
        std::memcpy(buffer, &value, sizeof value);
        *size = sizeof value;
        return GC_ERR_SUCCESS;
    }
    const char* GetID() override { return kStreamId; }
    // The info holds no state, so a fresh instance is an exact copy.
    std::shared_ptr<IEnumerationInfo> Clone() override { return std::make_shared<TestStreamInfo>(); }
};

// The engine moves buffers only when told to: Step() finishes the oldest buffer being
// filled and takes the input queue for filling, as a running engine would.
class TestStream : public CDefaultStream {
public:
    TestStream() : CDefaultStream(std::make_shared<TestStreamInfo>(), kDeviceHandle) {}
    // Close runs here while TestStream is still the dynamic type. Any virtual hook it calls
    // therefore reaches the overrides below and their counters; from the base destructor it could
    // not.
    ~TestStream() override { CDefaultStream::Close(); }

    using CDefaultStream::acquiring;
    using CDefaultStream::announceAnytimeEnable;
    using CDefaultStream::buffers;
    using CDefaultStream::deliveredCount;
    using CDefaultStream::freePool;
    using CDefaultStream::GetQueue;
    using CDefaultStream::inputQueue;
    using CDefaultStream::numToAcquire;
    using CDefaultStream::outputQueue;
    using CDefaultStream::toFillQueue;
    using CDefaultStream::underrunCount;
    using CDefaultStream::unqueuedQueue;

    // Each status is returned unchanged by its matching override, so a test can make one step of
    // the engine fail while the rest succeed.
    GC_ERROR flushToFillStatus = GC_ERR_SUCCESS;
    GC_ERROR announcedStatus = GC_ERR_SUCCESS;
    GC_ERROR revokeStatus = GC_ERR_SUCCESS;
    GC_ERROR prepareStatus = GC_ERR_SUCCESS;
    GC_ERROR startStatus = GC_ERR_SUCCESS;
    GC_ERROR stopStatus = GC_ERR_SUCCESS;
    // Returned by GetGrabEventPipe; null until a test sets it.
    SignalPipe* grabPipe = nullptr;
    // Counters bumped once per call by PrepareGrab, StartGrab, UpdateQueues, StopGrab and
    // FinishGrab.
    int prepares = 0;
    int starts = 0;
    // When set, each UpdateQueues call runs one Step. The engine then advances whenever the base
    // stream refreshes its queues, not only when a test calls Step.
    bool runEngineOnUpdate = false;
    uint64_t payload = 0;
    int updates = 0;
    int stops = 0;
    int finishes = 0;
    // Pre-incremented by Step and used as the frame ID. The first filled image is frame 1, with
    // timestamp 1001.
    uint64_t framesFilled = 0;

    void CreatePortInfo() override {
        portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE,
                                                      "Korvel nivra GenTL Stream Port", "DataStream", "StreamPort",
                                                      "Korvel", "Nivra", "1.0", "GEV");
    }

    // Maps a GenTL buffer handle back to its TestBuffer. buffers.at throws std::out_of_range for
    // an index past the list. The cast holds because CreateStreamBuffer makes only TestBuffers.
    TestBuffer& Buffer(BUFFER_HANDLE handle) {
        return static_cast<TestBuffer&>(*buffers.at(static_cast<size_t>(BufferIndexFromHandle(
            HandleFromPointer(handle)))));
    }

    // Moves a buffer straight into a numbered queue, as an engine could.
    void Place(BUFFER_HANDLE handle, uint32_t queueNumber) { GetQueue(queueNumber).MoveHere(Buffer(handle)); }

    // The recursive lock lets a thread that already holds it enter again. Order matters: the
    // oldest buffer is finished before the input queue is taken, so a buffer queued now is filled
    // no earlier than the next Step. Example: with A and B queued, the first Step only moves both
    // to the to-fill queue. The second Step outputs A as frame 1.
    void Step() {
        std::lock_guard<std::recursive_mutex> guard(lock);
        // Oldest yields null on an empty to-fill queue, and then no frame is produced.
        if (auto* oldest = toFillQueue.Oldest()) {
            static_cast<TestBuffer&>(*oldest).FillImage(++framesFilled);
            outputQueue.MoveHere(*oldest);
        }
        toFillQueue.TakeAllFrom(inputQueue);
    }

    // Bytes waiting in the output signal pipe.
    int OutputPipeBytes() const {
        // Preset to -1, and -1 is also returned when ioctl fails. A test can thus tell a failed
        // query from an empty pipe, which gives 0.
        int bytes = -1;
        if (ioctl(outputQueue.GetSignalPipe()->ReadEnd(), FIONREAD, &bytes) != 0)
            return -1;
        return bytes;
    }

protected:
    // Each buffer gets its index and the stream's handle; Buffer() relies on every element being a
    // TestBuffer.
    std::shared_ptr<CDefaultStreamBuffer> CreateStreamBuffer(uint64_t index) override {
        return std::make_shared<TestBuffer>(index, GetHandle());
    }
    GC_ERROR PrepareGrab() override {
        ++prepares;
        return prepareStatus;
    }
    // On success the to-fill buffers move to the destination queue. On failure they stay where
    // they are and the status is returned.
    GC_ERROR FlushToFillQueue(uint32_t destination) override {
        if (flushToFillStatus == GC_ERR_SUCCESS)
            GetQueue(destination).TakeAllFrom(toFillQueue);
        return flushToFillStatus;
    }
    // Buffers still waiting to be filled go back to the input queue, so a later Step takes them
    // again.
    GC_ERROR FinishGrab() override {
        ++finishes;
        inputQueue.TakeAllFrom(toFillQueue);
        return GC_ERR_SUCCESS;
    }
    GC_ERROR StartGrab() override {
        ++starts;
        return startStatus;
    }
    GC_ERROR StopGrab() override {
        ++stops;
        return stopStatus;
    }
    GC_ERROR OnBufferAnnounced(CDefaultStreamBuffer&) override { return announcedStatus; }
    GC_ERROR OnBufferRevoke(CDefaultStreamBuffer&) override { return revokeStatus; }
    // A submitted buffer waits in the input queue until the next Step moves it to be filled.
    GC_ERROR SubmitBuffer(CDefaultStreamBuffer& buffer) override {
        inputQueue.MoveHere(buffer);
        return GC_ERR_SUCCESS;
    }
    SignalPipe* GetGrabEventPipe() override { return grabPipe; }
    GC_ERROR UpdateQueues() override {
        ++updates;
        if (runEngineOnUpdate)
            Step();
        return GC_ERR_SUCCESS;
    }
    uint64_t GetPayloadSize() override { return payload; }
};

// The handle is set before Initialize, and CreateStreamBuffer later hands GetHandle() to every
// buffer it makes.
inline std::shared_ptr<TestStream> OpenStream() {
    auto stream = std::make_shared<TestStream>();
    stream->SetHandle(0x5550);
    stream->Initialize();
    return stream;
}

// A decompressor whose outcome the test chooses.
class ScriptedDecompressor : public Compression::CDecompressor {
public:
    enum class Outcome { Succeed, ThrowOwn, ThrowStandard };
    Outcome outcome = Outcome::Succeed;
    // Mutable because Decompress is const yet must count its calls.
    mutable int calls = 0;

    // The success path writes sourceSize bytes of 0xAB, so destination must hold at least
    // sourceSize bytes. The two throwing outcomes let a test check how callers treat the library's
    // own exception type versus a standard one.
    Compression::CompressedImageInfo Decompress(void* destination, size_t* inOutSize, const void*,
                                                size_t sourceSize) const override {
        ++calls;
        if (outcome == Outcome::ThrowOwn)
            throw Compression::RuntimeException("Could not parse chunk data.");
        if (outcome == Outcome::ThrowStandard)
            throw std::out_of_range("chunk offset");
        std::memset(destination, 0xAB, sourceSize);
        *inOutSize = sourceSize;
        Compression::CompressedImageInfo result;
        result.hasCompressedData = true;
        result.status = Compression::CompressionStatus::Ok;
        result.pixelFormat = 0x01100007;
        result.width = 8;
        result.height = 4;
        result.offsetX = 2;
        result.offsetY = 3;
        // 32 equals width × height, 8 × 4. The payload size instead follows the input, so the two
        // differ whenever sourceSize is not 32.
        result.decompressedImageSize = 32;
        result.decompressedPayloadSize = sourceSize;
        return result;
    }
};

}  // namespace stream_test
