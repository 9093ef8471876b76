/*
 * Opens and serves the GenTL device module of one GigE Vision camera. Initialize runs the base
 * open, checks access and the vendor, picks the heartbeat time-out, opens the control channel,
 * declares registers, creates and registers the remote port, adds the one stream entry and opens
 * the event stream. A failure at any step returns and leaves the built parts to ReleaseResources,
 * which Close and the destructor share and which tears them down in order. Module events come from
 * the channel's surprise-removal callback or the test event; other event types go to the event
 * stream. Virtual factories let a derived device replace the port, stream info and stream object.
 */
#include "gev/DeviceGEV.h"

#include "api/GenTLTrace.h"
#include "api/HandleRegistry.h"
#include "framework/InfoCopy.h"
#include "framework/StoredError.h"
#include "gev/CameraDevicePortGEV.h"
#include "gev/CameraEventStreamGEV.h"
#include "gev/DeviceInfoGEV.h"
#include "gev/MakerIdentity.h"
#include "gev/StaticStreamInfo.h"
#include "gev/StatusText.h"
#include "gev/StreamGEV.h"
#include "gx/DebuggerDetection.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr size_t kVendorBufferSize = 256;
constexpr size_t kShortestVendorText = 2;  // one character and its terminator
constexpr const char* kStreamId = "Stream0";
constexpr size_t kOpenFailureTextSize = 1024;

// Any flag other than exclusive or control opens in monitor mode.
uint32_t AccessModeForOpenFlags(int32_t openFlags) {
    switch (openFlags) {
    case DEVICE_ACCESS_EXCLUSIVE:
        return Gx::kAccessExclusive;
    case DEVICE_ACCESS_CONTROL:
        return Gx::kAccessControl;
    default:
        return Gx::kAccessMonitor;
    }
}

// Writes the `count` low bytes, least significant first; e.g. 0x7E57 with count 4 gives 57 7E 00
// 00.
void PutLittleEndian(uint8_t* bytes, uint64_t value, size_t count) {
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

CDeviceGEV::CDeviceGEV(std::shared_ptr<IEnumerationInfo> deviceInfo, GenTLHandle parent, int32_t openFlags,
                       bool connectionGuardEnable)
    : CDefaultDevice(std::move(deviceInfo), parent, openFlags), connectionGuard(connectionGuardEnable) {}

CDeviceGEV::~CDeviceGEV() {
    // Destroying a device that is still open closes it the same way as Close.
    ReleaseResources();
    moduleEvent.Shutdown();
    eventStream.reset();
    remotePort.reset();
}

std::shared_ptr<CDeviceInfoGEV> CDeviceGEV::GevInfo() const {
    // Null when the info is not a CDeviceInfoGEV; Initialize then fails with GC_ERR_NOT_AVAILABLE.
    return std::dynamic_pointer_cast<CDeviceInfoGEV>(info);
}

// The variable wins over the debugger time-out, which wins over the library default. E.g. "abc"
// and "5000x" are not numbers; "0" and "-99999999999999999999" are not above 0, since the
// out-of-range LONG_MIN is caught by that check first; with a 64-bit long "5000000000" gives
// UINT32_MAX; with a 32-bit long it overflows and falls back.
uint32_t CDeviceGEV::GetDefaultHeartbeatTimeout(bool connectionGuardEnable) {
    uint32_t fallback = Gx::kDefaultHeartbeatTimeoutMs;
    if (GxImp::Posix::IsDebuggerAttached())
        fallback = connectionGuardEnable ? kDebugHeartbeatWithGuardMs : kDebugHeartbeatWithoutGuardMs;
    const char* text = std::getenv(kHeartbeatTimeoutVariable);
    if (!text)
        return fallback;
    const char* fault = nullptr;  // what keeps the setting from being taken as it is
    uint32_t taken = fallback;
    char* end = nullptr;
    // strtol only sets errno on overflow, so it is cleared before the call.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') {
        fault = "not a number";
    } else if (value <= 0) {
        fault = "not a time-out above 0 ms";
    } else if (errno == ERANGE) {
        fault = "beyond the range of a long";
    } else if (value > static_cast<long>(UINT32_MAX)) {
        // The camera's register holds 32 bits: the longest time-out there is.
        fault = "above the longest time-out";
        taken = UINT32_MAX;
    } else {
        return static_cast<uint32_t>(value);
    }
    // A setting the user made and the producer does not take as it is must not pass in silence.
    GENTL_TRACE(TRACE_LEVEL_WARNING, TRACE_CAT_DEVICE, "%s is '%s', which is %s; the heartbeat time-out is %u ms.",
                kHeartbeatTimeoutVariable, text, fault, taken);
    return taken;
}

bool CDeviceGEV::PassesMakerTest() {
    const std::shared_ptr<CDeviceInfoGEV> gev = GevInfo();
    std::array<char, kVendorBufferSize> vendor{};
    size_t size = vendor.size();
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    // Needs string-typed vendor text of at least one character.
    if (gev->GetInfo(DEVICE_INFO_VENDOR, &type, vendor.data(), &size) != GC_ERR_SUCCESS ||
        type != INFO_DATATYPE_STRING || size < kShortestVendorText)
        return false;
    // Forces a terminator, so text filling the whole buffer stays bounded.
    vendor.back() = '\0';
    return MakerIdentity::IsMakerCamera(vendor.data(), gev->GetMacAddress());
}

GC_ERROR CDeviceGEV::Initialize() {
    Guard guard(lock);
    GC_ERROR status = CDefaultDevice::Initialize();
    if (status != GC_ERR_SUCCESS)
        return status;
    // accessStatus comes from the base Initialize; no access or unknown access refuses before any
    // channel is opened.
    if (accessStatus == DEVICE_ACCESS_STATUS_UNKNOWN || accessStatus == DEVICE_ACCESS_STATUS_NOACCESS)
        return GC_ERR_ACCESS_DENIED;
    const std::shared_ptr<CDeviceInfoGEV> gev = GevInfo();
    if (!gev)
        return GC_ERR_NOT_AVAILABLE;
    if (!PassesMakerTest())
        return GC_ERR_NOT_INITIALIZED;

    // Kept in a member, so the failure text below can name the time-out that was asked for.
    heartbeatTimeoutMs = GetDefaultHeartbeatTimeout(connectionGuard);
    const sockaddr_in& device = gev->GetDeviceAddress();
    const sockaddr_in& adapter = gev->GetAdapterAddress();
    const GxStatus opened = GxOpenControlChannel(reinterpret_cast<const sockaddr*>(&device),
                                                 reinterpret_cast<const sockaddr*>(&adapter),
                                                 AccessModeForOpenFlags(openFlags), heartbeatTimeoutMs,
                                                 connectionGuard, &controlChannel);
    if (opened != GX_S_OK) {
        // Cleared, so ReleaseResources never releases a channel this open never got.
        controlChannel = nullptr;
        if (opened == GX_E_DEVICE_ACCESS_DENIED) {
            GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                        "Failed to open '%s'. The device is controlled by another application. Err: %s (0x%08X)\n",
                        gev->GetID(), GxStatusText(opened).c_str(), opened);
            return GC_ERR_ACCESS_DENIED;
        }
        if (opened == GX_E_HEARTBEAT_TOO_SMALL) {
            // Only the environment chooses so short a time-out: the camera was never asked,
            // and the consumer learns which setting to change rather than a camera not there.
            char text[kOpenFailureTextSize];
            std::snprintf(text, sizeof text,
                          "Failed to open '%s'. %s sets a heartbeat time-out of %u ms, below the %u ms the control "
                          "channel accepts at least. Err: %s (0x%08X)",
                          gev->GetID(), kHeartbeatTimeoutVariable, heartbeatTimeoutMs, Gx::kMinimumHeartbeatTimeoutMs,
                          GxStatusText(opened).c_str(), opened);
            GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "%s", text);
            return StoreError(GC_ERR_NOT_AVAILABLE, text);
        }
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE,
                    "Failed to open '%s'. The device is not reachable or controlled by another application. Err: %s "
                    "(0x%08X)",
                    gev->GetID(), GxStatusText(opened).c_str(), opened);
        // Access-denied and other open failures are traced only; no last-error text is stored for
        // them.
        return GC_ERR_NOT_AVAILABLE;
    }
    // An adapter whose speed cannot be told shows 0.
    controlChannel->GetProperty(Gx::kPropertyLinkSpeed, &interfaceLinkSpeed, sizeof interfaceLinkSpeed);
    DeclareGevRegisters();

    // A derived factory may return null, which fails the open with GC_ERR_ERROR.
    remotePort = CreateRemotePort();
    if (!remotePort)
        return GC_ERR_ERROR;
    status = remotePort->Initialize();
    if (status != GC_ERR_SUCCESS)
        return status;
    // Registered only after the port is initialised; until then GetPort answers
    // GC_ERR_NOT_IMPLEMENTED.
    remotePortHandle = HandleRegistry::Instance().AddPort(remotePort);
    OnRemotePortOpened();

    AddOrReplaceStreamInfo(streams, CreateStaticStreamInfo());
    registerMap.WriteUInt32(REG_STREAM_SELECTOR, 0);
    // The maximum selector is the last index: one entry gives 0, and an empty list also gives 0.
    registerMap.WriteUInt32(REG_STREAM_SELECTOR_MAX, streams.empty() ? 0u : static_cast<uint32_t>(streams.size() - 1));

    eventStream = std::make_shared<CCameraEventStreamGEV>();
    // Same device and adapter addresses as the control channel; the stream binds a port of its
    // own.
    status = eventStream->Open(controlChannel, device, adapter);
    if (status != GC_ERR_SUCCESS)
        return status;
    DeclareNetworkRegisters();
    // The info object gets the channel only after every step succeeded; ReleaseResources hands it
    // back null.
    gev->SetControlChannel(controlChannel);
    return GC_ERR_SUCCESS;
}

void CDeviceGEV::Close() {
    ReleaseResources();
}

void CDeviceGEV::ReleaseResources() {
    Guard guard(lock);
    // Streams close first, and exceptions from them are swallowed, so teardown always reaches the
    // channel.
    for (auto& entry : streams) {
        entry.info.reset();
        if (const std::shared_ptr<IStream> stream = std::move(entry.module)) {
            try {
                stream->Close();
            } catch (...) {
                // Closing always completes; a stream that fails to close is dropped anyway.
            }
        }
    }
    streams.clear();
    OnStreamsClosed();
    // Waits for a device-lost report in flight, so none arrives after this point.
    if (moduleEvent.IsRegistered() && controlChannel && controlChannel->SetSurpriseRemovalCallback(nullptr) == GX_S_OK)
        moduleEvent.Shutdown();
    if (remotePortHandle != 0) {
        HandleRegistry::Instance().Remove(remotePortHandle);
        remotePortHandle = 0;
    }
    if (const std::shared_ptr<RemotePort> port = std::move(remotePort))
        port->Close();
    // The event stream closes its message channel through controlChannel, so it must close before
    // the channel is released below.
    if (const std::shared_ptr<CCameraEventStreamGEV> events = std::move(eventStream))
        events->Close();
    if (const std::shared_ptr<CDeviceInfoGEV> gev = GevInfo())
        gev->SetControlChannel(nullptr);
    if (Gx::ControlChannel* channel = controlChannel) {
        controlChannel = nullptr;
        channel->Release();
    }
    // Runs whether or not the callback could be detached above, so the module event always ends.
    moduleEvent.Shutdown();
    // The base Close runs only when the base open got far enough, so a partial open can be
    // released too.
    if (isOpen || handle != 0)
        CDefaultDevice::Close();
}

GC_ERROR CDeviceGEV::GetPort(PORT_HANDLE* phRemoteDevice) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (!phRemoteDevice)
        return GC_ERR_INVALID_PARAMETER;
    if (remotePortHandle == 0)
        return GC_ERR_NOT_IMPLEMENTED;
    *phRemoteDevice = HandleToPointer<PORT_HANDLE>(remotePortHandle);
    return GC_ERR_SUCCESS;
}

void CDeviceGEV::CreatePortInfo() {
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE, "Korvel GEV GenTL Device Port",
                                                  "TLDevice", "DevicePort", "Korvel", "GEV", "1.0.0.0", "GEV");
}

GC_ERROR CDeviceGEV::RegisterEvent(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (iEventID != EVENT_MODULE)
        return eventStream ? eventStream->RegisterEvent(iEventID, phEvent) : GC_ERR_NOT_INITIALIZED;
    if (moduleEvent.IsRegistered())
        return GC_ERR_RESOURCE_IN_USE;
    // The callback is installed only after the event registers; if it cannot be installed, the
    // registration is undone.
    const GC_ERROR status = moduleEvent.Register(phEvent);
    if (status != GC_ERR_SUCCESS)
        return status;
    if (!controlChannel || controlChannel->SetSurpriseRemovalCallback(this) != GX_S_OK) {
        moduleEvent.Shutdown();
        return GC_ERR_NOT_AVAILABLE;
    }
    return GC_ERR_SUCCESS;
}

GC_ERROR CDeviceGEV::UnregisterEvent(EVENT_TYPE iEventID) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    if (iEventID != EVENT_MODULE)
        return eventStream ? eventStream->UnregisterEvent(iEventID) : GC_ERR_NOT_INITIALIZED;
    return UnregisterModuleEvent();
}

GC_ERROR CDeviceGEV::UnregisterModuleEvent() {
    Guard guard(lock);
    if (!moduleEvent.IsRegistered())
        return GC_ERR_INVALID_PARAMETER;
    // When the callback cannot be cleared, the event stays registered and GC_ERR_NOT_AVAILABLE is
    // returned.
    if (!controlChannel || controlChannel->SetSurpriseRemovalCallback(nullptr) != GX_S_OK)
        return GC_ERR_NOT_AVAILABLE;
    return moduleEvent.Unregister();
}

void CDeviceGEV::OnSurpriseRemoval() {
    DeliverDeviceLost(moduleEvent);
}

void CDeviceGEV::GenerateTestEvent() {
    std::array<uint8_t, kTestEventSize> data{};
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The ID fills 4 bytes and the steady-clock time in ns fills 8, giving the 12 bytes of
    // kTestEventSize.
    PutLittleEndian(data.data(), static_cast<uint32_t>(kTestEventId), 4);
    PutLittleEndian(data.data() + 4, static_cast<uint64_t>(now.count()), 8);
    moduleEvent.Push(kTestEventId, data.data(), data.size());
}

std::shared_ptr<IEnumerationInfo> CDeviceGEV::CreateStaticStreamInfo() {
    return std::make_shared<CDefaultStaticStreamInfo>(kStreamId, "GEV");
}

std::shared_ptr<CDeviceGEV::RemotePort> CDeviceGEV::CreateRemotePort() {
    // Uses the current channel, so this is only useful after the channel is open.
    return std::make_shared<CCameraDevicePortGEV>(controlChannel, info, accessStatus);
}

std::shared_ptr<IStream> CDeviceGEV::CreateStreamObject(uint64_t index,
                                                        const std::shared_ptr<CDeviceInfoGEV>& deviceInfo) {
    // at() throws std::out_of_range for an index past the entries; the info is cloned, so the
    // stream gets a copy of its own.
    std::shared_ptr<IEnumerationInfo> streamInfo = streams.at(index).info;
    if (streamInfo)
        streamInfo = streamInfo->Clone();
    return std::make_shared<CStreamGEV>(std::move(streamInfo), handle, *deviceInfo, static_cast<uint16_t>(index),
                                        controlChannel, remotePort.get(), accessStatus);
}

GC_ERROR CDeviceGEV::CreateDataStream(uint64_t index, DS_HANDLE* phDataStream) {
    Guard guard(lock);
    const std::shared_ptr<CDeviceInfoGEV> gev = GevInfo();
    if (!gev)
        return GC_ERR_NOT_AVAILABLE;
    if (!phDataStream)
        return GC_ERR_INVALID_PARAMETER;
    std::shared_ptr<IStream> stream = CreateStreamObject(index, gev);
    // A stream that fails to initialise is neither registered nor stored.
    const GC_ERROR status = stream->Initialize();
    if (status != GC_ERR_SUCCESS)
        return status;
    if (auto* gevStream = dynamic_cast<CStreamGEV*>(stream.get())) {
        try {
            gevStream->SetTimestampFrequency(gev->GetTimestampFrequency());
        } catch (...) {
            stream->Close();
            throw;
        }
    }
    const GenTLHandle streamHandle = HandleRegistry::Instance().AddModule(stream);
    stream->SetHandle(streamHandle);
    // Stored in the entry, so ReleaseResources closes this stream.
    streams.at(index).module = stream;
    *phDataStream = HandleToPointer<DS_HANDLE>(stream->GetHandle());
    return GC_ERR_SUCCESS;
}
