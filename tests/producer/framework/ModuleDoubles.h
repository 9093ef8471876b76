// Test doubles shared by the interface and device module tests.
#pragma once

#include "framework/IDevice.h"
#include "framework/IStream.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

class MockDevice : public IDevice {
public:
    MOCK_METHOD(GC_ERROR, GetNumPortURLs, (uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPortInfo, (PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPortURL, (char*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPortURLInfo, (uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, WritePort, (uint64_t, const void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, ReadPort, (uint64_t, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, RegisterEvent, (EVENT_TYPE, EVENT_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, UnregisterEvent, (EVENT_TYPE), (override));
    MOCK_METHOD(GenTLHandle, GetParent, (), (override));
    MOCK_METHOD(GenTLHandle, GetHandle, (), (override));
    MOCK_METHOD(void, SetHandle, (GenTLHandle), (override));
    MOCK_METHOD(GC_ERROR, Initialize, (), (override));
    MOCK_METHOD(void, Close, (), (override));
    MOCK_METHOD(GC_ERROR, GetNumDataStreams, (uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, GetDataStreamID, (uint32_t, char*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPort, (PORT_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, OpenDataStream, (const char*, DS_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, CloseDataStream, (const char*), (override));
    MOCK_METHOD(int32_t, GetAccessStatus, (), (override));
    MOCK_METHOD(std::string, GetID, (), (override));
};

class MockStream : public IStream {
public:
    MOCK_METHOD(GC_ERROR, GetNumPortURLs, (uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPortInfo, (PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPortURL, (char*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPortURLInfo, (uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, WritePort, (uint64_t, const void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, ReadPort, (uint64_t, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, RegisterEvent, (EVENT_TYPE, EVENT_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, UnregisterEvent, (EVENT_TYPE), (override));
    MOCK_METHOD(GenTLHandle, GetParent, (), (override));
    MOCK_METHOD(GenTLHandle, GetHandle, (), (override));
    MOCK_METHOD(void, SetHandle, (GenTLHandle), (override));
    MOCK_METHOD(GC_ERROR, Initialize, (), (override));
    MOCK_METHOD(void, Close, (), (override));
    MOCK_METHOD(GC_ERROR, AllocAndAnnounceBuffer, (size_t, void*, BUFFER_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, AnnounceBuffer, (void*, size_t, void*, BUFFER_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, RevokeBuffer, (BUFFER_HANDLE, void**, void**), (override));
    MOCK_METHOD(GC_ERROR, GetBufferID, (uint32_t, BUFFER_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, GetInfo, (STREAM_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, QueueBuffer, (BUFFER_HANDLE), (override));
    MOCK_METHOD(GC_ERROR, FlushQueue, (ACQ_QUEUE_TYPE), (override));
    MOCK_METHOD(GC_ERROR, StartAcquisition, (ACQ_START_FLAGS, uint64_t), (override));
    MOCK_METHOD(GC_ERROR, StopAcquisition, (ACQ_STOP_FLAGS), (override));
    MOCK_METHOD(GC_ERROR, GetBufferInfo, (BUFFER_HANDLE, BUFFER_INFO_CMD, INFO_DATATYPE*, void*, size_t*),
                (override));
    MOCK_METHOD(GC_ERROR, GetBufferChunkData, (BUFFER_HANDLE, SINGLE_CHUNK_DATA*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetNewBufferEventData, (void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetNumBufferParts, (BUFFER_HANDLE, uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, GetBufferPartInfo,
                (BUFFER_HANDLE, uint32_t, BUFFER_PART_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, AnnounceCompositeBuffer, (size_t, void**, size_t*, void*, BUFFER_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, GetBufferInfoStacked, (BUFFER_HANDLE, DS_BUFFER_INFO_STACKED*, size_t), (override));
    MOCK_METHOD(GC_ERROR, GetBufferPartInfoStacked, (BUFFER_HANDLE, DS_BUFFER_PART_INFO_STACKED*, size_t),
                (override));
    MOCK_METHOD(GC_ERROR, GetNumFlows, (uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, GetFlowInfo, (uint32_t, FLOW_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetNumBufferSegments, (BUFFER_HANDLE, uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, GetBufferSegmentInfo, (BUFFER_HANDLE, uint32_t, SEGMENT_INFO_CMD, INFO_DATATYPE*, void*,
                                                 size_t*),
                (override));
    MOCK_METHOD(std::string, GetID, (), (override));
};

// Little-endian helpers for the module port tests.
inline std::vector<uint8_t> LittleEndian32(uint32_t value) {
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}
