// The module event (EVENT_MODULE): entries that the producer pushes itself, such as the
// device-lost event, each an ID with a small payload, delivered oldest first.
//
// Event data record (native byte order): bytes 0-3 a marker that identifies records of
// this class, 4-7 the ID (int32), then the payload; 8 bytes longer than the payload.
#pragma once

#include "framework/DefaultEvent.h"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class CNodemapDeliveredEvent : public CDefaultEvent {
public:
    static constexpr uint32_t kRecordMarker = 0x4E4D4445;  // "NMDE"
    static constexpr size_t kRecordHeaderSize = 8;

    explicit CNodemapDeliveredEvent(uint64_t maximumPayload);
    // Performs the steps of Shutdown.
    ~CNodemapDeliveredEvent() override;

    GC_ERROR GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                         void* pOutBuffer, size_t* piOutSize) override;
    // Discards the waiting entries.
    GC_ERROR Flush() override;
    // Kill, Clear, the CDefaultEvent shutdown, then the signal pipe is closed.
    void Shutdown() override;
    GC_ERROR ReadEventData(void* pBuffer, size_t* piSize) override;

    // Makes the event's data pipe and installs it as the only data wait object. A pipe the
    // system refuses fails the call (GC_ERR_RESOURCE_EXHAUSTED with a text in the last
    // error, answered as GC_ERR_LAST_ERROR_STORED). GC_ERR_RESOURCE_IN_USE when called a
    // second time.
    GC_ERROR CreateSignalPipe();
    // Queues an entry and signals a waiting GetData; a payload above the maximum is
    // dropped silently. The entry is counted (EVENT_NUM_FIRED) when GetData hands it out.
    // Any thread.
    void Push(int32_t id, const void* payload, size_t length);
    // Discards the waiting entries.
    void Clear();

private:
    void ClearEntries();
    void ShutdownNodemap();

    std::deque<std::vector<uint8_t>> entries;
    const uint64_t maximumPayload;
    std::recursive_mutex entryLock;
    std::unique_ptr<SignalPipe> signalPipe;
    bool signalPipeCreated = false;
};
