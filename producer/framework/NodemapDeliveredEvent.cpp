/*
 * Implements the module event queue. Producer code calls Push, which packs an ID and payload into
 * a self-describing record, appends it to a deque under a recursive lock and raises the signal
 * pipe. The GenTL side waits on that pipe, takes records oldest first with ReadEventData and
 * decodes them with GetDataInfo. The pipe stays raised while any entry waits and is lowered when
 * the queue empties, on Clear and on Flush. CreateSignalPipe must run before any entry can wake a
 * waiter; a Push before it still queues entries but raises nothing.
 */
#include "framework/NodemapDeliveredEvent.h"

#include "framework/InfoCopy.h"
#include "framework/StoredError.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr int32_t kEventTypeModule = EVENT_MODULE;

}  // namespace

CNodemapDeliveredEvent::CNodemapDeliveredEvent(uint64_t maximumPayloadBytes) : maximumPayload(maximumPayloadBytes) {}

CNodemapDeliveredEvent::~CNodemapDeliveredEvent() {
    ShutdownNodemap();
}

GC_ERROR CNodemapDeliveredEvent::CreateSignalPipe() {
    const SignalPipe* installed = nullptr;
    {
        Guard guard(entryLock);
        // The flag is set before the pipe is tried, so after a failed attempt any later call also
        // returns GC_ERR_RESOURCE_IN_USE.
        if (signalPipeCreated)
            return GC_ERR_RESOURCE_IN_USE;
        signalPipeCreated = true;
        auto created = std::make_unique<SignalPipe>();
        if (created->Create())
            signalPipe = std::move(created);
        installed = signalPipe.get();
    }
    // Without its pipe the event could never signal an entry: refused rather than left
    // to time out on every wait.
    if (!installed)
        return StoreError(GC_ERR_RESOURCE_EXHAUSTED, "The module event's signal pipe could not be created.");
    const SignalPipe* const list[] = {installed};
    return SetWaitObjects(list, 1);
}

void CNodemapDeliveredEvent::Push(int32_t id, const void* payload, size_t length) {
    Guard guard(entryLock);
    if (length > maximumPayload)
        return;
    // Example: a 4-byte payload gives a 12-byte record, with the marker at 0, the ID at 4 and the
    // payload at 8.
    std::vector<uint8_t> record(kRecordHeaderSize + length);
    const uint32_t marker = kRecordMarker;
    std::memcpy(record.data(), &marker, sizeof marker);
    std::memcpy(record.data() + 4, &id, sizeof id);
    if (length > 0)
        std::memcpy(record.data() + kRecordHeaderSize, payload, length);
    entries.push_back(std::move(record));
    if (signalPipe)
        signalPipe->Raise();
}

GC_ERROR CNodemapDeliveredEvent::ReadEventData(void* pBuffer, size_t* piSize) {
    if (!piSize)
        return GC_ERR_INVALID_PARAMETER;
    Guard guard(entryLock);
    if (entries.empty())
        return GC_ERR_NOT_AVAILABLE;
    const std::vector<uint8_t>& oldest = entries.front();
    // A null buffer only asks for the size of the oldest record; nothing is removed, so the caller
    // can allocate and call again.
    if (!pBuffer) {
        *piSize = oldest.size();
        return GC_ERR_SUCCESS;
    }
    // A short buffer leaves the entry queued and *piSize unchanged.
    if (*piSize < oldest.size())
        return GC_ERR_BUFFER_TOO_SMALL;
    std::memcpy(pBuffer, oldest.data(), oldest.size());
    *piSize = oldest.size();
    entries.pop_front();
    // The pipe is lowered only once the last entry is taken, so a waiter keeps seeing it raised
    // while records remain.
    if (entries.empty() && signalPipe)
        signalPipe->Lower();
    return GC_ERR_SUCCESS;
}

void CNodemapDeliveredEvent::ClearEntries() {
    Guard guard(entryLock);
    entries.clear();
    if (signalPipe)
        signalPipe->Lower();
}

void CNodemapDeliveredEvent::Clear() {
    ClearEntries();
}

GC_ERROR CNodemapDeliveredEvent::Flush() {
    Clear();
    return GC_ERR_SUCCESS;
}

GC_ERROR CNodemapDeliveredEvent::GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                         size_t* piSize) {
    Guard guard(entryLock);
    switch (iInfoCmd) {
    case EVENT_EVENT_TYPE:
        return CopyInfoInt32(piType, pBuffer, piSize, kEventTypeModule, "EVENT_EVENT_TYPE");
    case EVENT_NUM_IN_QUEUE:
        return CopyInfoUInt64(piType, pBuffer, piSize, entries.size(), "EVENT_NUM_IN_QUEUE");
    case EVENT_NUM_FIRED:
        return CopyInfoUInt64(piType, pBuffer, piSize, deliveredCount.load(), "EVENT_NUM_FIRED");
    case EVENT_SIZE_MAX:
        // The largest record a reader must expect: the payload limit plus the 8 header bytes.
        return CopyInfoSizeT(piType, pBuffer, piSize, static_cast<size_t>(maximumPayload + kRecordHeaderSize),
                             "EVENT_SIZE_MAX");
    case EVENT_INFO_DATA_SIZE_MAX:
        return CopyInfoSizeT(piType, pBuffer, piSize, static_cast<size_t>(maximumPayload),
                             "EVENT_INFO_DATA_SIZE_MAX");
    default:
        return InfoNotImplemented(piType, piSize);
    }
}

GC_ERROR CNodemapDeliveredEvent::GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                                             INFO_DATATYPE* piType, void* pOutBuffer, size_t* piOutSize) {
    // Decodes a record as ReadEventData handed it out; the marker check rejects buffers that lack
    // this class's marker.
    if (!pInBuffer || iInSize < kRecordHeaderSize)
        return GC_ERR_INVALID_PARAMETER;
    const auto* record = static_cast<const uint8_t*>(pInBuffer);
    uint32_t marker = 0;
    std::memcpy(&marker, record, sizeof marker);
    if (marker != kRecordMarker)
        return GC_ERR_INVALID_BUFFER;
    int32_t id = 0;
    std::memcpy(&id, record + 4, sizeof id);
    switch (iInfoCmd) {
    case EVENT_DATA_ID: {
        char text[16];
        // The ID as lowercase hex text without a prefix; for example, ID -1 gives "ffffffff".
        std::snprintf(text, sizeof text, "%" PRIx32, static_cast<uint32_t>(id));
        return CopyInfoString(piType, pOutBuffer, piOutSize, text, "EVENT_DATA_ID");
    }
    case EVENT_DATA_VALUE:
        return CopyInfoBuffer(piType, pOutBuffer, piOutSize, record + kRecordHeaderSize, iInSize - kRecordHeaderSize);
    case EVENT_DATA_NUMID:
        // Sign-extended: ID -1 gives 0xFFFFFFFFFFFFFFFF rather than 0xFFFFFFFF.
        return CopyInfoUInt64(piType, pOutBuffer, piOutSize, static_cast<uint64_t>(static_cast<int64_t>(id)),
                              "EVENT_DATA_NUMID");
    default:
        return InfoNotImplemented(piType, piOutSize);
    }
}

void CNodemapDeliveredEvent::Shutdown() {
    ShutdownNodemap();
}

void CNodemapDeliveredEvent::ShutdownNodemap() {
    Kill();
    ClearEntries();
    ShutdownDefault();
    // The pipe is dropped last and under the lock, because Push tests and raises it while holding
    // the same lock.
    Guard guard(entryLock);
    signalPipe.reset();
}
