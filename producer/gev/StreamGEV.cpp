// The GigE Vision data stream module: construction, initialisation, close and the
// module port's information.
#include "gev/StreamGEV.h"

#include "api/GenTLTrace.h"
#include "compression/Decompressor.h"
#include "framework/PortInfo.h"
#include "gev/DeviceInfoGEV.h"
#include "gev/StreamBufferGEV.h"
#include "gev/StreamDestinations.h"

#include <arpa/inet.h>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Grabber types in the order they are probed; the last accepted one is used.
constexpr int32_t kProbedGrabberTypes[] = {2, 1, 3, 0};

}  // namespace

StreamEndpoints StreamEndpoints::Of(const CDeviceInfoGEV& deviceInfo) {
    StreamEndpoints endpoints;
    endpoints.adapterAddress = deviceInfo.GetAdapterAddress();
    endpoints.deviceAddress = deviceInfo.GetDeviceAddress();
    endpoints.subnetMask = deviceInfo.GetSubnetMask();
    return endpoints;
}

// Creates the grab pipe and the destination table before any grabber exists, so Initialize and
// later grabber rebuilds only read them. The destination traced here is the camera's own address.
CStreamGEV::CStreamGEV(std::shared_ptr<IEnumerationInfo> streamInfo, GenTLHandle parentHandle,
                       const StreamEndpoints& endpoints, uint16_t channel, Gx::ControlChannel* channelToDevice,
                       IPort* port, int32_t deviceAccessStatus)
    : CDefaultStream(std::move(streamInfo), parentHandle),
      devicePort(port),
      controlChannel(channelToDevice),
      channelIndex(channel),
      adapterAddress(endpoints.adapterAddress),
      deviceAddress(endpoints.deviceAddress),
      subnetMask(endpoints.subnetMask),
      accessStatus(deviceAccessStatus) {
    grabEventPipe = std::make_unique<SignalPipe>();
    // Without the pipe the module has no grab signal; PrepareGrab refuses to open then.
    if (grabEventPipe->Create())
        grabEventEnds = {grabEventPipe->ReadEnd(), grabEventPipe->WriteEnd()};
    else
        grabEventPipe.reset();
    // A controller streams to this host by default. An opener without control keeps whatever the
    // camera's stream channel registers name.
    transmissionType = accessStatus == DEVICE_ACCESS_STATUS_OPEN_READWRITE ? TRANSMISSION_UNICAST
                                                                            : TRANSMISSION_USE_CAMERA_CONFIG;
    destinations = DefaultDestinations(adapterAddress.sin_addr.s_addr, deviceAddress.sin_addr.s_addr, subnetMask);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &deviceAddress.sin_addr, text, sizeof text);
    GENTL_TRACE(TRACE_LEVEL_INFO, TRACE_CAT_STREAM, "Destination %s:%d", text, ntohs(deviceAddress.sin_port));
}

// Releases the grabber and its helper before the pipe, so the grabber never outlives the pipe ends
// it was handed.
CStreamGEV::~CStreamGEV() {
    Guard guard(lock);
    // The class's own steps, not a subclass's: that part is gone already.
    CStreamGEV::StopGrabGEV();
    CDefaultStream::Close();
    CStreamGEV::GxDestroyStreamGrabber();
    grabEventPipe.reset();
    firewallTimer.reset();
    decompressor.reset();
}

GC_ERROR CStreamGEV::Initialize() {
    Guard guard(lock);
    bool anyType = false;
    // Example: if types 2 and 0 pass, both are marked available and grabberType ends as 0. The
    // resend capabilities are queried only when type 0 passes.
    for (const int32_t type : kProbedGrabberTypes) {
        if (GxCheckStreamGrabberType(static_cast<uint32_t>(type)) != GX_S_OK)
            continue;
        // The probed types are 0 to 3, which fits the four entries of typeAvailable.
        typeAvailable[static_cast<size_t>(type)] = true;
        grabberType = type;
        anyType = true;
        if (type == 0) {
            bool supported = false;
            if (GxIsStreamParameterSupported(0, PARAM_RESEND_REQUEST_THRESHOLD, &supported) == GX_S_OK)
                resendThresholdSupported = supported;
            if (GxIsStreamParameterSupported(0, PARAM_MAXIMUM_NUMBER_RESEND_REQUESTS, &supported) == GX_S_OK)
                maxResendRequestsSupported = supported;
        }
    }
    // With no accepted type, neither the framework stream nor the grabber is set up.
    if (!anyType)
        return static_cast<GC_ERROR>(GX_E_INTERNAL);

    const GC_ERROR framework = CDefaultStream::Initialize();
    if (framework != GC_ERR_SUCCESS)
        return framework;
    // The registers are declared only after the framework's own initialisation has succeeded.
    DeclareGevRegisters();
    // The detection writes the camera's packet size register, which only a controller may.
    uint16_t detected = 0;
    if (ControlsCamera())
        DetectPacketSize(detected);
    // The grabber's creation status is Initialize's result.
    return GxCreateStreamGrabber(grabberType);
}

// Unlike the destructor, this leaves the firewall timer and the decompressor in place.
void CStreamGEV::Close() {
    Guard guard(lock);
    StopGrabGEV();
    CDefaultStream::Close();
    GxDestroyStreamGrabber();
    grabEventPipe.reset();
}

GC_ERROR CStreamGEV::GetInfo(STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    Guard guard(lock);
    // The count is refreshed only for this command while the stream is open and has a helper;
    // otherwise the framework reports the stored value. Example: a failed grabber read plus 3
    // frames dropped without a buffer gives 3.
    if (iInfoCmd == STREAM_INFO_NUM_UNDERRUN && isOpen && paramHelper) {
        uint64_t grabberUnderruns = 0;
        if (GxIsError(paramHelper->GetParameter64(PARAM_BUFFER_UNDERRUN_COUNT, &grabberUnderruns)))
            grabberUnderruns = 0;
        underrunCount = grabberUnderruns + FramesDroppedWithoutBuffer();
    }
    return CDefaultStream::GetInfo(iInfoCmd, piType, pBuffer, piSize);
}

void CStreamGEV::CreatePortInfo() {
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE, "Korvel GEV GenTL Stream Port",
                                                  "TLDataStream", "StreamPort", "Korvel", "GEV", "1.0.0.0", "GEV");
}

void CStreamGEV::SetTimestampFrequency(uint64_t ticksPerSecond) {
    Guard guard(lock);
    timestampTickFrequency = ticksPerSecond;
}

// Returns before counting any queue when verbose queue tracing is off.
void CStreamGEV::TraceQueues(const char* text) {
    if (!GenTLTraceEnabled(TRACE_LEVEL_VERBOSE, TRACE_CAT_QUEUE))
        return;
    if (text)
        GenTLTrace(TRACE_LEVEL_VERBOSE, TRACE_CAT_QUEUE, "%s", text);
    GenTLTrace(TRACE_LEVEL_VERBOSE, TRACE_CAT_QUEUE,
               "unqueued queue: %d input queue: %d to-fill queue: %d ouput queue: %d",
               static_cast<int>(unqueuedQueue.Count()), static_cast<int>(inputQueue.Count()),
               static_cast<int>(toFillQueue.Count()), static_cast<int>(outputQueue.Count()));
}

// Every buffer the framework creates is a CStreamBufferGEV carrying this module's handle.
std::shared_ptr<CDefaultStreamBuffer> CStreamGEV::CreateStreamBuffer(uint64_t index) {
    return std::make_shared<CStreamBufferGEV>(index, handle);
}

// Announcing a buffer and starting or stopping acquisition need no engine work here.
GC_ERROR CStreamGEV::OnBufferAnnounced(CDefaultStreamBuffer&) { return GC_ERR_SUCCESS; }

GC_ERROR CStreamGEV::OnAcquisitionStart() { return GC_ERR_SUCCESS; }

GC_ERROR CStreamGEV::OnAcquisitionStop() { return GC_ERR_SUCCESS; }

// Prepared means the stream channel is open.
bool CStreamGEV::IsGrabPrepared() { return streamOpen; }

SignalPipe* CStreamGEV::GetGrabEventHandle() { return grabEventPipe.get(); }

// Goes through the virtual GetGrabEventHandle, so overriding either method changes the pipe the
// framework waits on.
SignalPipe* CStreamGEV::GetGrabSignal() { return GetGrabEventHandle(); }

void CStreamGEV::GxDestroyStreamGrabber() {
    grabber.reset();
    paramHelper.reset();
}
