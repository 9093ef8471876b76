// The producer's GenTL buffer object: the buffer memory (the consumer's or its own), the
// consumer's private pointer, and the fill state that the acquisition engine writes and
// the BUFFER_INFO, part and segment queries read. A compressed payload is received into
// the staging area and turned into the plain image when the buffer is delivered.
//
// Its data stream calls it under the stream's lock, but a consumer may query a buffer that
// is still queued while an engine fills it: the fill state therefore has a lock of its
// own, taken by every reader and by every filler (through WriteFill).
#pragma once

#include "compression/Decompressor.h"
#include "framework/QueueableStreamBuffer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct BufferPartRecord {
    void* base = nullptr;
    uint64_t dataSize = 0;
    int32_t dataType = 0;  // reported widened with its sign
    uint64_t sourceId = 0;
    uint64_t dataFormat = 0;
    uint64_t dataPurposeId = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t xOffset = 0;
    uint64_t yOffset = 0;
    uint64_t xPadding = 0;
};

// What one fill wrote. A default-constructed value is the state after a reset.
struct BufferFillState {
    static constexpr size_t kMaxParts = 10;

    uint64_t filledSize = 0;
    uint64_t dataSize = 0;
    uint64_t timestamp = 0;
    bool newData = false;
    bool incomplete = false;
    uint64_t width = 1;
    uint64_t height = 1;
    uint64_t xOffset = 0;
    uint64_t yOffset = 0;
    uint64_t xPadding = 0;
    uint64_t yPadding = 0;
    uint64_t frameId = 0;
    bool imagePresent = true;
    uint64_t imageOffset = 0;
    uint64_t payloadType = 0;
    uint64_t pixelFormat = 0;
    uint64_t pixelFormatNamespace = 0;
    int32_t pixelEndianness = 0;
    uint64_t deliveredImageHeight = 0;
    uint64_t deliveredChunkPayloadSize = 0;
    uint64_t chunkLayoutId = 0;
    bool containsChunkData = false;
    // Valid records in `parts`; a filler never sets more than kMaxParts.
    uint64_t partCount = 0;
    BufferPartRecord parts[kMaxParts];
};

class CDefaultStreamBuffer : public CQueueableStreamBuffer {
public:
    CDefaultStreamBuffer(uint64_t index, GenTLHandle parentHandle);
    ~CDefaultStreamBuffer() override;
    CDefaultStreamBuffer(const CDefaultStreamBuffer&) = delete;
    CDefaultStreamBuffer& operator=(const CDefaultStreamBuffer&) = delete;

    // A buffer has no port.
    GC_ERROR GetNumPortURLs(uint32_t* piNumURLs) override;
    GC_ERROR GetPortInfo(PORT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetPortURL(char* sURL, size_t* piSize) override;
    GC_ERROR GetPortURLInfo(uint32_t iURLIndex, URL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                            size_t* piSize) override;
    GC_ERROR WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) override;
    GC_ERROR ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) override;
    // A buffer has no events.
    GC_ERROR RegisterEvent(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) override;
    GC_ERROR UnregisterEvent(EVENT_TYPE iEventID) override;

    GenTLHandle GetParent() override { return parentHandle; }
    GenTLHandle GetHandle() override { return handle; }
    void SetHandle(GenTLHandle value) override { handle = value; }

    GC_ERROR Announce(size_t iSize, void* pBuffer, void* pPrivate) override;
    void Revoke() override;
    GC_ERROR GetInfo(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetChunkData(SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) override;
    GC_ERROR GetNumParts(uint32_t* piNumParts) override;
    GC_ERROR GetPartInfo(uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                         size_t* piSize) override;
    GC_ERROR GetNumSegments(uint32_t* piNumSegments) override;
    GC_ERROR GetSegmentInfo(uint32_t iSegmentIndex, SEGMENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                            size_t* piSize) override;
    void* GetMemory() override { return memory; }
    void* GetPrivate() override { return userPointer; }
    bool OwnsMemory() override { return producerMemory != nullptr; }
    // Overrides call this first, then clear their own state.
    void ResetState() override;

    uint64_t GetIndex() const { return index; }
    uint64_t GetSize() const { return size; }
    bool IsIncomplete() const;
    bool HasNewData() const;

    // Frees what Revoke frees; for the destructors of subclasses.
    void ReleaseMemory();
    // GC_ERR_RESOURCE_EXHAUSTED, with the area unchanged, when it cannot grow.
    GC_ERROR ResizeStaging(uint64_t byteCount);
    void SetDecompressor(std::shared_ptr<Compression::CDecompressor> decompressor);
    bool HasCompressedPayload() const { return !staging.empty(); }
    uint8_t* StagingData() { return staging.data(); }
    uint64_t StagingSize() const { return staging.size(); }
    // Decompresses the staged payload into the memory. On failure nothing changes, the
    // payload included, so it can be tried again.
    GC_ERROR DecompressPayload();
    // Readies a buffer that leaves the output queue. A complete fill with a staged
    // payload is decompressed; when that fails the buffer is still handed out, marked
    // incomplete, with the status and the reason as its library error (the custom
    // BUFFER_INFO error code and message) and without the payload, so that one bad
    // payload cannot hold up delivery. Returns the decompression status.
    GC_ERROR PrepareDelivery();

protected:
    GC_ERROR Decompress(std::string& failure);
    void Release();

    // The one way a filler that runs beside the consumer's queries writes the fill state:
    // `write(fill)` runs under the fill lock.
    template <class Write>
    void WriteFill(Write&& write) {
        std::lock_guard<std::mutex> guard(fillMutex);
        write(fill);
    }
    // The matching read: `read(fill)` runs under the fill lock and its result is returned.
    template <class Read>
    auto ReadFill(Read&& read) const {
        std::lock_guard<std::mutex> guard(fillMutex);
        return read(static_cast<const BufferFillState&>(fill));
    }

    // Guarded by fillMutex; touched directly only where no other thread can see the buffer.
    BufferFillState fill;
    // Status word and text of the last failed fill; a reset keeps them. Guarded by fillMutex.
    uint32_t libraryStatus = 0;
    std::string libraryText;

private:
    GC_ERROR InfoLocked(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
    GC_ERROR AnswerInfo(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);

    const uint64_t index;
    GenTLHandle handle = 0;
    const GenTLHandle parentHandle;
    void* memory = nullptr;
    std::unique_ptr<uint8_t[]> producerMemory;
    void* userPointer = nullptr;
    uint64_t size = 0;
    std::shared_ptr<Compression::CDecompressor> decompressor;
    std::vector<uint8_t> staging;
    mutable std::mutex fillMutex;
};
