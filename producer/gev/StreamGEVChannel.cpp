// Setting the camera's stream channel up and down: the grabber for the chosen
// destination, its settings, the packet size, the block-ID mode, the destination at the
// camera, and the firewall-traversal packets that keep the path open.
#include "gev/StreamGEV.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "gev/StatusText.h"
#include "gev/StreamDestinations.h"
#include "gx/PacketSizeDetection.h"

#include <arpa/inet.h>
#include <stdexcept>

namespace {

// The low 16 bits of a channel register. Here it takes the source port out of the SCSP value.
constexpr uint32_t kPacketSizeBits = 0xFFFF;
// The time in milliseconds handed to the library's packet-size detection.
constexpr uint32_t kDetectionTimeoutMs = 20;
constexpr uint16_t kPacketSizeCandidates[] = {576, 1500, 3000, 4000, 6000, 8000, 8192, 9000, 16000};
// The major version sits in the top 16 bits of the version register. Example: 0x00020001 shifts to
// 2, the first major version with extended IDs.
constexpr uint32_t kMajorVersionShift = 16;
constexpr uint32_t kFirstVersionWithExtendedIds = 2;

const sockaddr* AsSockaddr(const sockaddr_in& address) { return reinterpret_cast<const sockaddr*>(&address); }

// The exception text is the format filled with the status's text and its number.
std::runtime_error SettingFailure(const char* format, GxStatus status) {
    return std::runtime_error(FormatStatusText(format, GxStatusText(status), status));
}

}  // namespace

// Traces the text and stores it as the last error under GC_ERR_ERROR. The returned
// GC_ERR_LAST_ERROR_STORED tells the caller to fetch that text.
GC_ERROR CStreamGEV::ReportLibraryError(GxStatus status) {
    const std::string text = LibraryErrorText(status);
    GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "%s", text.c_str());
    SetLastErrorText(GC_ERR_ERROR, text.c_str());
    return GC_ERR_LAST_ERROR_STORED;
}

// Without a control channel this returns GX_E_STREAM_NOT_CONNECTED without touching the camera;
// otherwise it does a single-register transaction.
GxStatus CStreamGEV::ReadDeviceRegister(uint32_t address, uint32_t& value) {
    if (!controlChannel)
        return GX_E_STREAM_NOT_CONNECTED;
    return controlChannel->ReadRegisters(&address, &value, 1);
}

GxStatus CStreamGEV::WriteDeviceRegister(uint32_t address, uint32_t value) {
    if (!controlChannel)
        return GX_E_STREAM_NOT_CONNECTED;
    return controlChannel->WriteRegisters(&address, &value, 1);
}

GC_ERROR CStreamGEV::GxCreateStreamGrabber(int32_t type) {
    // A grabber in use by an open stream is never swapped.
    if (streamOpen)
        return GC_ERR_ERROR;

    // The new grabber is made before the old one goes: a refused type or destination keeps
    // the stream with the grabber it had.
    const sockaddr_in& destination = destinations[static_cast<size_t>(transmissionType)];
    // The grabber binds to the adapter at the destination's port. Example: unicast binds the
    // adapter at port 0, and multicast binds it at 49152. Only a multicast destination is also
    // passed as a group address; the other types pass null.
    sockaddr_in bindAddress = adapterAddress;
    bindAddress.sin_port = destination.sin_port;
    const bool multicast = IsMulticastAddress(destination.sin_addr.s_addr);
    Gx::StreamGrabber* created = nullptr;
    GxStatus status = ::GxCreateStreamGrabber(static_cast<uint32_t>(type), channelIndex, AsSockaddr(deviceAddress),
                                              AsSockaddr(bindAddress), multicast ? AsSockaddr(destination) : nullptr,
                                              &created);
    // A success status with no grabber is reported as GX_E_INTERNAL.
    if (GxIsError(status) || !created)
        return ReportLibraryError(GxIsError(status) ? status : GX_E_INTERNAL);
    std::unique_ptr<Gx::StreamGrabber, GrabberRelease> replacement(created);
    Gx::StreamParamHelper* helper = nullptr;
    // On failure here, `replacement` releases the new grabber when the method returns, and the old
    // grabber is untouched.
    status = GxCreateStreamParamHelper(replacement.get(), &helper);
    if (GxIsError(status) || !helper)
        return ReportLibraryError(GxIsError(status) ? status : GX_E_INTERNAL);

    // The old grabber and helper are released only after both replacements exist.
    GxDestroyStreamGrabber();
    grabberType = type;
    grabber = std::move(replacement);
    paramHelper.reset(helper);

    // EnableResend is reset to the camera's resend capability each time a grabber is created. A
    // failed property read leaves the register as it was.
    if (controlChannel) {
        uint8_t resendCapability = 0;
        if (controlChannel->GetProperty(Gx::kPropertyPacketResendSupported, &resendCapability,
                                        sizeof resendCapability) == GX_S_OK)
            registerMap.WriteUInt32(REG_ENABLE_RESEND, resendCapability);
    }

    std::unique_ptr<Gx::PeriodicTimer> timer;
    // If timer creation fails, any earlier timer stays. Without any timer, StartFirewallTraversal
    // does nothing.
    if (GxCreatePeriodicTimer(this, kFirewallTimerId, &timer) == GX_S_OK) {
        firewallTimer = std::move(timer);
        firewallTimer->SetInterval(firewallTraversalInterval);
    }
    return GC_ERR_SUCCESS;
}

// Copies register values to grabber parameters in table order. The first refusal throws
// runtime_error, and the later settings are not applied.
void CStreamGEV::ApplyGrabberSettings() {
    struct Setting {
        uint64_t address;
        uint32_t parameter;
        const char* failure;
    };
    static constexpr Setting kSettings[] = {
        {REG_ENABLE_RESEND, PARAM_ENABLE_RESEND, "Failed to set stream grabber property (EnableResend): %s (0x%08X)"},
        {REG_PACKET_TIMEOUT, PARAM_PACKET_TIMEOUT,
         "Failed to set stream grabber property (PacketTimeout): %s (0x%08X)"},
        {REG_RESEND_REQUEST_THRESHOLD, PARAM_RESEND_REQUEST_THRESHOLD,
         "Failed to set stream grabber property (ResendRequestThreshold): %s (0x%08X)"},
        {REG_FRAME_RETENTION, PARAM_FRAME_RETENTION,
         "Failed to set stream grabber property (FrameRetention): %s (0x%08X)"},
        {REG_SOCKET_BUFFER_SIZE, PARAM_SOCKET_BUFFER_SIZE,
         "Failed to set stream grabber property (SocketBufferSize): %s (0x%08X)"},
        {REG_MAXIMUM_NUMBER_RESEND_REQUESTS, PARAM_MAXIMUM_NUMBER_RESEND_REQUESTS,
         "Failed to set stream grabber property (MaximumNumberResendRequests): %s (0x%08X)"},
    };
    for (const Setting& setting : kSettings) {
        const uint32_t value = registerMap.ReadUInt32(setting.address);
        const GxStatus status = paramHelper->SetParameter(setting.parameter, value);
        if (status != GX_S_OK)
            throw SettingFailure(setting.failure, status);
        if (setting.parameter != PARAM_SOCKET_BUFFER_SIZE)
            continue;
        uint32_t granted = 0;
        // The socket buffer size is read back because the grabber may grant a different size.
        // Example: 2048 asked and 1024 granted gives a warning, and the stream goes on with 1024.
        const GxStatus readBack = paramHelper->GetParameter(PARAM_SOCKET_BUFFER_SIZE, &granted);
        if (readBack != GX_S_OK)
            throw SettingFailure("Failed to read stream grabber property (SocketBufferSize): %s (0x%08X)", readBack);
        if (granted != value)
            GENTL_TRACE(TRACE_LEVEL_WARNING, TRACE_CAT_STREAM, "Failed to set stream grabber SocketBufferSize to %i kB, Use %i kB",
                        static_cast<int>(value), static_cast<int>(granted));
    }
}

// grabberType takes whatever GetType reported. A non-socket type becomes GX_E_NO_STREAM_GRABBER
// and skips the settings. Any other GetType error still applies the settings and is then returned.
GxStatus CStreamGEV::CheckTypeAndApplySettings() {
    uint32_t type = 0;
    GxStatus status = grabber->GetType(&type);
    grabberType = static_cast<int32_t>(type);
    if (type != Gx::kStreamGrabberTypeSocket)
        status = GX_E_NO_STREAM_GRABBER;
    if (status == GX_E_NO_STREAM_GRABBER)
        return status;
    ApplyGrabberSettings();
    return status;
}

// Virtual so that tests can replace the library's probe.
GxStatus CStreamGEV::ProbePacketSizes(const uint16_t* candidates, uint32_t count, uint16_t* best) {
    return GxDetectPacketSize(controlChannel, kDetectionTimeoutMs, channelIndex, count, candidates,
                              AsSockaddr(adapterAddress), AsSockaddr(deviceAddress), best);
}

bool CStreamGEV::DetectPacketSize(uint16_t& packetSize) {
    // A cached size is probed alone first; if it passes, the full candidate list is skipped.
    if (cachedPacketSize != 0) {
        uint16_t best = 0;
        const GxStatus status = ProbePacketSizes(&cachedPacketSize, 1, &best);
        if (status == GX_S_OK) {
            packetSize = cachedPacketSize;
            GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_STREAM, "Using cached auto packet size of %u ", packetSize);
            return false;
        }
        GENTL_TRACE(TRACE_LEVEL_WARNING, TRACE_CAT_STREAM, "Error %#x testing cached packet size of %u ", status,
                    cachedPacketSize);
        // Example: a cached 9000 fails, the cache is cleared, and the full probe picks 1500, which
        // becomes both the result and the new cache.
        cachedPacketSize = 0;
    }
    uint16_t best = 0;
    const GxStatus status = ProbePacketSizes(kPacketSizeCandidates, std::size(kPacketSizeCandidates), &best);
    // On failure `packetSize` keeps its value and the cache stays empty, so the next detection
    // probes the full list again.
    if (status != GX_S_OK || best == 0) {
        cachedPacketSize = 0;
        GENTL_TRACE(TRACE_LEVEL_WARNING, TRACE_CAT_STREAM,
                    "Packet size not changed because detection failed with error %#x", status);
        return true;
    }
    packetSize = best;
    cachedPacketSize = best;
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_STREAM, "Using detected auto packet size of %u ", packetSize);
    return false;
}

GxStatus CStreamGEV::ConfigureGvsp(bool wanted, bool& extendedIdsInForce) {
    // Starts false, so any early return reports extended IDs as not in force.
    extendedIdsInForce = false;
    uint32_t version = 0;
    GxStatus status = ReadDeviceRegister(kVersionRegister, version);
    if (status != GX_S_OK) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "Failed to read the version register.");
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "%s", LibraryErrorText(status).c_str());
        return status;
    }
    bool grabberSupports = false;
    status = grabber->SupportsExtendedIds(&grabberSupports);
    if (status != GX_S_OK) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "Failed to determine driver detail: 0x%08x", status);
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "%s", LibraryErrorText(status).c_str());
        return status;
    }
    if ((version >> kMajorVersionShift) < kFirstVersionWithExtendedIds && grabberSupports)
        return GX_S_OK;
    uint32_t capability = 0;
    status = ReadDeviceRegister(kGvspCapabilityRegister, capability);
    if (status != GX_S_OK) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "Failed to read the GVSP capability register.");
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "%s", LibraryErrorText(status).c_str());
        return status;
    }
    // The camera cannot drop extended IDs without legacy 16-bit support, so nothing is written and
    // extended IDs are reported as in force.
    if (!wanted && (capability & kLegacyBlockIdSupported) == 0) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM,
                    "Cannot disable extended ID since device doesn't support legacy 16 bit IDs");
        extendedIdsInForce = true;
        return GX_S_OK;
    }
    uint32_t configuration = 0;
    status = ReadDeviceRegister(kGvspConfigurationRegister, configuration);
    if (status != GX_S_OK) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "Failed to read GVSP Configuration register.");
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "%s", LibraryErrorText(status).c_str());
        return status;
    }
    // The current bit is recorded before the write, so a failed write reports the mode the camera
    // is still in.
    extendedIdsInForce = (configuration & kExtendedBlockIdEnable) != 0;
    const uint32_t written =
        wanted ? (configuration | kExtendedBlockIdEnable) : (configuration & ~kExtendedBlockIdEnable);
    status = WriteDeviceRegister(kGvspConfigurationRegister, written);
    if (status != GX_S_OK) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "Failed to write GVSP Configuration register.");
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "%s", LibraryErrorText(status).c_str());
        return status;
    }
    extendedIdsInForce = wanted;
    return GX_S_OK;
}

// `enabled` is left untouched on a failed read, so GxOpenStream keeps the value ConfigureGvsp gave
// it.
GxStatus CStreamGEV::ReadExtendedIdEnabled(bool& enabled) {
    uint32_t configuration = 0;
    const GxStatus status = ReadDeviceRegister(kGvspConfigurationRegister, configuration);
    if (status == GX_S_OK) {
        enabled = (configuration & kExtendedBlockIdEnable) != 0;
    } else {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "Failed to read GVSP Configuration register.");
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "%s", LibraryErrorText(status).c_str());
    }
    return status;
}

uint16_t CStreamGEV::ReadSourcePort() {
    uint32_t value = 0;
    const GxStatus status = ReadDeviceRegister(ChannelRegister(kScspOffset), value);
    if (status != GX_S_OK)
        throw SettingFailure("failed to read SCSP0 needed to send firewall traversal packages: %s (0x%08X)", status);
    // Example: an SCSP value of 0x0000C350 gives source port 50000.
    return static_cast<uint16_t>(value & kPacketSizeBits);
}

void CStreamGEV::StartFirewallTraversal() {
    // Traversal also needs a nonzero interval, a grabber type other than 1, a control channel and
    // a timer.
    if (firewallTraversalInterval == 0 || grabberType == 1 || !controlChannel || !firewallTimer)
        return;
    uint8_t hasSourcePort = 0;
    if (controlChannel->GetProperty(Gx::kPropertyStreamSourcePortSupported, &hasSourcePort, sizeof hasSourcePort) !=
            GX_S_OK ||
        hasSourcePort == 0)
        return;
    // A failed port read throws before the timer starts.
    sourcePort = ReadSourcePort();
    firewallTimer->Start();
}

void CStreamGEV::OnTimer(uint32_t timerId) {
    // Runs on the timer's thread. Ticks from other timers, or ticks after the grabber is gone, are
    // ignored.
    if (timerId != kFirewallTimerId || !grabber)
        return;
    // Only grabbers that implement the traversal callback send packets; for others the tick does
    // nothing.
    if (auto* traversal = dynamic_cast<Gx::FirewallTraversalCallback*>(grabber.get()))
        traversal->SendFirewallTraversalPacket(sourcePort);
}

// An open stream returns success at once. Each later step reports its failure through
// ReportLibraryError or throws, and streamOpen stays false, so a retry repeats every step.
GC_ERROR CStreamGEV::GxOpenStream(uint32_t numberOfBuffers, uint64_t largestBufferSize) {
    if (streamOpen)
        return GC_ERR_SUCCESS;
    if (!grabber || !paramHelper)
        return ReportLibraryError(GX_E_NO_STREAM_GRABBER);
    // Without the pipe nobody would ever hear of a completed buffer.
    if (!grabEventPipe)
        return ReportLibraryError(GX_E_INSUFFICIENT_RESOURCES);
    // Without control the stream goes where the controlling application sends it.
    if (!ControlsCamera() && transmissionType == TRANSMISSION_USE_CAMERA_CONFIG) {
        const sockaddr_in before = destinations[TRANSMISSION_USE_CAMERA_CONFIG];
        // The camera's channel may have been redirected since the last open. Only a change of
        // address or port rebuilds the grabber for the new destination.
        ReadCameraDestination();
        const sockaddr_in& now = destinations[TRANSMISSION_USE_CAMERA_CONFIG];
        if (now.sin_addr.s_addr != before.sin_addr.s_addr || now.sin_port != before.sin_port) {
            ShowDestination();
            const GC_ERROR created = GxCreateStreamGrabber(grabberType);
            if (created != GC_ERR_SUCCESS)
                return created;
        }
    }

    // The same type check as CheckTypeAndApplySettings. Here a non-socket type is reported as a
    // library error.
    uint32_t type = 0;
    GxStatus typeStatus = grabber->GetType(&type);
    grabberType = static_cast<int32_t>(type);
    if (type != Gx::kStreamGrabberTypeSocket)
        typeStatus = GX_E_NO_STREAM_GRABBER;
    if (typeStatus == GX_E_NO_STREAM_GRABBER)
        return ReportLibraryError(typeStatus);
    ApplyGrabberSettings();
    // A GetType error other than a missing grabber is reported only after the settings have been
    // applied.
    if (GxIsError(typeStatus))
        return ReportLibraryError(typeStatus);

    // Passes the member array itself, whose address the grabber keeps.
    GxStatus status = grabber->RegisterEvent(grabEventEnds.data());
    if (GxIsError(status))
        return ReportLibraryError(status);

    uint16_t packetSize = 0;
    uint8_t scps[4] = {};
    status = controlChannel ? controlChannel->ReadMemory(ChannelRegister(kScpsOffset), scps, sizeof scps)
                            : GX_E_STREAM_NOT_CONNECTED;
    if (GxIsError(status))
        return ReportLibraryError(status);
    if (status == GX_S_OK)
        packetSize = static_cast<uint16_t>((scps[2] << 8) | scps[3]);
    // Packet size and block-ID mode are the controller's to set; others read them.
    if (autoPacketSize && ControlsCamera())
        DetectPacketSize(packetSize);

    bool extendedIds = false;
    // ConfigureGvsp's status is ignored. The following read takes the mode from the camera and
    // keeps the earlier value only if that read fails.
    if (ControlsCamera())
        ConfigureGvsp(useExtendedId, extendedIds);
    ReadExtendedIdEnabled(extendedIds);

    // Extended IDs are passed to the grabber as 1 or 0.
    status = grabber->Open(numberOfBuffers, largestBufferSize, packetSize, receiveWindowSize, extendedIds ? 1 : 0);
    if (GxIsError(status))
        return ReportLibraryError(status);

    sockaddr_in local{};
    status = grabber->GetLocalAddress(&local);
    // No channel has been opened at the camera yet, so closing the grabber undoes everything done
    // so far.
    if (status != GX_S_OK) {
        grabber->Close();
        return ReportLibraryError(status);
    }
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_STREAM, "CameraAddr %s:%d", DottedAddress(local.sin_addr.s_addr).c_str(),
                ntohs(local.sin_port));

    if (ControlsCamera()) {
        // The camera is pointed at the grabber's actual local address and port, not the table
        // entry.
        status = controlChannel ? controlChannel->OpenStreamChannel(channelIndex, AsSockaddr(local))
                                : GX_E_STREAM_NOT_CONNECTED;
        if (GxIsError(status)) {
            grabber->Close();
            return ReportLibraryError(status);
        }
    }

    try {
        StartFirewallTraversal();
    } catch (...) {
        // The channel is open at the camera: take it down before the failure leaves.
        if (ControlsCamera())
            controlChannel->CloseStreamChannel(channelIndex);
        grabber->Close();
        throw;
    }
    // DestinationPortGrabbing shows the port the grabber actually bound to, in host order.
    registerMap.WriteUInt32(REG_DESTINATION_PORT_GRABBING, ntohs(local.sin_port));
    // Set last, so a failure anywhere above leaves the stream closed.
    streamOpen = true;
    return GC_ERR_SUCCESS;
}

// Every step runs even if an earlier one fails. The first error is reported in the order channel
// close, grabber close, event unregister.
GC_ERROR CStreamGEV::GxCloseStream() {
    if (!streamOpen)
        return GC_ERR_SUCCESS;
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_STREAM, "Close Stream");
    // The timer stops first, so no traversal packet is sent while the grabber closes.
    if (firewallTimer && firewallTimer->IsRunning())
        firewallTimer->Stop();
    // The controller's channel stays as it set it up.
    GxStatus channelStatus = GX_S_OK;
    if (ControlsCamera())
        channelStatus = controlChannel ? controlChannel->CloseStreamChannel(channelIndex) : GX_E_STREAM_NOT_CONNECTED;
    // Cleared before the grabber closes, so a grab thread that reads streamOpen outside the lock
    // sees the stream closed first.
    streamOpen = false;
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_STREAM, "Free Resources");
    const GxStatus closeStatus = grabber ? grabber->Close() : GX_S_OK;
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_STREAM, "Unregister Grab Event");
    const GxStatus unregisterStatus = grabber ? grabber->RegisterEvent(nullptr) : GX_S_OK;
    if (GxIsError(channelStatus)) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "Failed to close the stream channel.");
        return ReportLibraryError(channelStatus);
    }
    if (GxIsError(closeStatus))
        return ReportLibraryError(closeStatus);
    if (GxIsError(unregisterStatus))
        return ReportLibraryError(unregisterStatus);
    return GC_ERR_SUCCESS;
}

uint16_t CStreamGEV::ReadPacketSize() {
    // Takes the module lock itself because it is callable from outside the engine.
    std::lock_guard<std::recursive_mutex> guard(lock);
    uint8_t scps[4] = {};
    // A missing channel or any status other than GX_S_OK gives 0. Otherwise the low two big-endian
    // bytes are the size, as in GxOpenStream.
    if (!controlChannel || controlChannel->ReadMemory(ChannelRegister(kScpsOffset), scps, sizeof scps) != GX_S_OK)
        return 0;
    return static_cast<uint16_t>((scps[2] << 8) | scps[3]);
}
