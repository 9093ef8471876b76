// A consumer's grab loop on a GenTL producer loaded by path: the first device of the
// first interface, its first data stream, N announced buffers and the new-buffer event.
// Shared by gentl-grab and the grab benchmark.
#pragma once

#include "DepthFrameCheck.h"
#include "DepthScene.h"
#include "GenTLLibrary.h"
#include "RemoteNodeMap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace gentl_grab {

// One delivered buffer, as the consumer saw it.
struct Frame {
    uint64_t frameId = 0;
    bool incomplete = false;
    // The test pattern of frameId is in the buffer (always false for an incomplete one).
    bool patternRight = false;
    // The producer's BUFFER_INFO_TIMESTAMP: the camera's time stamp of the frame (the
    // steady clock of this process, in nanoseconds, for the test producer); 0 for none.
    uint64_t timestamp = 0;
    // The same in nanoseconds (BUFFER_INFO_TIMESTAMP_NS); 0 where the producer cannot tell.
    uint64_t timestampNs = 0;
    // From the timestamp to the return of EventGetData (meaningful for the test producer
    // only).
    int64_t wakeUpLatencyNs = 0;
    // When EventGetData returned, in CLOCK_REALTIME nanoseconds (the clock of the
    // kernel's packet timestamps).
    int64_t wokeRealtimeNs = 0;
    // The producer's underruns (STREAM_INFO_NUM_UNDERRUN) as the frame was taken, before
    // the consumer held it for its checks.
    uint64_t underrunsAtTake = 0;
    // The content was checked (see CheckEvery); an unchecked frame is only counted.
    bool checked = false;
    // With a depth scene set: BUFFER_INFO_PAYLOADTYPE, the verdict of the depth checks
    // (instead of the pattern) and the points of the session's sample pixels.
    uint64_t payloadType = 0;
    DepthFrameVerdict depth;
    std::vector<Point3> samples;
};

// What the session does on the camera besides the data stream.
struct CameraSetup {
    // Writes the host device's AcquisitionStart after DSStartAcquisition and
    // AcquisitionStop before DSStopAcquisition, as a consumer of a real camera does.
    bool startCamera = false;
    // Sets GenDCStreamingMode before the data stream is opened (nothing when unset).
    std::optional<bool> genDC;
    // Drives a camera of any kind through the GenApi document of its remote port:
    // TLParamsLocked 1 before DSStartAcquisition and AcquisitionStart after it,
    // AcquisitionStop and TLParamsLocked 0 around DSStopAcquisition; the buffers take the
    // camera's PayloadSize when the data stream defines none.
    bool startThroughGenApi = false;
};

// What a complete frame is checked against.
enum class FramePattern {
    // The test producer's pattern of the frame ID.
    TestProducer,
    // The camera simulator's pattern of the block ID, over the whole payload.
    Camsim,
};

// The device as DevGetInfo describes it.
struct DeviceIdentity {
    std::string id, vendor, model, serialNumber, version, displayName;
};

class GrabSession {
public:
    // Loads the producer and initialises it; throws std::runtime_error on failure.
    explicit GrabSession(const std::string& producerPath);
    // Another camera of the same interface: Start (or Open) opens the device at `deviceIndex`
    // of the interface that `opener` opened (after the opener's Start or Open; the opener
    // outlives it).
    GrabSession(GrabSession& opener, uint32_t deviceIndex);
    // Stops, revokes and closes whatever is still open.
    ~GrabSession();
    GrabSession(const GrabSession&) = delete;
    GrabSession& operator=(const GrabSession&) = delete;

    // Opens the modules, announces and queues `bufferCount` buffers of the stream's
    // payload size, registers the new-buffer event and starts (automatic stop after
    // `framesToAcquire`, GENTL_INFINITE for none). Throws std::runtime_error naming the
    // failed call and the producer's last error.
    void Start(size_t bufferCount, uint64_t framesToAcquire, const CameraSetup& setup = {});
    // Start in two steps: Open does all of it but the camera's own start (AcquisitionStart,
    // as the setup asks for it), which StartCamera does. Several cameras opened first and
    // started together stream only once all are ready to take frames.
    void Open(size_t bufferCount, uint64_t framesToAcquire, const CameraSetup& setup = {});
    void StartCamera();
    // From now on complete frames are checked against the scene instead of the test
    // pattern, and the points at `samplePixels` (column, line) are copied out.
    void CheckDepth(const DepthScene& scene, std::vector<uint64_t> requiredPurposes,
                    std::vector<std::pair<uint32_t, uint32_t>> samplePixels);
    // From now on frames are only counted: no pattern or depth check (for speed figures).
    void CountOnly();
    // Checks the content of one delivered frame in `interval` (the first, then every
    // interval-th) and only counts the others, so that a checking consumer keeps up with
    // a fast camera on a slow host. 1, the default, checks every frame.
    void CheckEvery(uint64_t interval) { checkInterval = interval > 0 ? interval : 1; }
    // From now on complete frames are checked against this pattern (the test producer's
    // unless set).
    void CheckPattern(FramePattern pattern);
    // A 32-bit float register of the remote device (the camera's intrinsics); throws.
    float ReadRemoteFloat(uint64_t address);
    // What the Nivra host device says about its depth frames: the camera's intrinsics and
    // the gamma correction of the intensity part, into `scene`; throws.
    void ReadDepthSettings(DepthScene& scene);
    DeviceIdentity Identity();
    // Waits for the next buffer, reads and checks it and queues it again. The status of
    // EventGetData (GC_ERR_TIMEOUT, GC_ERR_ABORT, ...) when nothing was delivered; other
    // failures throw.
    GC_ERROR NextFrame(uint64_t timeoutMs, Frame& frame);
    // DSStopAcquisition; its status.
    GC_ERROR Stop();
    // STREAM_INFO_NUM_UNDERRUN: frames the producer could not store.
    uint64_t Underruns();
    // STREAM_INFO_NUM_AWAIT_DELIVERY: finished buffers the consumer has not taken yet.
    uint64_t AwaitingDelivery();

    const gentl_probe::GenTLLibrary& Library() const { return gentl; }
    DS_HANDLE Stream() const { return stream; }
    DEV_HANDLE Device() const { return device; }
    EVENT_HANDLE Event() const { return event; }

private:
    void Check(GC_ERROR status, const char* what) const;
    uint64_t BufferInfoU64(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command);
    // 0 where the producer has no such value.
    uint64_t BufferInfoU64OrZero(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command);
    void WriteRemoteU32(uint64_t address, uint32_t value);
    std::string DeviceText(DEVICE_INFO_CMD command);
    // The buffer's parts as the consumer finds them (part information, or the GenDC
    // container); an empty text or what is wrong.
    std::string BufferParts(BUFFER_HANDLE buffer, const uint8_t* base, size_t filled, uint64_t payloadType,
                            std::vector<PartView>& parts);
    void CheckDepthFrame(BUFFER_HANDLE buffer, const uint8_t* base, size_t filled, Frame& frame);
    bool PatternRight(const uint8_t* base, size_t filled, uint64_t frameId) const;
    size_t PayloadSize();
    void StopCamera();
    void CloseAll();

    gentl_probe::GenTLLibrary gentl;
    std::string producerPath;
    uint32_t deviceIndex = 0;
    GrabSession* owner = nullptr;
    TL_HANDLE tl = nullptr;
    IF_HANDLE iface = nullptr;
    DEV_HANDLE device = nullptr;
    DS_HANDLE stream = nullptr;
    EVENT_HANDLE event = nullptr;
    PORT_HANDLE remote = nullptr;
    bool started = false;
    bool cameraStarted = false;
    // Loaded at Start when the camera is driven through its GenApi document.
    std::unique_ptr<RemoteNodeMap> remoteNodes;
    bool parametersLocked = false;
    size_t payloadSize = 0;
    FramePattern pattern = FramePattern::TestProducer;
    CameraSetup cameraSetup;
    std::vector<BUFFER_HANDLE> buffers;
    std::optional<DepthScene> depthScene;
    bool checkContent = true;
    uint64_t checkInterval = 1;
    uint64_t framesSeen = 0;
    std::vector<uint64_t> requiredPurposes;
    std::vector<std::pair<uint32_t, uint32_t>> samplePixels;
    std::vector<PartView> parts;  // reused from frame to frame
};

}  // namespace gentl_grab
