// gmock doubles of the module interfaces, for tests that drive code which talks to modules
// only through those interfaces.
#pragma once

#include "framework/IDevice.h"
#include "framework/IEvent.h"
#include "framework/IInterface.h"
#include "framework/IStream.h"
#include "framework/ISystem.h"

#include <gentl/GenTL.h>

#include <gmock/gmock.h>

#include <string>

namespace module_mocks {

// The port and event-source side every module shares.
template <typename Interface>
class MockModuleOf : public Interface {
public:
    // MockModuleOf adds these eleven port, event and handle mocks to whatever interface it is
    // given, so MockSystem, MockInterface, MockDevice and MockStream all share them. Each
    // MOCK_METHOD marked override fails to compile if the interface has no matching virtual.
    MOCK_METHOD(GC_ERROR, GetNumPortURLs, (uint32_t*), (override));
    // Mocks leave pointer out-parameters unwritten unless the test adds an action such as
    // SetArgPointee. A caller that reads the type, buffer or size afterwards sees only what it
    // held before the call.
    MOCK_METHOD(GC_ERROR, GetPortInfo, (PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPortURL, (char*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPortURLInfo, (uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, WritePort, (uint64_t, const void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, ReadPort, (uint64_t, void*, size_t*), (override));
    // With no expectation set, a call gets gmock's default value, 0 for GC_ERROR. In GenTL, 0 is
    // GC_ERR_SUCCESS, so uninteresting calls look successful.
    MOCK_METHOD(GC_ERROR, RegisterEvent, (EVENT_TYPE, EVENT_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, UnregisterEvent, (EVENT_TYPE), (override));
    // GetHandle and SetHandle are separate mocks. A handle passed to SetHandle comes back from
    // GetHandle only if the test wires it up, for example with SaveArg and ReturnPointee.
    MOCK_METHOD(GenTLHandle, GetParent, (), (override));
    MOCK_METHOD(GenTLHandle, GetHandle, (), (override));
    MOCK_METHOD(void, SetHandle, (GenTLHandle), (override));
};

// Only the six port calls, built straight on IPort. It has no event or handle mocks, unlike the
// module doubles.
class MockPort : public IPort {
public:
    MOCK_METHOD(GC_ERROR, GetNumPortURLs, (uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPortInfo, (PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPortURL, (char*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPortURLInfo, (uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, WritePort, (uint64_t, const void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, ReadPort, (uint64_t, void*, size_t*), (override));
};

// A system double: the shared port and event mocks plus the interface list calls.
class MockSystem : public MockModuleOf<ISystem> {
public:
    MOCK_METHOD(GC_ERROR, Initialize, (), (override));
    MOCK_METHOD(void, Close, (), (override));
    MOCK_METHOD(GC_ERROR, GetInfo, (TL_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, UpdateInterfaceList, (bool8_t*, uint64_t), (override));
    MOCK_METHOD(GC_ERROR, GetNumInterfaces, (uint32_t*), (override));
    // The char buffer and size_t* are both out-parameters here. A test that feeds an ID must fill
    // the buffer and the size itself.
    MOCK_METHOD(GC_ERROR, GetInterfaceID, (uint32_t, char*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetInterfaceInfo, (const char*, INTERFACE_INFO_CMD, INFO_DATATYPE*, void*, size_t*),
                (override));
    MOCK_METHOD(GC_ERROR, OpenInterface, (const char*, IF_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, CloseInterface, (const char*), (override));
};

// GetID returns std::string, so an unset expectation yields an empty ID.
class MockInterface : public MockModuleOf<IInterface> {
public:
    MOCK_METHOD(GC_ERROR, Initialize, (), (override));
    MOCK_METHOD(void, Close, (), (override));
    MOCK_METHOD(GC_ERROR, UpdateDeviceList, (bool8_t*, uint64_t), (override));
    MOCK_METHOD(GC_ERROR, GetNumDevices, (uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, GetDeviceID, (uint32_t, char*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetDeviceInfo, (const char*, DEVICE_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, OpenDevice, (const char*, DEVICE_ACCESS_FLAGS, DEV_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, CloseDevice, (const char*), (override));
    MOCK_METHOD(std::string, GetID, (), (override));
};

// GetAccessStatus returns a plain int32_t, not GC_ERROR; its default without an expectation is 0
// as well.
class MockDevice : public MockModuleOf<IDevice> {
public:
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

// The largest double, with buffer, queue, acquisition, part, flow and segment calls on top of the
// shared module mocks.
class MockStream : public MockModuleOf<IStream> {
public:
    MOCK_METHOD(GC_ERROR, Initialize, (), (override));
    MOCK_METHOD(void, Close, (), (override));
    MOCK_METHOD(GC_ERROR, AllocAndAnnounceBuffer, (size_t, void*, BUFFER_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, AnnounceBuffer, (void*, size_t, void*, BUFFER_HANDLE*), (override));
    // Both void** arguments are out-parameters the mock never sets by itself.
    MOCK_METHOD(GC_ERROR, RevokeBuffer, (BUFFER_HANDLE, void**, void**), (override));
    MOCK_METHOD(GC_ERROR, GetBufferID, (uint32_t, BUFFER_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, GetInfo, (STREAM_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, QueueBuffer, (BUFFER_HANDLE), (override));
    MOCK_METHOD(GC_ERROR, FlushQueue, (ACQ_QUEUE_TYPE), (override));
    MOCK_METHOD(GC_ERROR, StartAcquisition, (ACQ_START_FLAGS, uint64_t), (override));
    MOCK_METHOD(GC_ERROR, StopAcquisition, (ACQ_STOP_FLAGS), (override));
    MOCK_METHOD(GC_ERROR, GetBufferInfo, (BUFFER_HANDLE, BUFFER_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetBufferChunkData, (BUFFER_HANDLE, SINGLE_CHUNK_DATA*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetNewBufferEventData, (void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetNumBufferParts, (BUFFER_HANDLE, uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, GetBufferPartInfo,
                (BUFFER_HANDLE, uint32_t, BUFFER_PART_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, AnnounceCompositeBuffer, (size_t, void**, size_t*, void*, BUFFER_HANDLE*), (override));
    // The stacked calls take an array pointer and a count; the mock neither reads nor writes the
    // array unless an action does.
    MOCK_METHOD(GC_ERROR, GetBufferInfoStacked, (BUFFER_HANDLE, DS_BUFFER_INFO_STACKED*, size_t), (override));
    MOCK_METHOD(GC_ERROR, GetBufferPartInfoStacked, (BUFFER_HANDLE, DS_BUFFER_PART_INFO_STACKED*, size_t), (override));
    MOCK_METHOD(GC_ERROR, GetNumFlows, (uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, GetFlowInfo, (uint32_t, FLOW_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetNumBufferSegments, (BUFFER_HANDLE, uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, GetBufferSegmentInfo,
                (BUFFER_HANDLE, uint32_t, SEGMENT_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(std::string, GetID, (), (override));
};

// Built directly on IEvent, so it carries none of the port or handle mocks that MockModuleOf
// supplies.
class MockEvent : public IEvent {
public:
    MOCK_METHOD(GC_ERROR, GetData, (void*, size_t*, uint64_t), (override));
    MOCK_METHOD(GC_ERROR, GetInfo, (EVENT_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetDataInfo, (const void*, size_t, EVENT_DATA_INFO_CMD, INFO_DATATYPE*, void*, size_t*),
                (override));
    MOCK_METHOD(GC_ERROR, Flush, (), (override));
    MOCK_METHOD(GC_ERROR, Kill, (), (override));
};

}  // namespace module_mocks
