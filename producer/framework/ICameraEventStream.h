// A camera event channel (the GigE Vision message channel of an open device), as the
// remote-device event object calls it. The channel keeps the camera's event messages
// (GVCP EVENT and EVENTDATA packets, at most kMaxMessageSize bytes each) and a signal
// pipe that is raised while a message waits.
#pragma once

#include <gentl/GenTL.h>

#include <cstddef>
#include <cstdint>

class ICameraEventStream {
public:
    static constexpr size_t kMaxMessageSize = 576;
    static constexpr size_t kMaxMessageDataSize = 568;

    // Selectors of GetEventData.
    enum EventDataSelector : int32_t {
        EVENT_DATA_SELECT_VALUE_ADDRESS = 1,  // address of the message's byte 8
        EVENT_DATA_SELECT_EVENT_ID = 2,       // the 16-bit big-endian event ID at byte 10
        EVENT_DATA_SELECT_MESSAGE_SIZE = 1000,
    };

    virtual ~ICameraEventStream() = default;

    // Copies the oldest waiting message out (size in: the buffer's, out: the message's).
    virtual GC_ERROR ReadEventData(void* pBuffer, size_t* piSize) = 0;
    // Discards every waiting message.
    virtual GC_ERROR Flush() = 0;
    // 1 when a message waits, else 0.
    virtual int32_t GetNumInQueue() = 0;
    // EVENT_SIZE_MAX and EVENT_INFO_DATA_SIZE_MAX; 0 for any other command.
    virtual size_t GetEventSizeInfo(EVENT_INFO_CMD iInfoCmd) = 0;
    // Decodes one message; throws std::runtime_error for a message that is not a camera
    // event message and for an unknown selector.
    virtual uint64_t GetEventData(int32_t selector, const void* message, size_t messageSize) = 0;
};
