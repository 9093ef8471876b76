/*
 * Turns the camera's GigE Vision message channel into one remote-device event. Open creates a
 * message listener on a port of its own, plus an optional periodic timer. RegisterEvent starts the
 * listener, hooks it to the signal pipe, asks the camera to open its channel toward the listener
 * and starts firewall traversal, then binds a CEventFeatureDevEvent that waits on that pipe and
 * calls back into ReadEventData, Flush, GetNumInQueue and GetEventData. UnregisterEvent and Close
 * undo this through StopMessageChannel. A recursive mutex guards the public calls, except
 * GetEventSizeInfo and GetEventData; the interval and port are atomics, so the timer callback
 * reads them without the lock.
 */
#include "gev/CameraEventStreamGEV.h"

#include "api/GenTLTrace.h"
#include "api/HandleRegistry.h"
#include "api/LastError.h"
#include "gev/StatusText.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// GetEventData rejects any message whose first byte is not this key.
constexpr uint8_t kGvcpKey = 0x42;
// Once kEventDataBit is masked off, both the EVENT and the EVENTDATA command compare equal to this
// value.
constexpr uint16_t kEventCommand = 0x00C0;
// EVENTDATA differs from EVENT in this bit only.
constexpr uint16_t kEventDataBit = 0x0002;
// Byte offset of the big-endian command field within the message header.
constexpr size_t kCommandOffset = 2;
constexpr uint32_t kMessageSourcePortRegister = 0x0B1C;  // MCSP
// Only the low 16 bits of the register value are taken as the port.
constexpr uint16_t kMessageSourcePortMask = 0xFFFF;
constexpr size_t kListenerSlots = Gx::kDefaultMessageSlots;

// Most significant byte first, e.g. {0x00, 0xC2} gives 0x00C2.
uint16_t BigEndian16(const uint8_t* bytes) {
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// `format` takes the status text as %s and then the numeric status, as in every caller's "%s
// (0x%08X)".
std::string FormatStatus(const char* format, GxStatus status) {
    return FormatStatusText(format, GxStatusText(status), status);
}

// The failed library call's text, traced and kept as the thread's last error.
GC_ERROR StoreLibraryError(GxStatus status) {
    const std::string text = LibraryErrorText(status);
    GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_STREAM, "%s", text.c_str());
    SetLastErrorText(GC_ERR_ERROR, text.c_str());
    // Callers pass this code on, so the consumer fetches the stored text instead of getting a
    // specific GenTL error.
    return GC_ERR_LAST_ERROR_STORED;
}

void TraceStatus(const char* format, GxStatus status) {
    // The level is checked first, so the message is only formatted when it would be written.
    if (GenTLTraceEnabled(TRACE_LEVEL_ERROR, TRACE_CAT_EVENT))
        GenTLTrace(TRACE_LEVEL_ERROR, TRACE_CAT_EVENT, "%s", FormatStatus(format, status).c_str());
}

// Takes back a byte an earlier registration left in the pipe.
void DrainOneByte(int fd) {
    uint8_t byte = 0;
    // A read interrupted by a signal is retried; any other result ends the loop, so at most one
    // byte is taken.
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace

CCameraEventStreamGEV::CCameraEventStreamGEV() {
    // The ends are copied only when the pipe was created; otherwise listenerPipe stays {-1, -1}
    // and Open refuses with GC_ERR_ERROR.
    if (signalPipe.Create()) {
        listenerPipe[0] = signalPipe.ReadEnd();
        listenerPipe[1] = signalPipe.WriteEnd();
    }
}

CCameraEventStreamGEV::~CCameraEventStreamGEV() {
    // Close stops the channel and the timer before the timer object is freed here.
    Close();
    timer.reset();
}

GC_ERROR CCameraEventStreamGEV::Open(Gx::ControlChannel* channel, const sockaddr_in& device, const sockaddr_in& local) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!signalPipe.IsOpen())
        return GC_ERR_ERROR;
    // A second listener would replace one whose timer may still be sending.
    if (listener)
        return GC_ERR_RESOURCE_IN_USE;
    controlChannel = channel;
    // The adapter as discovery saw it carries the port of the discovery socket (or the
    // broadcast address for a broadcast answer): the listener takes a port of its own, so
    // several cameras behind one adapter each get their channel.
    sockaddr_in bindAddress = local;
    // Port 0 lets the system pick a free port; StartMessageChannel reads the chosen one back.
    bindAddress.sin_port = 0;
    if (bindAddress.sin_addr.s_addr == htonl(INADDR_BROADCAST))
        bindAddress.sin_addr.s_addr = htonl(INADDR_ANY);
    const GxStatus status = GxCreateMessageListener(&device, &bindAddress, &listener);
    if (status != GX_S_OK) {
        TraceStatus("Failed to open event grabber: %s (0x%08X)", status);
        // Keeps a null listener meaning "not open", which a retried Open and RegisterEvent rely
        // on.
        listener.reset();
        return StoreLibraryError(status);
    }
    std::unique_ptr<Gx::PeriodicTimer> created;
    // The timer is optional: without it Open still succeeds and no traversal packets are sent.
    if (GxCreatePeriodicTimer(this, kFirewallTraversalTimerId, &created) == GX_S_OK) {
        timer = std::move(created);
        timer->SetInterval(firewallTraversalIntervalMs.load());
    }
    return GC_ERR_SUCCESS;
}

void CCameraEventStreamGEV::Close() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Only a registered event means the channel was started, so only then is it stopped; the
    // channel pointer is forgotten, not released, because the caller owns it.
    if (event) {
        StopMessageChannel();
        DropEvent();
    }
    listener.reset();
    controlChannel = nullptr;
}

GC_ERROR CCameraEventStreamGEV::RegisterEvent(EVENT_TYPE type, EVENT_HANDLE* phEvent) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Checks run in this order, so a second registration with a null out-pointer still answers
    // GC_ERR_RESOURCE_IN_USE.
    if (type != EVENT_REMOTE_DEVICE)
        return GC_ERR_NOT_IMPLEMENTED;
    if (event)
        return GC_ERR_RESOURCE_IN_USE;
    if (!phEvent)
        return GC_ERR_INVALID_PARAMETER;
    if (!listener || !controlChannel)
        return GC_ERR_NOT_INITIALIZED;
    // The channel runs before the event exists; if binding fails it is stopped again, so nothing
    // stays started.
    const GC_ERROR started = StartMessageChannel();
    if (started != GC_ERR_SUCCESS)
        return started;

    auto created = std::make_shared<CEventFeatureDevEvent>();
    const SignalPipe* pipes[] = {&signalPipe};
    const GC_ERROR bound = created->Bind(weak_from_this(), pipes, 1);
    if (bound != GC_ERR_SUCCESS) {
        StopMessageChannel();
        return bound;
    }
    const GenTLHandle handle = HandleRegistry::Instance().AddEvent(created);
    created->SetHandle(handle);
    // Set only after every step succeeded, so a non-null event means the channel is running.
    event = std::move(created);
    *phEvent = HandleToPointer<EVENT_HANDLE>(handle);
    return GC_ERR_SUCCESS;
}

GC_ERROR CCameraEventStreamGEV::UnregisterEvent(EVENT_TYPE type) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (type != EVENT_REMOTE_DEVICE)
        return GC_ERR_NOT_IMPLEMENTED;
    if (!event)
        return GC_ERR_NOT_INITIALIZED;
    // A camera that is gone cannot close its channel; the consumer's event still ends.
    StopMessageChannel();
    DropEvent();
    return GC_ERR_SUCCESS;
}

void CCameraEventStreamGEV::DropEvent() {
    // Moved out first, so the member is already empty while Shutdown runs.
    const std::shared_ptr<CEventFeatureDevEvent> ended = std::move(event);
    event.reset();
    if (ended)
        ended->Shutdown();
}

// Steps: reserve listener slots, drain the pipe, hook the pipe, read the bound address, open the
// camera's channel toward it, start traversal; each failure undoes the steps before it.
GC_ERROR CCameraEventStreamGEV::StartMessageChannel() {
    GxStatus status = listener->Start(kListenerSlots);
    if (GxIsError(status)) {
        TraceStatus("Failed to allocate resources at message listener: %s (0x%08X)", status);
        return StoreLibraryError(status);
    }
    // GetNumInQueue reports a raised pipe as one message, so a stale byte would show a message
    // that is not there.
    DrainOneByte(signalPipe.ReadEnd());
    status = listener->SetWaitObject(listenerPipe);
    if (GxIsError(status)) {
        listener->Stop();
        return StoreLibraryError(status);
    }
    sockaddr_in local{};
    // The port was chosen by the system at Open, so the camera can only be told it after reading
    // it back.
    status = listener->GetLocalAddress(&local);
    if (status != GX_S_OK) {
        TraceStatus("Failed to retrieve address from message listener: %s (0x%08X)", status);
        listener->SetWaitObject(nullptr);
        listener->Stop();
        return StoreLibraryError(status);
    }
    status = controlChannel->OpenMessageChannel(reinterpret_cast<const sockaddr*>(&local),
                                                kMessageTransmissionTimeoutMs, kMessageRetryCount);
    if (status != GX_S_OK) {
        TraceStatus("Failed to open message channel at camera: %s (0x%08X)", status);
        listener->SetWaitObject(nullptr);
        listener->Stop();
        return StoreLibraryError(status);
    }
    status = StartFirewallTraversal();
    if (status != GX_S_OK) {
        // Without the source port the packets cannot be addressed. Nothing may stay half
        // started: the camera would keep sending to a listener nobody reads, and the
        // next registration would find the listener running.
        const std::string text =
            FormatStatus("failed to read MCSP needed to send firewall traversal packages: %s (0x%08X)", status);
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_EVENT, "%s", text.c_str());
        StopMessageChannel();
        SetLastErrorText(GC_ERR_ERROR, text.c_str());
        return GC_ERR_LAST_ERROR_STORED;
    }
    return GC_ERR_SUCCESS;
}

GxStatus CCameraEventStreamGEV::StartFirewallTraversal() {
    // Traversal is skipped, and reported as success, when the interval is 0 or when the channel
    // does not report (or cannot tell) MCSP support; only a failed register read is an error.
    if (firewallTraversalIntervalMs.load() == 0)
        return GX_S_OK;
    uint8_t announced = 0;
    if (controlChannel->GetProperty(Gx::kPropertyMessageSourcePortSupported, &announced, sizeof announced) != GX_S_OK ||
        announced == 0)
        return GX_S_OK;
    uint16_t port = 0;
    const GxStatus status = ReadMessageSourcePort(&port);
    if (status != GX_S_OK)
        return status;
    // Stored before the timer starts, so the first tick already has the port.
    firewallTraversalPort.store(port);
    if (timer)
        timer->Start();
    return GX_S_OK;
}

GxStatus CCameraEventStreamGEV::ReadMessageSourcePort(uint16_t* port) {
    const uint32_t address = kMessageSourcePortRegister;
    uint32_t value = 0;
    // `*port` is written only when the read succeeds; e.g. a value of 0x0001C350 gives port
    // 0xC350.
    const GxStatus status = controlChannel->ReadRegisters(&address, &value, 1);
    if (status == GX_S_OK)
        *port = static_cast<uint16_t>(value & kMessageSourcePortMask);
    return status;
}

GxStatus CCameraEventStreamGEV::StopMessageChannel() {
    // Every step runs whatever the earlier ones answered, so nothing stays behind.
    const GxStatus closed = controlChannel ? controlChannel->CloseMessageChannel() : GX_S_OK;
    const GxStatus unhooked = listener ? listener->SetWaitObject(nullptr) : GX_S_OK;
    const GxStatus stopped = listener ? listener->Stop() : GX_S_OK;
    // After the listener's stop and before its release: a tick still finds its socket.
    if (timer)
        timer->Stop();
    if (closed != GX_S_OK) {
        TraceStatus("Failed to close message channel: %s (0x%08X)", closed);
        return closed;
    }
    if (stopped != GX_S_OK) {
        TraceStatus("Failed to free resources at message listener: %s (0x%08X)", stopped);
        return stopped;
    }
    if (unhooked != GX_S_OK) {
        TraceStatus("Failed to unregister wait object: %s (0x%08X)", unhooked);
        return unhooked;
    }
    return GX_S_OK;
}

void CCameraEventStreamGEV::OnTimerEvent(uint32_t timerId) {
    // Runs on the timer's thread without the lock; the port comes from the atomic.
    if (timerId != kFirewallTraversalTimerId)
        return;
    // The timer only runs between a registration and StopMessageChannel, which stops it
    // before the listener can go.
    listener->SendFirewallTraversalPacket(firewallTraversalPort.load());
}

void CCameraEventStreamGEV::SetFirewallTraversalInterval(uint32_t intervalMs) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    firewallTraversalIntervalMs.store(intervalMs);
    // The value is always stored and read by the next StartFirewallTraversal, but a running
    // timer's interval is left unchanged.
    if (timer && !timer->IsRunning())
        timer->SetInterval(intervalMs);
}

GC_ERROR CCameraEventStreamGEV::ReadEventData(void* pBuffer, size_t* piSize) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!controlChannel || !listener)
        return GC_ERR_NOT_INITIALIZED;
    if (!pBuffer || !piSize)
        return GC_ERR_INVALID_PARAMETER;
    // `*piSize` is in and out: the buffer's capacity goes in, the message's length comes back.
    const GxStatus status = listener->GetMessage(pBuffer, *piSize, piSize);
    if (status == GX_E_BUFFER_TOO_SMALL)
        return GC_ERR_BUFFER_TOO_SMALL;
    // Non-error statuses other than GX_S_OK also count as success.
    if (!GxIsError(status))
        return GC_ERR_SUCCESS;
    return StoreLibraryError(status);
}

GC_ERROR CCameraEventStreamGEV::Flush() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!listener)
        return GC_ERR_SUCCESS;
    std::array<uint8_t, kMaxMessageSize> scratch;
    size_t length = 0;
    // Discards messages until GetMessage answers anything but GX_S_OK; the result is success even
    // with no listener.
    while (listener->GetMessage(scratch.data(), scratch.size(), &length) == GX_S_OK) {
    }
    return GC_ERR_SUCCESS;
}

int32_t CCameraEventStreamGEV::GetNumInQueue() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!signalPipe.IsOpen())
        return 0;
    // At most 1: a raised pipe says a message is waiting, not how many.
    return signalPipe.IsRaised() ? 1 : 0;
}

size_t CCameraEventStreamGEV::GetEventSizeInfo(EVENT_INFO_CMD iInfoCmd) {
    switch (iInfoCmd) {
    case EVENT_SIZE_MAX:
        return kMaxMessageSize;
    case EVENT_INFO_DATA_SIZE_MAX:
        return kMaxMessageDataSize;
    default:
        // Unknown commands report size 0.
        return 0;
    }
}

uint64_t CCameraEventStreamGEV::GetEventData(int32_t selector, const void* message, size_t messageSize) {
    const auto* bytes = static_cast<const uint8_t*>(message);
    // E.g. command 0x00C2 & ~0x0002 gives 0x00C0 and passes, while 0x00C4 fails; a null message or
    // one shorter than the header throws as well.
    if (!bytes || messageSize < kMessageHeaderSize || bytes[0] != kGvcpKey ||
        (BigEndian16(bytes + kCommandOffset) & ~kEventDataBit) != kEventCommand)
        throw std::runtime_error("Unsupported data format");
    switch (selector) {
    case EVENT_DATA_SELECT_EVENT_ID:
        return BigEndian16(bytes + kMessageEventIdOffset);
    case EVENT_DATA_SELECT_VALUE_ADDRESS:
        // A pointer into the caller's message, valid only while that buffer lives.
        return reinterpret_cast<uintptr_t>(bytes + kMessageValueOffset);
    case EVENT_DATA_SELECT_MESSAGE_SIZE:
        return messageSize;
    default:
        throw std::runtime_error("Unsupported EVENT_DATA type");
    }
}
