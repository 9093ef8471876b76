/*
 * The data stream module's interface. Besides IModule's port and event-source operations, it
 * announces, queues, revokes and describes buffers named by BUFFER_HANDLE, and it starts and stops
 * acquisition. It passes delivered buffers to the new-buffer event through GetNewBufferEventData.
 * A buffer can be described as a whole, per part, per segment or per flow, or in stacked form,
 * where one call answers an array of iNumInfos info commands.
 */
#pragma once

#include "framework/IModule.h"

#include <string>

class IStream : public IModule {
public:
    virtual GC_ERROR Initialize() = 0;
    // Also lets the acquisition engine release what it holds, shuts the new-buffer event
    // down and releases the buffers.
    virtual void Close() = 0;
    virtual GC_ERROR AllocAndAnnounceBuffer(size_t iBufferSize, void* pPrivate, BUFFER_HANDLE* phBuffer) = 0;
    virtual GC_ERROR AnnounceBuffer(void* pBuffer, size_t iSize, void* pPrivate, BUFFER_HANDLE* phBuffer) = 0;
    // ppBuffer and ppPrivate give back the memory and private pointer the buffer was announced
    // with.
    virtual GC_ERROR RevokeBuffer(BUFFER_HANDLE hBuffer, void** ppBuffer, void** ppPrivate) = 0;
    // Walks the announced buffers by index.
    virtual GC_ERROR GetBufferID(uint32_t iIndex, BUFFER_HANDLE* phBuffer) = 0;
    virtual GC_ERROR GetInfo(STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR QueueBuffer(BUFFER_HANDLE hBuffer) = 0;
    // The ACQ_QUEUE_TYPE chooses which buffers move between the input pool, the output queue and
    // the unqueued set, or are discarded.
    virtual GC_ERROR FlushQueue(ACQ_QUEUE_TYPE iOperation) = 0;
    virtual GC_ERROR StartAcquisition(ACQ_START_FLAGS iStartFlags, uint64_t iNumToAcquire) = 0;
    virtual GC_ERROR StopAcquisition(ACQ_STOP_FLAGS iStopFlags) = 0;
    virtual GC_ERROR GetBufferInfo(BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                   void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR GetBufferChunkData(BUFFER_HANDLE hBuffer, SINGLE_CHUNK_DATA* pChunkData,
                                        size_t* piNumChunks) = 0;
    // Takes the oldest delivered buffer for the new-buffer event and writes its event data.
    virtual GC_ERROR GetNewBufferEventData(void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR GetNumBufferParts(BUFFER_HANDLE hBuffer, uint32_t* piNumParts) = 0;
    virtual GC_ERROR GetBufferPartInfo(BUFFER_HANDLE hBuffer, uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd,
                                       INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) = 0;
    // One buffer made of iNumSegments pieces: segment i starts at ppSegments[i] and is piSizes[i]
    // bytes long.
    virtual GC_ERROR AnnounceCompositeBuffer(size_t iNumSegments, void** ppSegments, size_t* piSizes,
                                             void* pPrivate, BUFFER_HANDLE* phBuffer) = 0;
    // Each DS_BUFFER_INFO_STACKED entry carries its own command and receives its own type, size
    // and status.
    virtual GC_ERROR GetBufferInfoStacked(BUFFER_HANDLE hBuffer, DS_BUFFER_INFO_STACKED* pInfoStacked,
                                          size_t iNumInfos) = 0;
    virtual GC_ERROR GetBufferPartInfoStacked(BUFFER_HANDLE hBuffer, DS_BUFFER_PART_INFO_STACKED* pInfoStacked,
                                              size_t iNumInfos) = 0;
    virtual GC_ERROR GetNumFlows(uint32_t* piNumFlows) = 0;
    virtual GC_ERROR GetFlowInfo(uint32_t iFlowIndex, FLOW_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                 void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR GetNumBufferSegments(BUFFER_HANDLE hBuffer, uint32_t* piNumSegments) = 0;
    virtual GC_ERROR GetBufferSegmentInfo(BUFFER_HANDLE hBuffer, uint32_t iSegmentIndex, SEGMENT_INFO_CMD iInfoCmd,
                                          INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) = 0;
    virtual std::string GetID() = 0;
};
