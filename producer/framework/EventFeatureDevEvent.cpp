/*
 * Implements the remote-device event on top of a camera event stream that the event reaches by
 * locking its source for each call. Reads and flushes are passed to the stream; the event type and
 * fired count are answered from constants and the event's own counter, and the other info commands
 * need the stream. GetDataInfo asks the stream to decode a delivered record and copies out the
 * event ID as hex text or a number, or the message bytes clamped to the record.
 */
#include "framework/EventFeatureDevEvent.h"

#include "framework/InfoCopy.h"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr int32_t kEventTypeRemoteDevice = EVENT_REMOTE_DEVICE;

}  // namespace

GC_ERROR CEventFeatureDevEvent::ReadEventData(void* pBuffer, size_t* piSize) {
    const std::shared_ptr<ICameraEventStream> channel = LockSource();
    // A stream that is already gone answers GC_ERR_NOT_INITIALIZED instead of being called.
    return channel ? channel->ReadEventData(pBuffer, piSize) : GC_ERR_NOT_INITIALIZED;
}

GC_ERROR CEventFeatureDevEvent::Flush() {
    const std::shared_ptr<ICameraEventStream> channel = LockSource();
    return channel ? channel->Flush() : GC_ERR_NOT_INITIALIZED;
}

GC_ERROR CEventFeatureDevEvent::GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                        size_t* piSize) {
    // The type and fired count do not need the stream, so they still answer after it is destroyed;
    // only the three commands that break out of the switch go on to lock it.
    switch (iInfoCmd) {
    case EVENT_EVENT_TYPE:
        return CopyInfoInt32(piType, pBuffer, piSize, kEventTypeRemoteDevice, "EVENT_EVENT_TYPE");
    case EVENT_NUM_FIRED:
        return CopyInfoUInt64(piType, pBuffer, piSize, deliveredCount.load(), "EVENT_NUM_FIRED");
    case EVENT_NUM_IN_QUEUE:
    case EVENT_SIZE_MAX:
    case EVENT_INFO_DATA_SIZE_MAX:
        break;
    default:
        return InfoNotImplemented(piType, piSize);
    }
    const std::shared_ptr<ICameraEventStream> channel = LockSource();
    if (!channel)
        return GC_ERR_NOT_INITIALIZED;
    if (iInfoCmd == EVENT_NUM_IN_QUEUE)
        return CopyInfoInt32(piType, pBuffer, piSize, channel->GetNumInQueue() != 0 ? 1 : 0, "EVENT_NUM_IN_QUEUE");
    // Both size commands go to the stream with the command itself, which selects which size it
    // returns.
    return CopyInfoSizeT(piType, pBuffer, piSize, channel->GetEventSizeInfo(iInfoCmd),
                         iInfoCmd == EVENT_SIZE_MAX ? "EVENT_SIZE_MAX" : "EVENT_INFO_DATA_SIZE_MAX");
}

GC_ERROR CEventFeatureDevEvent::GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                                            INFO_DATATYPE* piType, void* pOutBuffer, size_t* piOutSize) {
    const std::shared_ptr<ICameraEventStream> channel = LockSource();
    if (!channel)
        return GC_ERR_NOT_INITIALIZED;
    switch (iInfoCmd) {
    case EVENT_DATA_ID: {
        const uint64_t id = channel->GetEventData(ICameraEventStream::EVENT_DATA_SELECT_EVENT_ID, pInBuffer, iInSize);
        // 24 bytes hold the longest 64-bit hex text, 16 digits, plus its terminator; example: ID
        // 0x9001 becomes "9001", with no prefix.
        char text[24];
        std::snprintf(text, sizeof text, "%" PRIx64, id);
        return CopyInfoString(piType, pOutBuffer, piOutSize, text, "EVENT_DATA_ID");
    }
    case EVENT_DATA_VALUE: {
        const uint64_t address =
            channel->GetEventData(ICameraEventStream::EVENT_DATA_SELECT_VALUE_ADDRESS, pInBuffer, iInSize);
        const uint64_t length =
            channel->GetEventData(ICameraEventStream::EVENT_DATA_SELECT_MESSAGE_SIZE, pInBuffer, iInSize);
        // The message comes from the network: never copy past the end of the record the
        // consumer handed in, whatever the decoder answers.
        const auto begin = reinterpret_cast<uintptr_t>(pInBuffer);
        const uintptr_t end = begin + iInSize;
        const auto from = static_cast<uintptr_t>(address);
        size_t available = 0;
        // Example: a 64-byte record at 0x1000 ends at 0x1040; a value at 0x1030 leaves 16 bytes,
        // so a length of 100 copies 16, and an address outside the record copies nothing.
        if (from >= begin && from <= end)
            available = static_cast<size_t>(end - from);
        const size_t count = length < available ? static_cast<size_t>(length) : available;
        return CopyInfoBuffer(piType, pOutBuffer, piOutSize, reinterpret_cast<const void*>(from), count);
    }
    case EVENT_DATA_NUMID:
        // The same event ID as EVENT_DATA_ID, copied as a number instead of text.
        return CopyInfoUInt64(piType, pOutBuffer, piOutSize,
                              channel->GetEventData(ICameraEventStream::EVENT_DATA_SELECT_EVENT_ID, pInBuffer, iInSize),
                              "EVENT_DATA_NUMID");
    default:
        return InfoNotImplemented(piType, piOutSize);
    }
}
