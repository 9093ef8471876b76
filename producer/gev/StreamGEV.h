// The GenTL data stream module of a GigE Vision camera: the framework's data stream, an
// acquisition engine on the GVSP stream grabber of the GigE Vision library, and the
// stream's transport-layer registers (0xA00 and up), through which a consumer configures
// the grabber and reads its statistics.
//
// The framework calls the engine through its hooks; each hook forwards to one of the
// engine operations below, which are all virtual so that the host data stream can replace
// them. Everything runs under the module lock, except the firewall timer's OnTimer and
// the grabber's own threads, which only fill attached buffers and raise the grab pipe.
#pragma once

#include "framework/DefaultStream.h"
#include "framework/IPort.h"
#include "framework/SignalPipe.h"
#include "gx/CompressionRegisterMap.h"
#include "gx/ControlChannel.h"
#include "gx/PeriodicTimer.h"
#include "gx/StreamGrabber.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <vector>

class CDeviceInfoGEV;
class CStreamBufferGEV;

namespace Compression {
class CDecompressor;
}

// Where the camera sits in the network, as the device info knows it.
struct StreamEndpoints {
    sockaddr_in adapterAddress{};  // the host adapter through which the camera was found
    sockaddr_in deviceAddress{};   // the camera
    uint32_t subnetMask = 0;       // the camera's subnet mask, as a host-order word

    static StreamEndpoints Of(const CDeviceInfoGEV& deviceInfo);
};

class CStreamGEV : public CDefaultStream, public Gx::PeriodicTimer::TimerEvent {
public:
    // Indexes into the destination table: values of the TransmissionType register.
    enum TransmissionType : int32_t {
        TRANSMISSION_USE_CAMERA_CONFIG = 0,
        TRANSMISSION_UNICAST = 1,
        TRANSMISSION_MULTICAST = 2,
        TRANSMISSION_LIMITED_BROADCAST = 3,
        TRANSMISSION_SUBNET_DIRECTED_BROADCAST = 4,
    };
    static constexpr size_t kDestinationCount = 5;

    // The stream transport-layer registers of the module port.
    enum GevRegister : uint64_t {
        REG_STATISTIC_TOTAL_BUFFER_COUNT = 0xA00,
        REG_STATISTIC_FAILED_BUFFER_COUNT = 0xA08,
        REG_STATISTIC_BUFFER_UNDERRUN_COUNT = 0xA10,
        REG_STATISTIC_TOTAL_PACKET_COUNT = 0xA18,
        REG_STATISTIC_FAILED_PACKET_COUNT = 0xA20,
        REG_STATISTIC_RESEND_REQUEST_COUNT = 0xA28,
        REG_STATISTIC_RESEND_PACKET_COUNT = 0xA30,
        REG_ENABLE_RESEND = 0xA38,
        REG_TYPE = 0xA3C,
        REG_FRAME_RETENTION = 0xA40,
        REG_PACKET_TIMEOUT = 0xA44,
        REG_RECEIVE_WINDOW_SIZE = 0xA48,
        REG_RESEND_REQUEST_THRESHOLD = 0xA4C,
        REG_RESEND_REQUEST_BATCHING = 0xA50,
        REG_RESEND_TIMEOUT = 0xA54,
        REG_RESEND_REQUEST_RESPONSE_TIMEOUT = 0xA58,
        REG_MAXIMUM_NUMBER_RESEND_REQUESTS = 0xA5C,
        REG_DESTINATION_PORT_GRABBING = 0xA60,
        REG_TRANSMISSION_TYPE = 0xA64,
        REG_DESTINATION_ADDR = 0xA68,
        REG_DESTINATION_PORT = 0xA7C,
        REG_TYPE_WINDOWS_FILTER_AVAILABLE = 0xA80,
        REG_TYPE_WINDOWS_PERFORMANCE_AVAILABLE = 0xA84,
        REG_TYPE_SOCKET_AVAILABLE = 0xA88,
        REG_STATUS_IS_PREPARED = 0xA8C,
        REG_ACCESS_MODE = 0xA90,
        REG_SOCKET_BUFFER_SIZE = 0xA94,
        REG_SOCKET_BUFFER_SIZE_MAX = 0xA98,
        REG_FIREWALL_TRAVERSAL_INTERVAL = 0xA9C,
        REG_TYPE_ACCELERATOR_AVAILABLE = 0xAA0,
        REG_RESEND_THRESHOLD_AVAILABLE = 0xAA4,
        REG_MAX_RESEND_REQUESTS_AVAILABLE = 0xAA8,
        REG_AUTO_PACKET_SIZE = 0xB00,
        REG_PROBE_PACKET_SIZE = 0xB04,
        REG_USE_EXTENDED_ID = 0xB08,
    };
    static constexpr uint64_t kDestinationAddrBytes = 20;

    // Stream parameter indexes of Gx::StreamParamHelper.
    enum StreamParameter : uint32_t {
        PARAM_TOTAL_BUFFER_COUNT = 0,
        PARAM_FAILED_BUFFER_COUNT = 1,
        PARAM_BUFFER_UNDERRUN_COUNT = 2,
        PARAM_TOTAL_PACKET_COUNT = 3,
        PARAM_FAILED_PACKET_COUNT = 4,
        PARAM_RESEND_REQUEST_COUNT = 5,
        PARAM_RESEND_PACKET_COUNT = 6,
        PARAM_ENABLE_RESEND = 7,
        PARAM_FRAME_RETENTION = 8,
        PARAM_PACKET_TIMEOUT = 9,
        PARAM_RESEND_REQUEST_THRESHOLD = 10,
        PARAM_RESEND_REQUEST_BATCHING = 11,
        PARAM_RESEND_TIMEOUT = 12,
        PARAM_RESEND_REQUEST_RESPONSE_TIMEOUT = 13,
        PARAM_MAXIMUM_NUMBER_RESEND_REQUESTS = 14,
        PARAM_SOCKET_BUFFER_SIZE = 15,
    };

    // Bootstrap registers of the camera; the stream channel ones at + 0x40 * channel.
    static constexpr uint32_t kVersionRegister = 0x0000;
    static constexpr uint32_t kGvspCapabilityRegister = 0x092C;
    static constexpr uint32_t kGvspConfigurationRegister = 0x0960;
    static constexpr uint32_t kLegacyBlockIdSupported = 0x40000000;
    static constexpr uint32_t kExtendedBlockIdEnable = 0x40000000;
    static constexpr uint32_t kScpOffset = 0x0D00;
    static constexpr uint32_t kScpsOffset = 0x0D04;
    static constexpr uint32_t kScdaOffset = 0x0D18;
    static constexpr uint32_t kScspOffset = 0x0D1C;

    static constexpr uint32_t kFirewallTimerId = 1;
    static constexpr uint32_t kWaitForever = 0xFFFFFFFF;
    // Longest compression descriptor the stream reads from a camera; real ones are a few
    // hundred bytes.
    static constexpr uint32_t kMaxCompressionDescriptorBytes = 1u << 20;

    // `controlChannel` and `devicePort` are the device's and must outlive the stream.
    CStreamGEV(std::shared_ptr<IEnumerationInfo> streamInfo, GenTLHandle parentHandle,
               const StreamEndpoints& endpoints, uint16_t channelIndex, Gx::ControlChannel* controlChannel,
               IPort* devicePort, int32_t accessStatus);
    // The addresses and the subnet mask come from the device info.
    CStreamGEV(std::shared_ptr<IEnumerationInfo> streamInfo, GenTLHandle parentHandle,
               const CDeviceInfoGEV& deviceInfo, uint16_t channelIndex, Gx::ControlChannel* controlChannel,
               IPort* devicePort, int32_t accessStatus)
        : CStreamGEV(std::move(streamInfo), parentHandle, StreamEndpoints::Of(deviceInfo), channelIndex,
                     controlChannel, devicePort, accessStatus) {}
    ~CStreamGEV() override;
    CStreamGEV(const CStreamGEV&) = delete;
    CStreamGEV& operator=(const CStreamGEV&) = delete;

    // Probes the grabber types, declares the registers, detects the packet size once and
    // creates the grabber. GX_E_INTERNAL (a library status) when no grabber type exists.
    GC_ERROR Initialize() override;
    void Close() override;
    void CreatePortInfo() override;

    bool OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) override;
    bool OnRegisterRead(uint64_t address, uint8_t* data, uint64_t length) override;
    // STREAM_INFO_NUM_UNDERRUN counts the frames lost for want of a buffer up to the query.
    GC_ERROR GetInfo(STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;

    // The firewall timer's tick.
    void OnTimerEvent(uint32_t timerId) override { OnTimer(timerId); }

    // The device's timestamp tick frequency, handed to every queued buffer.
    void SetTimestampFrequency(uint64_t ticksPerSecond);
    // The packet size register of this channel at the camera (low 16 bits); 0 when it
    // cannot be read.
    uint16_t ReadPacketSize();

    // The engine, in the order the host data stream relies on.
    GC_ERROR PrepareGrab() override;
    virtual GC_ERROR FlushToBeFilledQueue(uint32_t target);
    virtual GC_ERROR StopGrabGEV();
    virtual GC_ERROR OnAcquisitionStart();
    virtual GC_ERROR OnAcquisitionStop();
    virtual GC_ERROR LowLevelRevokeBuffer(CDefaultStreamBuffer& buffer);
    virtual GC_ERROR LowLevelQueueBuffer(CDefaultStreamBuffer& buffer);
    virtual SignalPipe* GetGrabSignal();
    virtual GC_ERROR LowLevelUpdateQueues();
    virtual uint64_t GetDecompressedPayloadSize();
    GC_ERROR UpdateDecompressor() override;
    virtual uint64_t GetCompressedPayloadSize();
    virtual void OnTimer(uint32_t timerId);
    virtual void TraceQueues(const char* text = nullptr);
    virtual GC_ERROR GxCreateStreamGrabber(int32_t type);
    virtual GC_ERROR GxOpenStream(uint32_t numberOfBuffers, uint64_t largestBufferSize);
    virtual bool IsGrabPrepared();
    virtual SignalPipe* GetGrabEventHandle();
    // Waits for the grab pipe (kWaitForever: no limit) and takes one completed buffer;
    // GC_ERR_NO_DATA with errno ETIME when none arrives in time. Callable from a thread
    // of its own while the channel is open.
    virtual GC_ERROR GxRetrieveBuffer(CStreamBufferGEV** buffer, uint32_t timeoutMs);
    virtual GC_ERROR GxQueueBuffer(CStreamBufferGEV& buffer);
    virtual GC_ERROR GxRevokeBuffer(CStreamBufferGEV& buffer);
    virtual GC_ERROR GxFlush();
    virtual GC_ERROR GxCloseStream();
    virtual void GxDestroyStreamGrabber();

protected:
    struct GrabberRelease {
        void operator()(Gx::StreamGrabber* grabber) const { grabber->Release(); }
    };
    struct ParamHelperRelease {
        void operator()(Gx::StreamParamHelper* helper) const { helper->Release(); }
    };

    // Framework hooks.
    std::shared_ptr<CDefaultStreamBuffer> CreateStreamBuffer(uint64_t index) override;
    GC_ERROR FlushToFillQueue(uint32_t destination) override { return FlushToBeFilledQueue(destination); }
    GC_ERROR FinishGrab() override { return StopGrabGEV(); }
    GC_ERROR StartGrab() override { return OnAcquisitionStart(); }
    GC_ERROR StopGrab() override { return OnAcquisitionStop(); }
    GC_ERROR OnBufferAnnounced(CDefaultStreamBuffer& buffer) override;
    GC_ERROR OnBufferRevoke(CDefaultStreamBuffer& buffer) override { return LowLevelRevokeBuffer(buffer); }
    GC_ERROR SubmitBuffer(CDefaultStreamBuffer& buffer) override;
    SignalPipe* GetGrabEventPipe() override { return GetGrabSignal(); }
    GC_ERROR UpdateQueues() override { return LowLevelUpdateQueues(); }
    uint64_t GetPayloadSize() override { return GetDecompressedPayloadSize(); }
    uint64_t GetStagingSize() override { return GetCompressedPayloadSize(); }

    // Stream channel setup.
    void ApplyGrabberSettings();
    GxStatus CheckTypeAndApplySettings();
    // True when the detection failed; `packetSize` is then left as it was.
    bool DetectPacketSize(uint16_t& packetSize);
    // The probe itself; the library's packet-size detection. Replaceable by tests.
    virtual GxStatus ProbePacketSizes(const uint16_t* candidates, uint32_t count, uint16_t* best);
    GxStatus ConfigureGvsp(bool wanted, bool& extendedIdsInForce);
    GxStatus ReadExtendedIdEnabled(bool& enabled);
    uint16_t ReadSourcePort();
    void StartFirewallTraversal();

    // Transport-layer registers.
    void DeclareGevRegisters();
    GC_ERROR SetTransmissionType(int32_t type);
    GC_ERROR SetMulticastAddress(in_addr_t address);
    GC_ERROR SetDestinationPort(uint16_t port);
    void ShowDestination();
    void ShowDestinationAddress(in_addr_t address);
    [[noreturn]] void ThrowSetFailure(uint64_t address, GxStatus status);
    // A refusal of the stream itself; the text is the stored last error's or the status's.
    [[noreturn]] void ThrowSetFailure(uint64_t address, GC_ERROR status);
    void SetGrabberParameter(uint64_t address, uint32_t index, uint32_t value);
    uint64_t ReadStatistic(uint64_t address, uint32_t index);
    // Frames a stream on top of the grabber drops because the consumer queued no buffer for
    // them; they count as underruns beside the grabber's own. Any thread may ask.
    virtual uint64_t FramesDroppedWithoutBuffer() const { return 0; }

    // PrepareGrab's steps; setting and descriptor failures leave as exceptions.
    GC_ERROR PrepareChannel();
    // Every completed buffer the grabber holds goes to `target`.
    GC_ERROR RetrieveCompletedBuffers(uint32_t target);
    // The library-error report: trace, last error, GC_ERR_LAST_ERROR_STORED.
    GC_ERROR ReportLibraryError(GxStatus status);
    // Reads `length` bytes of device memory in whole 4-byte words; `bytes` gets exactly
    // `length` of them.
    GxStatus ReadDeviceBlock(uint64_t address, uint32_t length, std::vector<uint8_t>& bytes);
    GxStatus ReadDeviceRegister(uint32_t address, uint32_t& value);
    GxStatus WriteDeviceRegister(uint32_t address, uint32_t value);
    // Whether the device was opened with control. Without it the stream writes nothing to
    // the camera, which would refuse it anyway: it takes the stream channel as the
    // controlling application set it up.
    bool ControlsCamera() const { return accessStatus == DEVICE_ACCESS_STATUS_OPEN_READWRITE; }
    // The destination the camera's stream channel registers name, as the UseCameraConfig
    // destination (0.0.0.0 port 0 when they cannot be read).
    void ReadCameraDestination();
    uint32_t ChannelRegister(uint32_t offset) const { return offset + 0x40u * channelIndex; }

    std::unique_ptr<Gx::StreamGrabber, GrabberRelease> grabber;
    IPort* devicePort;
    Gx::ControlChannel* controlChannel;
    uint16_t channelIndex;
    // Readable while the grabber holds completed buffers; null when it could not be made.
    std::unique_ptr<SignalPipe> grabEventPipe;
    // The pipe's ends as the grabber keeps them: it holds on to this array, not a copy.
    std::array<int, 2> grabEventEnds{{-1, -1}};
    sockaddr_in adapterAddress{};
    sockaddr_in deviceAddress{};
    uint32_t subnetMask = 0;
    int32_t transmissionType = TRANSMISSION_USE_CAMERA_CONFIG;
    // Address and port in network order.
    std::array<sockaddr_in, kDestinationCount> destinations{};
    int32_t grabberType = Gx::kStreamGrabberTypeSocket;
    std::unique_ptr<Gx::StreamParamHelper, ParamHelperRelease> paramHelper;
    std::array<bool, 4> typeAvailable{};
    bool resendThresholdSupported = false;
    bool maxResendRequestsSupported = false;
    // Read by a grab thread of a subclass through GxRetrieveBuffer beside the module lock.
    std::atomic<bool> streamOpen{false};
    uint32_t receiveWindowSize = 10;
    int32_t accessStatus;
    std::shared_ptr<Compression::CDecompressor> decompressor;
    CompressionRegisterMap compressionMap{};
    std::vector<uint8_t> descriptorFingerprint;
    std::unique_ptr<Gx::PeriodicTimer> firewallTimer;
    uint32_t firewallTraversalInterval = 10000;
    uint16_t sourcePort = 0;
    bool autoPacketSize = true;
    bool useExtendedId = true;
    uint16_t cachedPacketSize = 0;
    uint64_t timestampTickFrequency = 1000000000;
};
