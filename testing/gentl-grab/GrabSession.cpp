#include "GrabSession.h"

#include "TestPattern.h"

#include <chrono>
#include <stdexcept>

namespace gentl_grab {

namespace {

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

GrabSession::GrabSession(const std::string& producerPath) : gentl(producerPath) {
    Check(gentl->GCInitLib(), "GCInitLib");
}

GrabSession::~GrabSession() {
    CloseAll();
    gentl->GCCloseLib();
}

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

void GrabSession::Start(size_t bufferCount, uint64_t framesToAcquire) {
    Check(gentl->TLOpen(&tl), "TLOpen");
    bool8_t changed = 0;
    Check(gentl->TLUpdateInterfaceList(tl, &changed, 1000), "TLUpdateInterfaceList");
    char id[256] = {};
    size_t size = sizeof id;
    Check(gentl->TLGetInterfaceID(tl, 0, id, &size), "TLGetInterfaceID");
    Check(gentl->TLOpenInterface(tl, id, &iface), "TLOpenInterface");
    Check(gentl->IFUpdateDeviceList(iface, &changed, 1000), "IFUpdateDeviceList");
    size = sizeof id;
    Check(gentl->IFGetDeviceID(iface, 0, id, &size), "IFGetDeviceID");
    Check(gentl->IFOpenDevice(iface, id, DEVICE_ACCESS_CONTROL, &device), "IFOpenDevice");
    size = sizeof id;
    Check(gentl->DevGetDataStreamID(device, 0, id, &size), "DevGetDataStreamID");
    Check(gentl->DevOpenDataStream(device, id, &stream), "DevOpenDataStream");

    size_t payloadSize = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size = sizeof payloadSize;
    Check(gentl->DSGetInfo(stream, STREAM_INFO_PAYLOAD_SIZE, &type, &payloadSize, &size), "DSGetInfo(PAYLOAD_SIZE)");
    buffers.reserve(bufferCount);
    for (size_t i = 0; i < bufferCount; ++i) {
        BUFFER_HANDLE buffer = nullptr;
        Check(gentl->DSAllocAndAnnounceBuffer(stream, payloadSize, nullptr, &buffer), "DSAllocAndAnnounceBuffer");
        buffers.push_back(buffer);
        Check(gentl->DSQueueBuffer(stream, buffer), "DSQueueBuffer");
    }
    Check(gentl->GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event), "GCRegisterEvent");
    Check(gentl->DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, framesToAcquire), "DSStartAcquisition");
    started = true;
}

uint64_t GrabSession::BufferInfoU64(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) {
    uint64_t value = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof value;
    Check(gentl->DSGetBufferInfo(stream, buffer, command, &type, &value, &size), "DSGetBufferInfo");
    return value;
}

GC_ERROR GrabSession::NextFrame(uint64_t timeoutMs, Frame& frame) {
    uint64_t eventData[2] = {};
    size_t size = sizeof eventData;
    const GC_ERROR waited = gentl->EventGetData(event, eventData, &size, timeoutMs);
    const int64_t wokeNs = SteadyNowNs();
    if (waited != GC_ERR_SUCCESS)
        return waited;
    auto* const buffer = reinterpret_cast<BUFFER_HANDLE>(static_cast<uintptr_t>(eventData[0]));

    frame.frameId = BufferInfoU64(buffer, BUFFER_INFO_FRAMEID);
    frame.wakeUpLatencyNs = wokeNs - static_cast<int64_t>(BufferInfoU64(buffer, BUFFER_INFO_TIMESTAMP));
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
    frame.patternRight = !frame.incomplete && base &&
                         test_pattern::Check(static_cast<const uint8_t*>(base), filled, frame.frameId);
    Check(gentl->DSQueueBuffer(stream, buffer), "DSQueueBuffer");
    return GC_ERR_SUCCESS;
}

GC_ERROR GrabSession::Stop() {
    if (!started)
        return GC_ERR_RESOURCE_IN_USE;
    started = false;
    return gentl->DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT);
}

uint64_t GrabSession::Underruns() {
    uint64_t value = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof value;
    Check(gentl->DSGetInfo(stream, STREAM_INFO_NUM_UNDERRUN, &type, &value, &size), "DSGetInfo(NUM_UNDERRUN)");
    return value;
}

// Statuses are not checked: the consumer is leaving and each step stands alone.
void GrabSession::CloseAll() {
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
    buffers.clear();
    event = nullptr;
    stream = nullptr;
    device = nullptr;
    iface = nullptr;
    tl = nullptr;
}

}  // namespace gentl_grab
