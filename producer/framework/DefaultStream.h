// The data stream module: owner of its buffer objects and of the queues they move
// through, answering the buffer, queue and information operations of IStream. The
// concrete stream plugs in its acquisition engine through the protected hooks below;
// every hook is called with the module lock held, and an engine thread takes the same
// lock before it touches a queue.
//
// Where a buffer sits tells its state: free pool (not announced), unqueued (held by the
// consumer), input (queued, not yet with the engine), to-fill (with the engine), output
// (filled, waiting for delivery). The output queue's signal pipe is raised exactly while
// that queue is not empty, so the new-buffer event can wait without the lock.
#pragma once

#include "framework/BufferQueue.h"
#include "framework/DefaultModule.h"
#include "framework/EventNewBuffer.h"
#include "framework/DefaultStreamBuffer.h"
#include "framework/IEnumerationInfo.h"
#include "framework/IRegisterSpace.h"
#include "framework/IStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Held by a shared pointer (the new-buffer event keeps a weak one to it).
class CDefaultStream : public CDefaultModule<IStream>,
                       public IRegisterSpace,
                       public std::enable_shared_from_this<CDefaultStream> {
public:
    // Queue numbers as masks and destinations of MoveQueues; bit values, so that one mask
    // can name several.
    enum QueueNumber : uint32_t {
        QUEUE_UNQUEUED = 1,
        QUEUE_INPUT = 2,
        QUEUE_TO_FILL = 4,
        QUEUE_OUTPUT = 8,
    };

    // Addresses of the stream port, as the stream's GenApi document describes them.
    enum Register : uint64_t {
        REG_STREAM_ID = 0x000,
        REG_STREAM_TYPE = 0x100,
        REG_ANNOUNCED_BUFFER_COUNT = 0x104,
        REG_BUFFER_HANDLING_MODE = 0x108,
        REG_ANNOUNCE_BUFFER_MINIMUM = 0x10C,
        REG_DELIVERED_FRAME_COUNT = 0x110,
        REG_INPUT_BUFFER_COUNT = 0x118,
        REG_OUTPUT_BUFFER_COUNT = 0x11C,
        REG_STARTED_FRAME_COUNT = 0x120,
        REG_PAYLOAD_SIZE = 0x124,
        REG_IS_GRABBING = 0x128,
        REG_BUFFER_ALIGNMENT = 0x130,
        REG_ANNOUNCE_ANYTIME_ENABLE = 0x134,
        REG_AUTO_BUFFER_PROPERTIES = 0x138,
        REG_MAX_NUM_BUFFER = 0x13C,
        REG_MAX_BUFFER_SIZE = 0x140,
        REG_OLDEST_FIRST_OVERWRITE_IMPLEMENTED = 0x144,
        REG_NEWEST_ONLY_IMPLEMENTED = 0x148,
        REG_XML_DOCUMENT = 0x1000,
    };

    static constexpr uint64_t kNoBufferIndex = ~uint64_t{0};
    static constexpr size_t kNewBufferEventDataSize = 16;

    CDefaultStream(std::shared_ptr<IEnumerationInfo> streamInfo, GenTLHandle parentHandle);
    ~CDefaultStream() override;

    // Declares the registers, publishes the XML document and makes the output signal pipe.
    GC_ERROR Initialize() override;
    // Shuts the new-buffer event down (a waiter returns GC_ERR_ABORT), lets the engine
    // release what it holds, detaches every buffer and closes the module. The concrete
    // stream stops its engine first. May run more than once.
    void Close() override;

    GC_ERROR AllocAndAnnounceBuffer(size_t iBufferSize, void* pPrivate, BUFFER_HANDLE* phBuffer) override;
    GC_ERROR AnnounceBuffer(void* pBuffer, size_t iSize, void* pPrivate, BUFFER_HANDLE* phBuffer) override;
    GC_ERROR RevokeBuffer(BUFFER_HANDLE hBuffer, void** ppBuffer, void** ppPrivate) override;
    GC_ERROR GetBufferID(uint32_t iIndex, BUFFER_HANDLE* phBuffer) override;
    GC_ERROR GetInfo(STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR QueueBuffer(BUFFER_HANDLE hBuffer) override;
    GC_ERROR FlushQueue(ACQ_QUEUE_TYPE iOperation) override;
    GC_ERROR GetBufferInfo(BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                           size_t* piSize) override;
    GC_ERROR GetBufferChunkData(BUFFER_HANDLE hBuffer, SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) override;
    GC_ERROR GetNewBufferEventData(void* pBuffer, size_t* piSize) override;
    GC_ERROR GetNumBufferParts(BUFFER_HANDLE hBuffer, uint32_t* piNumParts) override;
    GC_ERROR GetBufferPartInfo(BUFFER_HANDLE hBuffer, uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd,
                               INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR AnnounceCompositeBuffer(size_t iNumSegments, void** ppSegments, size_t* piSizes, void* pPrivate,
                                     BUFFER_HANDLE* phBuffer) override;
    GC_ERROR GetBufferInfoStacked(BUFFER_HANDLE hBuffer, DS_BUFFER_INFO_STACKED* pInfoStacked,
                                  size_t iNumInfos) override;
    GC_ERROR GetBufferPartInfoStacked(BUFFER_HANDLE hBuffer, DS_BUFFER_PART_INFO_STACKED* pInfoStacked,
                                      size_t iNumInfos) override;
    GC_ERROR GetNumFlows(uint32_t* piNumFlows) override;
    GC_ERROR GetFlowInfo(uint32_t iFlowIndex, FLOW_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                         size_t* piSize) override;
    GC_ERROR GetNumBufferSegments(BUFFER_HANDLE hBuffer, uint32_t* piNumSegments) override;
    GC_ERROR GetBufferSegmentInfo(BUFFER_HANDLE hBuffer, uint32_t iSegmentIndex, SEGMENT_INFO_CMD iInfoCmd,
                                  INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    // Resets the counters and starts the engine (PrepareGrab, UpdateQueues, StartGrab).
    // A start that fails leaves the stream idle: after a failing StartGrab the engine is
    // stopped and finished again before the status is returned.
    GC_ERROR StartAcquisition(ACQ_START_FLAGS iStartFlags, uint64_t iNumToAcquire) override;
    // ACQ_STOP_FLAGS_DEFAULT and ACQ_STOP_FLAGS_KILL act the same: StopGrab, then
    // FinishGrab. Buffers in the output queue stay deliverable.
    GC_ERROR StopAcquisition(ACQ_STOP_FLAGS iStopFlags) override;
    // EVENT_NEW_BUFFER only, one at a time. The event waits on the output queue's pipe
    // and on the engine's grab pipe, if any; a stream without its output pipe refuses
    // (GC_ERR_RESOURCE_EXHAUSTED with a text, answered as GC_ERR_LAST_ERROR_STORED).
    GC_ERROR RegisterEvent(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) override;
    // Shuts the event down; GC_ERR_NOT_INITIALIZED when none is registered.
    GC_ERROR UnregisterEvent(EVENT_TYPE iEventID) override;

    // Still answers after Close, with an empty text once the information is released.
    std::string GetID() override;

    void CreatePortInfo() override = 0;

    bool OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) override;
    bool OnRegisterRead(uint64_t address, uint8_t* data, uint64_t length) override;

protected:
    virtual GenTLHandle GetBufferHandle(uint64_t index);
    // kNoBufferIndex when the handle names no buffer object of this stream; the caller
    // still checks the index against the table.
    virtual uint64_t GetBufferIndex(GenTLHandle handle);
    // Moves the queues named in `sourceMask` to `destination`, output first; the to-fill
    // queue through FlushToFillQueue, whose status is the result.
    virtual GC_ERROR MoveQueues(uint32_t sourceMask, uint32_t destination);
    // Throws std::invalid_argument for anything but a single queue number.
    virtual BufferQueue& GetQueue(uint32_t queueNumber);

    // The engine. Creates the concrete buffer object for table position `index`.
    virtual std::shared_ptr<CDefaultStreamBuffer> CreateStreamBuffer(uint64_t index) = 0;
    // Readies the engine for a start; non-zero aborts the start.
    virtual GC_ERROR PrepareGrab() = 0;
    // Takes every buffer of the to-fill queue back and moves it to `destination`.
    virtual GC_ERROR FlushToFillQueue(uint32_t destination) = 0;
    // After a stop: releases what the engine holds; its buffers return to the input queue.
    virtual GC_ERROR FinishGrab() = 0;
    virtual GC_ERROR StartGrab() = 0;
    virtual GC_ERROR StopGrab() = 0;
    // Accepts a buffer that was just announced; non-zero undoes the announcement.
    virtual GC_ERROR OnBufferAnnounced(CDefaultStreamBuffer& buffer) = 0;
    // Detaches an unqueued buffer from the engine; non-zero refuses the revocation.
    virtual GC_ERROR OnBufferRevoke(CDefaultStreamBuffer& buffer) = 0;
    // Takes a buffer of the unqueued queue into the input queue, or hands it to the
    // engine and into the to-fill queue.
    virtual GC_ERROR SubmitBuffer(CDefaultStreamBuffer& buffer) = 0;
    // A further signal, raised while the engine has finished buffers to collect; null
    // when the engine has none.
    virtual SignalPipe* GetGrabEventPipe() = 0;
    // Moves finished buffers from the to-fill to the output queue and feeds input-queue
    // buffers to the engine.
    virtual GC_ERROR UpdateQueues() = 0;
    // Bytes a buffer must hold; 0 when the stream does not define it.
    virtual uint64_t GetPayloadSize() = 0;
    // 0 when compressed payloads will arrive; GetStagingSize is valid then.
    virtual GC_ERROR UpdateDecompressor();
    // Bytes of staging a buffer needs to receive one compressed payload.
    virtual uint64_t GetStagingSize();

    // The buffer object behind a handle that must name an announced buffer; null when it
    // does not.
    CDefaultStreamBuffer* FindAnnouncedBuffer(GenTLHandle handle);
    uint64_t AnnouncedBufferCount() const;

    std::shared_ptr<IEnumerationInfo> info;
    // Every buffer object the stream ever made; a position never changes its object.
    std::vector<std::shared_ptr<CDefaultStreamBuffer>> buffers;
    // Destroyed after the queues, which unlink the objects they hold.
    BufferQueue freePool;
    BufferQueue unqueuedQueue;
    BufferQueue outputQueue;
    BufferQueue inputQueue;
    BufferQueue toFillQueue;
    // GENTL_INFINITE: no automatic stop.
    uint64_t numToAcquire = 0;
    uint64_t payloadSize = 0;
    uint64_t deliveredCount = 0;
    uint64_t underrunCount = 0;
    uint32_t bufferHandlingMode = 0;
    bool acquiring = false;
    bool announceAnytimeEnable = false;
    bool autoBufferProperties = true;
    uint32_t maxNumBuffer = 100;
    uint32_t maxBufferSize = 1;

private:
    void DeclareRegisters();
    GC_ERROR AnswerInfo(STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
    // Buffers that enter the output queue without passing the engine carry no new data.
    void MoveUnfilledToOutput(BufferQueue& source);
    // Stops the engine after the requested number of deliveries.
    GC_ERROR StopAfterLastDelivery();
    // StopGrab, then FinishGrab; the first failing status.
    GC_ERROR StopEngine();
    // Gives every waiting buffer the staging area that compressed payloads need.
    void PrepareStaging();
    void ShutDownNewBufferEvent();

    // The registered new-buffer event; empty when none.
    std::shared_ptr<CEventNewBuffer> newBufferEvent;
};
