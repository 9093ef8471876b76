// A consumer's grab loop on a GenTL producer loaded by path: the first device of the
// first interface, its first data stream, N announced buffers and the new-buffer event.
// Shared by gentl-grab and the grab benchmark.
#pragma once

#include "GenTLLibrary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gentl_grab {

// One delivered buffer, as the consumer saw it.
struct Frame {
    uint64_t frameId = 0;
    bool incomplete = false;
    // The test pattern of frameId is in the buffer (always false for an incomplete one).
    bool patternRight = false;
    // From the producer's BUFFER_INFO_TIMESTAMP (steady clock of this process, as the
    // test producer stamps it) to the return of EventGetData.
    int64_t wakeUpLatencyNs = 0;
};

class GrabSession {
public:
    // Loads the producer and initialises it; throws std::runtime_error on failure.
    explicit GrabSession(const std::string& producerPath);
    // Stops, revokes and closes whatever is still open.
    ~GrabSession();
    GrabSession(const GrabSession&) = delete;
    GrabSession& operator=(const GrabSession&) = delete;

    // Opens the modules, announces and queues `bufferCount` buffers of the stream's
    // payload size, registers the new-buffer event and starts (automatic stop after
    // `framesToAcquire`, GENTL_INFINITE for none). Throws std::runtime_error naming the
    // failed call and the producer's last error.
    void Start(size_t bufferCount, uint64_t framesToAcquire);
    // Waits for the next buffer, reads and checks it and queues it again. The status of
    // EventGetData (GC_ERR_TIMEOUT, GC_ERR_ABORT, ...) when nothing was delivered; other
    // failures throw.
    GC_ERROR NextFrame(uint64_t timeoutMs, Frame& frame);
    // DSStopAcquisition; its status.
    GC_ERROR Stop();
    // STREAM_INFO_NUM_UNDERRUN: frames the producer could not store.
    uint64_t Underruns();

    const gentl_probe::GenTLLibrary& Library() const { return gentl; }
    DS_HANDLE Stream() const { return stream; }
    EVENT_HANDLE Event() const { return event; }

private:
    void Check(GC_ERROR status, const char* what) const;
    uint64_t BufferInfoU64(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command);
    void CloseAll();

    gentl_probe::GenTLLibrary gentl;
    TL_HANDLE tl = nullptr;
    IF_HANDLE iface = nullptr;
    DEV_HANDLE device = nullptr;
    DS_HANDLE stream = nullptr;
    EVENT_HANDLE event = nullptr;
    bool started = false;
    std::vector<BUFFER_HANDLE> buffers;
};

}  // namespace gentl_grab
