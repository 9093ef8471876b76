// The GenTL buffer of a GigE Vision data stream.
//
// Besides the payload memory of its base it carries the two areas into which the stream
// grabber copies the GVSP leader and trailer of a block, and it turns the grabber's result
// for the block into the buffer's GenTL information: frame id, sizes, payload type, image
// geometry, timestamp, file name, error state and chunk layout.
//
// The data stream resets a buffer and attaches its areas to the grabber before queuing
// it, and calls SetGrabResult when the grabber hands it back. A consumer may query a
// buffer while it is queued, so every value the queries read is written under a lock.
#pragma once

#include "framework/DefaultStreamBuffer.h"
#include "gx/StreamGrabber.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class CStreamBufferGEV : public CDefaultStreamBuffer {
public:
    // Room for the largest leader and trailer a GVSP packet carries.
    static constexpr size_t kLeaderAreaSize = 568;
    static constexpr size_t kTrailerAreaSize = 568;
    static constexpr uint64_t kNanosecondsPerSecond = 1000000000;

    CStreamBufferGEV(uint64_t index, GenTLHandle parentHandle);
    ~CStreamBufferGEV() override;

    GC_ERROR GetInfo(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetChunkData(SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) override;
    // Clears the areas, the grab result and every value of the last fill; the grabber
    // attachment and the timestamp frequency stay.
    void ResetState() override;

    // Fills the buffer's information from the grabber's result for its block.
    void SetGrabResult(const GxGrabResult& result);
    // A fill that could not be finished: the buffer goes out incomplete, with `status` and
    // `reason` as its library error (the custom BUFFER_INFO error code and message).
    void SetFillFailure(GC_ERROR status, const std::string& reason);
    // Ticks per second of the camera's timestamp; the default counts nanoseconds.
    void SetTimestampFrequency(uint64_t ticksPerSecond);
    uint64_t GetTimestampFrequency() const;

    // The areas the grabber writes while the buffer is queued to it, in network order.
    uint8_t* LeaderArea() { return leader.data(); }
    uint8_t* TrailerArea() { return trailer.data(); }
    GxGrabResult GetGrabResult() const;

    // The grabber's handle for this buffer's memory; null until the data stream attaches it.
    Gx::StreamGrabber::AttachedBuffer* GetAttachment() const { return attachment; }
    void SetAttachment(Gx::StreamGrabber::AttachedBuffer* value) { attachment = value; }

private:
    void MarkValuesNotAvailable();

    std::array<uint8_t, kLeaderAreaSize> leader{};
    std::array<uint8_t, kTrailerAreaSize> trailer{};
    Gx::StreamGrabber::AttachedBuffer* attachment = nullptr;
    std::atomic<uint64_t> timestampFrequency{kNanosecondsPerSecond};

    // The result and the file name of the last fill.
    mutable std::mutex resultMutex;
    GxGrabResult grabResult{};
    std::string fileName;
};
