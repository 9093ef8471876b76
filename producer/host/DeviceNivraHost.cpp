/*
 * Specializes the GigE Vision device for Nivra cameras. Initialize runs the base open, then takes
 * the register map and forwarder from the remote port that CreateRemotePort builds, and allows
 * writes to the camera only after the version check passes and only on a controlling open. The
 * registers and payload controller it keeps are handed to every stream that CreateStreamObject
 * builds. A stream created after a read-only open still gets a controller, made at that point from
 * the same registers. The event calls hold the recursive lock and accept module events only.
 */
#include "host/DeviceNivraHost.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "gev/DeviceInfoGEV.h"
#include "host/CameraDevicePortNivraHost.h"
#include "host/DeviceVersionCheck.h"
#include "host/NivraRegisters.h"
#include "host/PayloadController.h"
#include "host/ProducerIdentity.h"
#include "host/RegAccessForwarder.h"
#include "host/StreamNivraHost.h"

#include <exception>
#include <mutex>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Written as 0 during a controlling open; a failed write is only traced and does not fail
// Initialize.
constexpr const char* kOutputRawImagesNode = "OutputRawImages_pValue";

}  // namespace

CDeviceNivraHost::CDeviceNivraHost(std::shared_ptr<IEnumerationInfo> deviceInfo, GenTLHandle parent,
                                   int32_t flags, bool connectionGuardEnable)
    : CDeviceGEV(std::move(deviceInfo), parent, flags, connectionGuardEnable) {}

CDeviceNivraHost::~CDeviceNivraHost() {
    ReleaseResources();
}

// Only control and exclusive access count; any other flag value, such as a read-only open, makes
// Initialize skip every write to the camera.
bool CDeviceNivraHost::OpensWithControl() const {
    return openFlags == DEVICE_ACCESS_CONTROL || openFlags == DEVICE_ACCESS_EXCLUSIVE;
}

GC_ERROR CDeviceNivraHost::Initialize() {
    // remotePort is read only after the base open has succeeded.
    GC_ERROR status = CDeviceGEV::Initialize();
    if (status != GC_ERR_SUCCESS)
        return status;

    GC_ERROR versions = GC_ERR_SUCCESS;
    try {
        // The cast gives null when the remote port is not the Nivra port type; that, or a port
        // lacking registers or forwarder, ends Initialize with GC_ERR_ERROR before anything is
        // stored.
        const auto port = std::dynamic_pointer_cast<CCameraDevicePortNivraHost>(remotePort);
        if (!port || !port->Registers() || !port->Forwarder())
            return GC_ERR_ERROR;
        registers = port->Registers();
        forwarder = port->Forwarder();
        // An exception thrown here or by the writes below becomes GC_ERR_LAST_ERROR_STORED, with
        // GC_ERR_IO and the exception's message as the thread's last error.
        versions = ProducerHost::CheckCameraVersions(*registers, *forwarder);
        // A refused camera is left untouched.
        if (versions == GC_ERR_SUCCESS && OpensWithControl()) {
            ProducerHost::WriteProducerVersion(*registers, *forwarder);
            if (!registers->writeDeviceRegisterByName(kOutputRawImagesNode, 0))
                GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "Failed to write OutputRawImages_pValue");
            payloadController = std::make_shared<ProducerHost::PayloadController>(registers);
        }
    } catch (const std::exception& error) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "Failed to initialize device port: %s", error.what());
        SetLastErrorText(GC_ERR_IO, error.what());
        return GC_ERR_LAST_ERROR_STORED;
    }
    // A refused camera returns the check's own status, so the time-outs are never lengthened for
    // it.
    if (versions != GC_ERR_SUCCESS)
        return versions;
    return LengthenCommandTimeouts();
}

// The host registers reach the camera in long runs; the library's 200 ms is too short for them.
GC_ERROR CDeviceNivraHost::LengthenCommandTimeouts() {
    static constexpr uint32_t kProperties[] = {Gx::kPropertyWriteRegTimeout, Gx::kPropertyWriteMemTimeout,
                                               Gx::kPropertyReadRegTimeout, Gx::kPropertyReadMemTimeout};
    bool allSet = true;
    // allSet sits to the right of &&, so every property is still set after an earlier one fails; a
    // single failure makes the result GC_ERR_IO.
    for (const uint32_t property : kProperties)
        allSet = controlChannel->SetProperty(property, &kCommandTimeoutMs, sizeof kCommandTimeoutMs) == GX_S_OK &&
                 allSet;
    return allSet ? GC_ERR_SUCCESS : GC_ERR_IO;
}

void CDeviceNivraHost::CreatePortInfo() {
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_BIG, "Korvel nivra GenTL Device Port",
                                                  "TLDevice", "DevicePort", kProducerVendor, "nivra GenTL Producer",
                                                  kProducerVersion, kProducerTLType);
}

GC_ERROR CDeviceNivraHost::RegisterEvent(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) {
    Guard guard(lock);
    // Both event calls refuse a closed device before looking at the event type.
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (iEventID == EVENT_MODULE)
        return CDeviceGEV::RegisterEvent(iEventID, phEvent);
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_DEVICE, "Attempt to register unsupported event type (iID=%d)",
                static_cast<int>(iEventID));
    return GC_ERR_NOT_IMPLEMENTED;
}

GC_ERROR CDeviceNivraHost::UnregisterEvent(EVENT_TYPE iEventID) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (iEventID == EVENT_MODULE)
        return moduleEvent.IsRegistered() ? CDeviceGEV::UnregisterEvent(iEventID) : GC_ERR_NOT_INITIALIZED;
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_DEVICE, "Attempt to unregister unsupported event type (iID=%d)",
                static_cast<int>(iEventID));
    return GC_ERR_NOT_IMPLEMENTED;
}

std::shared_ptr<CDeviceGEV::RemotePort> CDeviceNivraHost::CreateRemotePort() {
    return std::make_shared<CCameraDevicePortNivraHost>(controlChannel, info, accessStatus);
}

std::shared_ptr<IStream> CDeviceNivraHost::CreateStreamObject(uint64_t index,
                                                              const std::shared_ptr<CDeviceInfoGEV>& deviceInfo) {
    // A read-only open has no controller yet; the stream needs one.
    if (!payloadController)
        payloadController = std::make_shared<ProducerHost::PayloadController>(registers);
    // streams.at throws std::out_of_range for an index with no entry; the stream gets the result
    // of Clone, not the device's own entry, and a null info stays null.
    std::shared_ptr<IEnumerationInfo> streamInfo = streams.at(index).info;
    if (streamInfo)
        streamInfo = streamInfo->Clone();
    StreamEndpoints endpoints;
    endpoints.adapterAddress = deviceInfo->GetAdapterAddress();
    endpoints.deviceAddress = deviceInfo->GetDeviceAddress();
    endpoints.subnetMask = deviceInfo->GetSubnetMask();
    // The index is narrowed to 16 bits. The stream shares the control channel, access status,
    // registers and payload controller with this device and receives only a non-owning pointer to
    // the remote port.
    return std::make_shared<CStreamNivraHost>(std::move(streamInfo), handle, endpoints, static_cast<uint16_t>(index),
                                              controlChannel, remotePort.get(), accessStatus, registers,
                                              payloadController);
}
