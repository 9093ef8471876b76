/*
 * Implements the test device module on top of the default device. Initialize adds one stream
 * entry, sets the stream selector registers, then creates the remote port and registers it for a
 * handle. CreateDataStream builds a CTestStream for a listed entry and registers it. The device
 * and its port share the remoteLost flag, so once OnDeviceLost sets it the port refuses access
 * even if a consumer still holds it. The GenTL calls take the module's recursive lock;
 * OnDeviceLost does not.
 */
#include "TestDevice.h"

#include "TestInfos.h"
#include "TestStream.h"

#include "api/HandleRegistry.h"

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

CTestDevice::CTestDevice(std::shared_ptr<IEnumerationInfo> deviceInfo, GenTLHandle parent, int32_t flags)
    : CDefaultDevice(std::move(deviceInfo), parent, flags) {}

// A consumer may still hold the port, so it is closed here too when Close was never called; after
// Close, remotePort is null and this step is skipped.
CTestDevice::~CTestDevice() {
    moduleEvent.Shutdown();
    if (remotePort)
        remotePort->Close();
}

GC_ERROR CTestDevice::Initialize() {
    Guard guard(lock);
    const GC_ERROR status = CDefaultDevice::Initialize();
    if (status != GC_ERR_SUCCESS)
        return status;
    DataStreamListEntry entry(std::make_shared<CTestStreamInfo>(kStreamId));
    entry.added = true;
    streams.push_back(std::move(entry));
    registerMap.WriteUInt32(REG_STREAM_SELECTOR, 0);
    // With the single entry pushed just above, the highest selectable index is 1 - 1 = 0.
    registerMap.WriteUInt32(REG_STREAM_SELECTOR_MAX, static_cast<uint32_t>(streams.size() - 1));

    // The port gets the shared flag rather than a pointer to the device, so it can still see a
    // loss after the device is gone.
    remotePort = std::make_shared<CTestRemotePort>(remoteLost);
    remotePort->Initialize();
    remotePortHandle = HandleRegistry::Instance().AddPort(remotePort);
    return GC_ERR_SUCCESS;
}

void CTestDevice::Close() {
    Guard guard(lock);
    moduleEvent.Shutdown();
    if (remotePort) {
        // The handle leaves the registry before the port is closed; resetting it to 0 makes
        // GetPort treat the port as absent.
        HandleRegistry::Instance().Remove(remotePortHandle);
        remotePort->Close();
        remotePort.reset();
        remotePortHandle = 0;
    }
    CDefaultDevice::Close();
}

void CTestDevice::CreatePortInfo() {
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE, "Korvel nivra GenTL Device Port",
                                                  "TLDevice", "DevicePort", "Korvel", "Test producer device",
                                                  "1.0.0", "GEV");
}

GC_ERROR CTestDevice::GetPort(PORT_HANDLE* phRemoteDevice) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    // Zero means no port is registered, either before Initialize or after Close.
    if (remotePortHandle == 0)
        return GC_ERR_NOT_IMPLEMENTED;
    *phRemoteDevice = HandleToPointer<PORT_HANDLE>(remotePortHandle);
    return GC_ERR_SUCCESS;
}

GC_ERROR CTestDevice::CreateDataStream(uint64_t index, DS_HANDLE* phDataStream) {
    Guard guard(lock);
    if (index >= streams.size())
        return GC_ERR_INVALID_INDEX;
    DataStreamListEntry& entry = streams[index];
    // The stream's parent is this device's handle, so SetHandle must have run on the device before
    // a stream is created.
    auto stream = std::make_shared<CTestStream>(entry.info, handle);
    const GC_ERROR status = stream->Initialize();
    if (status != GC_ERR_SUCCESS)
        return status;
    // The stream is registered and given its handle only after Initialize succeeds; on failure the
    // entry keeps no module.
    const GenTLHandle streamHandle = HandleRegistry::Instance().AddModule(stream);
    stream->SetHandle(streamHandle);
    entry.module = stream;
    *phDataStream = HandleToPointer<DS_HANDLE>(streamHandle);
    return GC_ERR_SUCCESS;
}

GC_ERROR CTestDevice::RegisterEvent(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (iEventID != EVENT_MODULE)
        return GC_ERR_NOT_IMPLEMENTED;
    return moduleEvent.Register(phEvent);
}

GC_ERROR CTestDevice::UnregisterEvent(EVENT_TYPE iEventID) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (iEventID != EVENT_MODULE)
        return GC_ERR_NOT_IMPLEMENTED;
    return moduleEvent.Unregister();
}

// Both flags are set before the event goes out, so a consumer reacting to it already finds port
// accesses failing with GC_ERR_IO.
bool CTestDevice::OnDeviceLost() {
    lost = true;
    remoteLost->store(true);
    return DeliverDeviceLost(moduleEvent);
}
