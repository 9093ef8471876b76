#pragma once

#include "framework/IModule.h"

// One buffer of a data stream. It answers the port and event-source operations with
// GC_ERR_NOT_IMPLEMENTED: a buffer has neither.
class IStreamBuffer : public IModule {
public:
    // Releases earlier memory, then attaches the consumer's memory, or iSize bytes of new
    // producer memory when pBuffer is null.
    virtual GC_ERROR Announce(size_t iSize, void* pBuffer, void* pPrivate) = 0;
    virtual void Revoke() = 0;
    virtual GC_ERROR GetInfo(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR GetChunkData(SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) = 0;
    virtual GC_ERROR GetNumParts(uint32_t* piNumParts) = 0;
    virtual GC_ERROR GetPartInfo(uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                 void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR GetNumSegments(uint32_t* piNumSegments) = 0;
    virtual GC_ERROR GetSegmentInfo(uint32_t iSegmentIndex, SEGMENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                    void* pBuffer, size_t* piSize) = 0;
    virtual void* GetMemory() = 0;
    virtual void* GetPrivate() = 0;
    // True when the producer allocated the memory; revoking then hands back no pointer.
    virtual bool OwnsMemory() = 0;
    // Clears payload, part and chunk state.
    virtual void ResetState() = 0;
};
