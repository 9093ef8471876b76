#include "gev/StreamBufferGEV.h"

CStreamBufferGEV::CStreamBufferGEV(uint64_t index, GenTLHandle parentHandle)
    : CDefaultStreamBuffer(index, parentHandle) {
    MarkValuesNotAvailable();
}

CStreamBufferGEV::~CStreamBufferGEV() { ReleaseMemory(); }

void CStreamBufferGEV::MarkValuesNotAvailable() {}

void CStreamBufferGEV::ResetState() { CDefaultStreamBuffer::ResetState(); }

GC_ERROR CStreamBufferGEV::GetInfo(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return CDefaultStreamBuffer::GetInfo(iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR CStreamBufferGEV::GetChunkData(SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) {
    return CDefaultStreamBuffer::GetChunkData(pChunkData, piNumChunks);
}

void CStreamBufferGEV::SetGrabResult(const GxGrabResult& result) {
    std::lock_guard<std::mutex> guard(resultMutex);
    grabResult = result;
}

void CStreamBufferGEV::SetTimestampFrequency(uint64_t ticksPerSecond) { timestampFrequency = ticksPerSecond; }

uint64_t CStreamBufferGEV::GetTimestampFrequency() const { return timestampFrequency; }

GxGrabResult CStreamBufferGEV::GetGrabResult() const {
    std::lock_guard<std::mutex> guard(resultMutex);
    return grabResult;
}
