/*
 * Runs one GenTL consumer session from start to finish. The path-taking constructor initialises
 * the producer. Open walks the transport layer, interface, device and data stream, announces and
 * queues the buffers, and starts acquisition. StartCamera starts the camera itself. NextFrame
 * waits on the new-buffer event, reads the buffer's information, checks its content if asked, and
 * queues it again. A session built from another one borrows that owner's interface handle to open
 * a different device index, and never opens a transport layer or closes the library itself. The
 * remote device is driven either by raw register writes or, with startThroughGenApi, through a
 * RemoteNodeMap loaded from the camera's own document. Stop and CloseAll undo the steps in reverse
 * order.
 */
#include "GrabSession.h"

#include "NivraHostRegisters.h"
#include "StreamPattern.h"
#include "TestPattern.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace gentl_grab {

namespace {

int64_t RealtimeNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Monotonic time. NextFrame subtracts the buffer timestamp from it, which is a latency only where
// the producer stamps buffers from this same steady clock.
int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Only a session made this way calls GCInitLib, and only it calls GCCloseLib in the destructor. A
// failing GCInitLib throws before any handle exists.
GrabSession::GrabSession(const std::string& producerPath) : gentl(producerPath), producerPath(producerPath) {
    Check(gentl->GCInitLib(), "GCInitLib");
}

// Loads the same producer through its own GenTLLibrary but skips GCInitLib. The owner's interface
// is borrowed at Open, so the owner must be opened first and destroyed last.
GrabSession::GrabSession(GrabSession& opener, uint32_t deviceIndex)
    : gentl(opener.producerPath), producerPath(opener.producerPath), deviceIndex(deviceIndex), owner(&opener) {}

GrabSession::~GrabSession() {
    // CloseAll runs first because every handle it closes belongs to the library that GCCloseLib
    // shuts down.
    CloseAll();
    if (!owner)
        gentl->GCCloseLib();
}

// Turns a failing status into a std::runtime_error that carries the call's name, the returned
// status and the producer's last error code and text. The text buffer starts zeroed, so it is
// empty if GCGetLastError writes nothing.
void GrabSession::Check(GC_ERROR status, const char* what) const {
    if (status == GC_ERR_SUCCESS)
        return;
    GC_ERROR code = 0;
    char text[512] = {};
    size_t size = sizeof text;
    gentl->GCGetLastError(&code, text, &size);
    throw std::runtime_error(std::string(what) + " failed with " + std::to_string(status) + " (" +
                             std::to_string(code) + ": " + text + ")");
}

void GrabSession::Start(size_t bufferCount, uint64_t framesToAcquire, const CameraSetup& setup) {
    Open(bufferCount, framesToAcquire, setup);
    StartCamera();
}

void GrabSession::Open(size_t bufferCount, uint64_t framesToAcquire, const CameraSetup& setup) {
    // Kept because StartCamera runs later and reads startCamera from it.
    cameraSetup = setup;
    bool8_t changed = 0;
    char id[256] = {};
    size_t size = sizeof id;
    // Only the first session enumerates. It opens the transport layer, takes interface 0, and
    // refreshes both lists with a 1000 ms timeout. A secondary session uses the list its owner
    // already built.
    if (!owner) {
        Check(gentl->TLOpen(&tl), "TLOpen");
        Check(gentl->TLUpdateInterfaceList(tl, &changed, 1000), "TLUpdateInterfaceList");
        Check(gentl->TLGetInterfaceID(tl, 0, id, &size), "TLGetInterfaceID");
        Check(gentl->TLOpenInterface(tl, id, &iface), "TLOpenInterface");
        Check(gentl->IFUpdateDeviceList(iface, &changed, 1000), "IFUpdateDeviceList");
    } else if (!owner->iface) {
        throw std::runtime_error("the first camera's session must be started first");
    }
    IF_HANDLE const deviceList = owner ? owner->iface : iface;
    // Said as the other consumers say it, rather than as the index the list lacks.
    uint32_t devices = 0;
    Check(gentl->IFGetNumDevices(deviceList, &devices), "IFGetNumDevices");
    if (devices == 0)
        throw std::runtime_error("No cameras found.");
    // deviceIndex is zero-based but the message counts from one. For example, index 1 with one
    // device listed gives "No camera 2 found: the interface lists 1."
    if (deviceIndex >= devices)
        throw std::runtime_error("No camera " + std::to_string(deviceIndex + 1) + " found: the interface lists " +
                                 std::to_string(devices) + ".");
    // size was changed by the earlier ID call, so it is reset to the whole buffer each time id is
    // reused.
    size = sizeof id;
    Check(gentl->IFGetDeviceID(deviceList, deviceIndex, id, &size), "IFGetDeviceID");
    Check(gentl->IFOpenDevice(deviceList, id, DEVICE_ACCESS_CONTROL, &device), "IFOpenDevice");
    Check(gentl->DevGetPort(device, &remote), "DevGetPort");
    // The mode is written only when the setup names a value, and before the data stream is opened.
    if (setup.genDC)
        WriteRemoteU32(nivra_registers::GenDCStreamingMode, *setup.genDC ? 1 : 0);
    // The node map must exist before PayloadSize runs, so that a stream without its own payload
    // size can fall back to the camera's.
    if (setup.startThroughGenApi)
        remoteNodes = std::make_unique<RemoteNodeMap>(gentl, remote);
    size = sizeof id;
    Check(gentl->DevGetDataStreamID(device, 0, id, &size), "DevGetDataStreamID");
    Check(gentl->DevOpenDataStream(device, id, &stream), "DevOpenDataStream");

    // Every buffer gets this single size, and PatternRight later compares the filled size against
    // it.
    payloadSize = PayloadSize();
    buffers.reserve(bufferCount);
    for (size_t i = 0; i < bufferCount; ++i) {
        BUFFER_HANDLE buffer = nullptr;
        // The producer allocates each buffer (no user pointer), and each is queued right after it
        // is announced. Each one is recorded in buffers so CloseAll can revoke it even if a later
        // step throws.
        Check(gentl->DSAllocAndAnnounceBuffer(stream, payloadSize, nullptr, &buffer), "DSAllocAndAnnounceBuffer");
        buffers.push_back(buffer);
        Check(gentl->DSQueueBuffer(stream, buffer), "DSQueueBuffer");
    }
    // Registered before DSStartAcquisition, so NextFrame has an event to wait on for the very
    // first buffer.
    Check(gentl->GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event), "GCRegisterEvent");
    // As a consumer of any GenICam camera does: the camera's transport layer parameters
    // (payload size, image format) stay as they are until the stop.
    if (remoteNodes && remoteNodes->Has("TLParamsLocked")) {
        remoteNodes->SetInteger("TLParamsLocked", 1);
        // Recorded so that Stop and CloseAll unlock only a lock that this session set.
        parametersLocked = true;
    }
    // started is set only after this call succeeds, so Stop and CloseAll stop acquisition only
    // when it actually ran.
    Check(gentl->DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, framesToAcquire), "DSStartAcquisition");
    started = true;
}

void GrabSession::StartCamera() {
    // Prefers the GenApi command when a node map is loaded. Otherwise it writes the register only
    // if the setup asks for it. With neither, cameraStarted stays false, which also makes
    // StopCamera do nothing.
    if (!started)
        throw std::runtime_error("the session must be opened before its camera starts");
    if (remoteNodes) {
        remoteNodes->Execute("AcquisitionStart");
        cameraStarted = true;
    } else if (cameraSetup.startCamera) {
        WriteRemoteU32(nivra_registers::AcquisitionStart, 1);
        cameraStarted = true;
    }
}

// The stream's own payload size; a stream that defines none (a camera without compression
// behind a plain GigE Vision stream) takes the camera's.
size_t GrabSession::PayloadSize() {
    bool8_t defines = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof defines;
    const GC_ERROR asked = gentl->DSGetInfo(stream, STREAM_INFO_DEFINES_PAYLOADSIZE, &type, &defines, &size);
    // The camera's PayloadSize is used only when the node map is loaded and the stream either
    // fails the query or says it defines none. Without a node map, the stream is asked for its
    // size anyway.
    if ((asked != GC_ERR_SUCCESS || !defines) && remoteNodes) {
        const int64_t camera = remoteNodes->Integer("PayloadSize");
        // Zero or a negative value would give empty or wrapped buffer sizes once cast, so it is
        // refused.
        if (camera <= 0)
            throw std::runtime_error("the camera's PayloadSize is " + std::to_string(camera));
        return static_cast<size_t>(camera);
    }
    size_t bytes = 0;
    size = sizeof bytes;
    Check(gentl->DSGetInfo(stream, STREAM_INFO_PAYLOAD_SIZE, &type, &bytes, &size), "DSGetInfo(PAYLOAD_SIZE)");
    return bytes;
}

// Only stores the scene, purposes and pixels. checkContent is left as it is, and NextFrame runs
// the depth check only on frames it marks checked.
void GrabSession::CheckDepth(const DepthScene& scene, std::vector<uint64_t> purposes,
                             std::vector<std::pair<uint32_t, uint32_t>> pixels) {
    depthScene = scene;
    requiredPurposes = std::move(purposes);
    samplePixels = std::move(pixels);
}

void GrabSession::CountOnly() {
    // Also clears the depth scene, so a later CheckPattern returns to pattern checks rather than
    // depth checks.
    checkContent = false;
    depthScene.reset();
}

void GrabSession::CheckPattern(FramePattern framePattern) {
    pattern = framePattern;
    checkContent = true;
    // Resetting the depth scene is what sends NextFrame down the pattern branch.
    depthScene.reset();
}

bool GrabSession::PatternRight(const uint8_t* base, size_t filled, uint64_t frameId) const {
    // A missing base address counts as a wrong pattern. The test producer's check takes filled as
    // given, while the simulator's must span exactly payloadSize bytes.
    if (!base)
        return false;
    if (pattern == FramePattern::TestProducer)
        return test_pattern::Check(base, filled, frameId);
    // Byte-exact: the whole payload arrived, and every byte is where its block put it.
    return filled == payloadSize && camsim::pattern::FirstPatternMismatch(frameId, base, filled) == filled;
}

void GrabSession::WriteRemoteU32(uint64_t address, uint32_t value) {
    // The bytes are built little-endian by hand, so the write is the same on any host. For
    // example, 1 becomes 01 00 00 00.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    size_t size = sizeof bytes;
    Check(gentl->GCWritePort(remote, address, bytes, &size), "GCWritePort");
}

float GrabSession::ReadRemoteFloat(uint64_t address) {
    uint8_t bytes[4] = {};
    size_t size = sizeof bytes;
    Check(gentl->GCReadPort(remote, address, bytes, &size), "GCReadPort");
    // The bytes are assembled little-endian and copied bit for bit into a float, reinterpreting
    // rather than converting. For example, bytes 00 00 80 3F give 1.0f.
    const uint32_t bits = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                          uint32_t{bytes[3]} << 24;
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void GrabSession::ReadDepthSettings(DepthScene& scene) {
    scene.principalPointU = ReadRemoteFloat(nivra_registers::PrincipalPointU);
    scene.principalPointV = ReadRemoteFloat(nivra_registers::PrincipalPointV);
    scene.focalLength = ReadRemoteFloat(nivra_registers::FocalLength);
    uint8_t bytes[4] = {};
    size_t size = sizeof bytes;
    Check(gentl->GCReadPort(remote, nivra_registers::GammaCorrection, bytes, &size), "GCReadPort(GammaCorrection)");
    // Any non-zero byte means on, so the flag does not depend on byte order.
    scene.gammaCorrection = (bytes[0] | bytes[1] | bytes[2] | bytes[3]) != 0;
}

std::string GrabSession::DeviceText(DEVICE_INFO_CMD command) {
    char text[256] = {};
    size_t size = sizeof text;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    // A failed query yields a placeholder rather than throwing, so Identity always gets six
    // strings.
    if (gentl->DevGetInfo(device, command, &type, text, &size) != GC_ERR_SUCCESS)
        return "(not answered)";
    // Forces termination even when the producer fills all 256 bytes.
    text[sizeof text - 1] = 0;
    return text;
}

DeviceIdentity GrabSession::Identity() {
    return {DeviceText(DEVICE_INFO_ID),      DeviceText(DEVICE_INFO_VENDOR),  DeviceText(DEVICE_INFO_MODEL),
            DeviceText(DEVICE_INFO_SERIAL_NUMBER), DeviceText(DEVICE_INFO_VERSION), DeviceText(DEVICE_INFO_DISPLAYNAME)};
}

std::string GrabSession::BufferParts(BUFFER_HANDLE buffer, const uint8_t* base, size_t filled, uint64_t payloadType,
                                     std::vector<PartView>& found) {
    found.clear();
    // A GenDC payload is parsed from the bytes themselves. A multi-part payload is described by
    // the producer part by part. Any other type is reported as a fault text rather than thrown.
    if (payloadType == PAYLOAD_TYPE_GENDC)
        return PartsFromGenDC(base, filled, found);
    if (payloadType != PAYLOAD_TYPE_MULTI_PART)
        return "payload type " + std::to_string(payloadType) + ", neither multi-part nor GenDC";
    uint32_t count = 0;
    Check(gentl->DSGetNumBufferParts(stream, buffer, &count), "DSGetNumBufferParts");
    for (uint32_t index = 0; index < count; ++index) {
        // Each part field is a separate query read into 64 bits, and a failing query throws.
        auto info = [&](BUFFER_PART_INFO_CMD command) {
            uint64_t value = 0;
            INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
            size_t size = sizeof value;
            Check(gentl->DSGetBufferPartInfo(stream, buffer, index, command, &type, &value, &size),
                  "DSGetBufferPartInfo");
            return value;
        };
        PartView part;
        // The base address arrives as an integer and is turned back into a pointer so it can be
        // compared with the buffer's base.
        part.data = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(info(BUFFER_PART_INFO_BASE)));
        part.size = static_cast<size_t>(info(BUFFER_PART_INFO_DATA_SIZE));
        part.pixelFormat = info(BUFFER_PART_INFO_DATA_FORMAT);
        part.width = info(BUFFER_PART_INFO_WIDTH);
        part.height = info(BUFFER_PART_INFO_HEIGHT);
        part.purposeId = info(BUFFER_PART_INFO_DATA_PURPOSE_ID);
        // A part must lie in the delivered bytes of its buffer.
        if (part.data < base || part.size > filled || static_cast<size_t>(part.data - base) > filled - part.size)
            return "part " + std::to_string(index) + " lies outside the buffer's filled bytes";
        // The size test comes first so that filled - part.size cannot wrap. For example, with
        // filled 100, a part at offset 90 of size 20 is refused (90 > 80), while offset 80 passes.
        // On a fault, parts already pushed stay in found.
        found.push_back(part);
    }
    return {};
}

void GrabSession::CheckDepthFrame(BUFFER_HANDLE buffer, const uint8_t* base, size_t filled, Frame& frame) {
    frame.payloadType = BufferInfoU64(buffer, BUFFER_INFO_PAYLOADTYPE);
    // Cleared before BufferParts, so a throw there leaves no verdict from an earlier frame.
    frame.depth = {};
    const std::string fault = BufferParts(buffer, base, filled, frame.payloadType, parts);
    // With a fault, the verdict carries its text. Samples below are still taken from whatever
    // parts were listed.
    frame.depth = fault.empty() ? gentl_grab::CheckDepthFrame(parts, *depthScene, requiredPurposes)
                                : DepthFrameVerdict{fault, 0};
    frame.samples.clear();
    // samplePixels holds (column, line) pairs while PointAt takes the line first. A pixel that
    // PointAt cannot resolve is skipped, so samples may be shorter than samplePixels.
    for (const auto& [column, line] : samplePixels) {
        Point3 point;
        if (PointAt(parts, line, column, point))
            frame.samples.push_back(point);
    }
}

uint64_t GrabSession::BufferInfoU64(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) {
    uint64_t value = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof value;
    Check(gentl->DSGetBufferInfo(stream, buffer, command, &type, &value, &size), "DSGetBufferInfo");
    return value;
}

uint64_t GrabSession::BufferInfoU64OrZero(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) {
    uint64_t value = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof value;
    // Any failure gives 0, so a producer that does not answer this command does not end the grab.
    return gentl->DSGetBufferInfo(stream, buffer, command, &type, &value, &size) == GC_ERR_SUCCESS ? value : 0;
}

GC_ERROR GrabSession::NextFrame(uint64_t timeoutMs, Frame& frame) {
    uint64_t eventData[2] = {};
    size_t size = sizeof eventData;
    // The first 64 bits of the event data carry the buffer handle.
    const GC_ERROR waited = gentl->EventGetData(event, eventData, &size, timeoutMs);
    // Both clocks are read as soon as the wait returns, before any other producer call, even on a
    // timeout.
    const int64_t wokeNs = SteadyNowNs();
    frame.wokeRealtimeNs = RealtimeNowNs();
    if (waited != GC_ERR_SUCCESS)
        return waited;
    auto* const buffer = reinterpret_cast<BUFFER_HANDLE>(static_cast<uintptr_t>(eventData[0]));
    // Read before the checks, so the count reflects the moment of take and not the consumer's
    // later delay.
    frame.underrunsAtTake = Underruns();

    frame.frameId = BufferInfoU64(buffer, BUFFER_INFO_FRAMEID);
    frame.timestamp = BufferInfoU64(buffer, BUFFER_INFO_TIMESTAMP);
    frame.timestampNs = BufferInfoU64OrZero(buffer, BUFFER_INFO_TIMESTAMP_NS);
    // For example, woken at 5,000,000 ns and stamped at 4,200,000 ns gives 800,000 ns.
    frame.wakeUpLatencyNs = wokeNs - static_cast<int64_t>(frame.timestamp);
    bool8_t incomplete = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size = sizeof incomplete;
    Check(gentl->DSGetBufferInfo(stream, buffer, BUFFER_INFO_IS_INCOMPLETE, &type, &incomplete, &size),
          "DSGetBufferInfo(IS_INCOMPLETE)");
    frame.incomplete = incomplete != 0;
    void* base = nullptr;
    size = sizeof base;
    Check(gentl->DSGetBufferInfo(stream, buffer, BUFFER_INFO_BASE, &type, &base, &size), "DSGetBufferInfo(BASE)");
    size_t filled = 0;
    size = sizeof filled;
    Check(gentl->DSGetBufferInfo(stream, buffer, BUFFER_INFO_SIZE_FILLED, &type, &filled, &size),
          "DSGetBufferInfo(SIZE_FILLED)");
    // Because of short-circuiting, framesSeen advances only while checking is on. With interval 3,
    // frames 1, 4, 7 and so on are checked.
    frame.checked = checkContent && framesSeen++ % checkInterval == 0;
    // An incomplete frame gets no depth check, and on the pattern path its patternRight is false.
    if (frame.checked && depthScene && !frame.incomplete)
        CheckDepthFrame(buffer, static_cast<const uint8_t*>(base), filled, frame);
    else if (frame.checked)
        frame.patternRight = !frame.incomplete && PatternRight(static_cast<const uint8_t*>(base), filled, frame.frameId);
    // Queued again only after every read and check, because base points into this buffer.
    Check(gentl->DSQueueBuffer(stream, buffer), "DSQueueBuffer");
    return GC_ERR_SUCCESS;
}

GC_ERROR GrabSession::Stop() {
    // A second Stop does nothing and returns GC_ERR_RESOURCE_IN_USE. The camera stops before the
    // stream, and the lock is released after DSStopAcquisition, whose status is returned rather
    // than thrown.
    if (!started)
        return GC_ERR_RESOURCE_IN_USE;
    StopCamera();
    started = false;
    const GC_ERROR stopped = gentl->DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT);
    if (parametersLocked) {
        parametersLocked = false;
        remoteNodes->SetInteger("TLParamsLocked", 0);
    }
    return stopped;
}

void GrabSession::StopCamera() {
    if (!cameraStarted)
        return;
    // Cleared before the write, so a failing stop is not tried again by CloseAll. The choice of
    // path mirrors StartCamera's.
    cameraStarted = false;
    if (remoteNodes)
        remoteNodes->Execute("AcquisitionStop");
    else
        WriteRemoteU32(nivra_registers::AcquisitionStop, 1);
}

uint64_t GrabSession::Underruns() {
    uint64_t value = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof value;
    Check(gentl->DSGetInfo(stream, STREAM_INFO_NUM_UNDERRUN, &type, &value, &size), "DSGetInfo(NUM_UNDERRUN)");
    return value;
}

uint64_t GrabSession::AwaitingDelivery() {
    // Read as size_t, then widened to the 64-bit return type.
    size_t value = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof value;
    Check(gentl->DSGetInfo(stream, STREAM_INFO_NUM_AWAIT_DELIVERY, &type, &value, &size),
          "DSGetInfo(NUM_AWAIT_DELIVERY)");
    return value;
}

// Statuses are not checked: the consumer is leaving and each step stands alone.
void GrabSession::CloseAll() {
    // The camera-side steps need the remote port. Their exceptions are swallowed so the stream and
    // modules still close.
    if (remote) {
        try {
            StopCamera();
            if (parametersLocked)
                remoteNodes->SetInteger("TLParamsLocked", 0);
        } catch (const std::exception&) {
            // A camera gone or refusing: closing goes on regardless.
        }
    }
    cameraStarted = false;
    parametersLocked = false;
    // Teardown order: stop with KILL, unregister the event, flush every queue, revoke each
    // announced buffer, then close the stream, device, interface and transport layer.
    if (stream) {
        if (started)
            gentl->DSStopAcquisition(stream, ACQ_STOP_FLAGS_KILL);
        started = false;
        if (event)
            gentl->GCUnregisterEvent(stream, EVENT_NEW_BUFFER);
        gentl->DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
        for (BUFFER_HANDLE buffer : buffers)
            gentl->DSRevokeBuffer(stream, buffer, nullptr, nullptr);
        gentl->DSClose(stream);
    }
    if (device)
        gentl->DevClose(device);
    if (iface)
        gentl->IFClose(iface);
    if (tl)
        gentl->TLClose(tl);
    // Every handle is nulled, so running CloseAll again closes nothing a second time.
    buffers.clear();
    event = nullptr;
    stream = nullptr;
    device = nullptr;
    iface = nullptr;
    tl = nullptr;
    remote = nullptr;
    remoteNodes.reset();
}

}  // namespace gentl_grab
