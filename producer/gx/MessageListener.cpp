/*
 * Receives GVCP event requests from one device on a UDP socket and hands them to the application
 * in arrival order. GxCreateMessageListener opens the socket and a stop eventfd. Start sizes a
 * pool of slots and launches a thread that polls both descriptors, acknowledges requests that ask
 * for it and stores each one in a free slot. GetMessage, on any thread, takes the oldest stored
 * message and frees its slot, and Stop signals the eventfd, joins the thread and drops the pool.
 * mutex_ guards the pool, free list, ring queue and an optional pipe that is made readable while
 * messages wait.
 */
#include "gx/MessageListener.h"

#include "gx/GxTrace.h"
#include "gx/PosixThread.h"
#include "gx/Socket.h"
#include "gx/UniqueFd.h"

#include <arpa/inet.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace GxImp {
namespace {

constexpr size_t kReceiveBufferSize = 576;
constexpr size_t kHeaderSize = 8;
constexpr uint8_t kKey = 0x42;
constexpr uint8_t kFlagAcknowledge = 0x01;
constexpr uint16_t kEventCommand = 0x00C0;
constexpr uint16_t kEventDataCommand = 0x00C2;
constexpr size_t kFirewallTraversalSize = 16;
// acceptedDevice_ holds this while no receive thread runs.
constexpr in_addr_t kNoDevice = 0xFFFFFFFF;

// Example: bytes 0x00 0xC2 give 0x00C2.
uint16_t BigEndian16(const uint8_t* bytes) {
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

void PutBigEndian16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value & 0xFF);
}

std::string AddressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

struct Request {
    uint8_t flags;
    uint16_t command;
    uint16_t length;
    uint16_t requestId;
};

// Byte 0 is the key, checked by the caller; byte 1 holds the flags, followed by command, length
// and request id, each big-endian. Callers pass at least kHeaderSize bytes.
Request DecodeRequest(const uint8_t* bytes) {
    return Request{bytes[1], BigEndian16(bytes + 2), BigEndian16(bytes + 4), BigEndian16(bytes + 6)};
}

class CMessageListener final : public Gx::MessageListener {
public:
    explicit CMessageListener(const sockaddr_in& device) : device_(device), pumper_(*this) {}
    ~CMessageListener() override;

    GxStatus Open(const sockaddr_in& local);

    GxStatus SendFirewallTraversalPacket(uint16_t port) override;
    GxStatus GetLocalAddress(sockaddr_in* address) override;
    GxStatus Start(size_t slots) override;
    GxStatus Stop() override;
    GxStatus GetMessage(void* buffer, size_t size, size_t* length) override;
    GxStatus SetWaitObject(const int* pipe) override;

private:
    // Runs the listener's Run on its own thread; its destructor joins, so the thread cannot
    // outlive the listener.
    class CPumper final : public Posix::CThread {
    public:
        explicit CPumper(CMessageListener& listener) : listener_(listener) {}
        ~CPumper() override { Join(); }

    private:
        GxStatus Run() override { return listener_.Run(); }
        CMessageListener& listener_;
    };

    struct Slot {
        size_t length = 0;
        std::array<uint8_t, Gx::kMessageSlotSize> bytes{};
    };

    GxStatus Run();
    void HandleRequest(const uint8_t* datagram, size_t size, const sockaddr_in& source);
    GxStatus SendAcknowledge(const uint8_t* ack, const sockaddr_in& destination);
    void Store(const uint8_t* datagram, size_t size, const Request& request);
    void SignalPipe();

    Socket socket_;
    const sockaddr_in device_;
    UniqueFd stopEvent_;
    std::atomic<bool> running_{true};
    // Used by the receive thread only, or while it does not run.
    in_addr_t acceptedDevice_ = kNoDevice;
    uint16_t lastAcknowledgedId_ = 0;
    bool hasSavedAcknowledge_ = false;
    // The last acknowledge sent, resent unchanged when the device repeats that request id.
    std::array<uint8_t, kHeaderSize> savedAcknowledge_{};

    std::mutex mutex_;  // pool, free list, queue and pipe writes
    std::vector<Slot> pool_;
    // Holds the indices of slots not in the queue; together with queue_ it accounts for every slot
    // in the pool.
    std::vector<size_t> freeList_;  // last in, first out
    std::vector<size_t> queue_;     // ring of pool_.size() entries, first in, first out
    size_t queueHead_ = 0;
    size_t queueCount_ = 0;
    // The caller's two-descriptor array, read end first. Only the pointer is kept, so the array
    // must stay valid while it is set.
    const int* pipe_ = nullptr;

    // Declared last so it is destroyed first, joining the thread before the socket, eventfd and
    // pool it uses go away.
    CPumper pumper_;
};

CMessageListener::~CMessageListener() {
    Stop();
}

GxStatus CMessageListener::Open(const sockaddr_in& local) {
    // Non-blocking, so Start's drain read returns at once when no stop is pending.
    stopEvent_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopEvent_.IsValid())
        return GxStatusFromErrno(errno);
    const GxStatus status = socket_.OpenAndBind(reinterpret_cast<const sockaddr*>(&local), sizeof local);
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_MESSAGE, GX_TRACE_ERROR, "Failed to open socket. Status = 0x%08X.", status);
    return status;
}

// Sends 16 zero bytes from the listener's own socket to the device at port; port 0 is refused.
GxStatus CMessageListener::SendFirewallTraversalPacket(uint16_t port) {
    if (port == 0)
        return GX_E_INVALID_PARAMETER;
    uint8_t zeros[kFirewallTraversalSize] = {};
    sockaddr_in destination = device_;
    destination.sin_port = htons(port);
    iovec buffer{zeros, sizeof zeros};
    size_t sent = 0;
    return GxSocketSendTo(socket_, &buffer, 1, reinterpret_cast<const sockaddr*>(&destination), sizeof destination,
                          &sent);
}

GxStatus CMessageListener::GetLocalAddress(sockaddr_in* address) {
    const GxStatus status = socket_.GetSockName(address);
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_MESSAGE, GX_TRACE_ERROR, "Failed to retrieve socket address. Status = 0x%08X.", status);
    return status;
}

GxStatus CMessageListener::Start(size_t slots) {
    // A second Start while the thread runs fails rather than resizing the pool under it.
    if (pumper_.IsStarted())
        return GX_E_INTERNAL;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pool_.assign(slots, Slot{});
        freeList_.clear();
        // Pushed from the highest index down, so slot 0 is handed out first. With zero slots the
        // free list stays empty, and every event is dropped though still acknowledged.
        for (size_t i = slots; i > 0; --i)
            freeList_.push_back(i - 1);
        queue_.assign(slots, 0);
        queueHead_ = 0;
        queueCount_ = 0;
    }
    // The receive thread's own fields are reset here, before the thread starts.
    acceptedDevice_ = device_.sin_addr.s_addr;
    lastAcknowledgedId_ = 0;
    hasSavedAcknowledge_ = false;
    uint64_t pending = 0;
    // Stop leaves its signal in the eventfd because Run never reads it; draining it keeps a
    // restarted thread from ending at its first poll.
    [[maybe_unused]] const ssize_t drained = ::read(stopEvent_.Get(), &pending, sizeof pending);
    running_ = true;
    const GxStatus status = pumper_.Start();
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_MESSAGE, GX_TRACE_ERROR, "Failed to create event message pumper thread. Status = 0x%08X.",
                 status);
    return status;
}

GxStatus CMessageListener::Stop() {
    GxStatus status = GX_S_OK;
    if (pumper_.IsStarted()) {
        GX_TRACE(GX_TRACE_CAT_MESSAGE, GX_TRACE_INFO, "Shutting down GVCP listener");
        // The thread ends through a descriptor of the process's own: no datagram, which
        // any host could send, can stop it.
        running_ = false;
        const uint64_t one = 1;
        if (::write(stopEvent_.Get(), &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
            status = GxStatusFromErrno(errno);
            GX_TRACE(GX_TRACE_CAT_MESSAGE, GX_TRACE_ERROR, "Failed to shutdown message listener. Status = 0x%08X.", status);
        }
        pumper_.Join();
    }
    // Runs whether or not a thread was started, so Stop also resets a listener that never ran.
    std::lock_guard<std::mutex> lock(mutex_);
    pool_.clear();
    freeList_.clear();
    queue_.clear();
    queueHead_ = 0;
    queueCount_ = 0;
    acceptedDevice_ = kNoDevice;
    return status;
}

GxStatus CMessageListener::GetMessage(void* buffer, size_t size, size_t* length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queueCount_ == 0)
        return GX_S_FALSE;
    const size_t index = queue_[queueHead_];
    // The ring wraps at the pool size and never overflows, since every entry in it first came off
    // the free list.
    queueHead_ = (queueHead_ + 1) % queue_.size();
    --queueCount_;
    const Slot& slot = pool_[index];
    // A message longer than size is cut and its rest lost; a null buffer discards the message.
    const size_t copied = std::min(slot.length, size);
    if (buffer && copied > 0)
        std::memcpy(buffer, slot.bytes.data(), copied);
    freeList_.push_back(index);
    // Taking the last message consumes the pipe byte, so the pipe stops reading as ready once the
    // queue is empty.
    if (queueCount_ == 0 && pipe_) {
        uint8_t byte = 0;
        while (::read(pipe_[0], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    if (length)
        *length = copied;
    return GX_S_OK;
}

GxStatus CMessageListener::SetWaitObject(const int* pipe) {
    std::lock_guard<std::mutex> lock(mutex_);
    pipe_ = pipe;
    return GX_S_OK;
}

GxStatus CMessageListener::Run() {
    std::array<uint8_t, kReceiveBufferSize> datagram;
    while (running_) {
        pollfd descriptors[] = {{socket_.Descriptor(), POLLIN, 0}, {stopEvent_.Get(), POLLIN, 0}};
        // No timeout: only a datagram, the stop eventfd or a signal wakes the thread.
        if (::poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            GX_TRACE(GX_TRACE_CAT_MESSAGE, GX_TRACE_ERROR, "Message listener wait failed. Status = 0x%08X.",
                     GxStatusFromErrno(errno));
            break;
        }
        // Checked before the socket, so a stop wins even while datagrams are waiting.
        if (descriptors[1].revents != 0)
            break;
        sockaddr_in source{};
        socklen_t sourceSize = sizeof source;
        size_t received = 0;
        const GxStatus status = socket_.ReceiveFrom(datagram.data(), datagram.size(), 0,
                                                    reinterpret_cast<sockaddr*>(&source), &sourceSize, &received);
        // A datagram longer than a GVCP request is cut to the buffer and still served.
        if ((status != GX_S_OK && status != GX_E_BUFFER_TOO_SMALL) || received < kHeaderSize)
            continue;
        HandleRequest(datagram.data(), received, source);
    }
    running_ = true;
    return GX_S_OK;
}

void CMessageListener::HandleRequest(const uint8_t* datagram, size_t size, const sockaddr_in& source) {
    const Request request = DecodeRequest(datagram);
    // Only the camera's own requests are answered and queued: acknowledging anyone else
    // would make the listener a reflector and let any host fill the event queue.
    if (source.sin_addr.s_addr != acceptedDevice_) {
        GX_TRACE(GX_TRACE_CAT_MESSAGE, GX_TRACE_WARNING, "Ignoring message channel request from %s.",
                 AddressText(source).c_str());
        return;
    }
    // A repeated request id is answered from the saved acknowledge and not stored again, so a
    // device that retransmits after a lost acknowledge does not queue the event twice.
    if (hasSavedAcknowledge_ && request.requestId == lastAcknowledgedId_) {
        GX_TRACE(GX_TRACE_CAT_MESSAGE, GX_TRACE_INFO, "Resending GVCP response to %s.", AddressText(source).c_str());
        const GxStatus status = SendAcknowledge(savedAcknowledge_.data(), source);
        if (status != GX_S_OK)
            GX_TRACE(GX_TRACE_CAT_MESSAGE, GX_TRACE_ERROR, "Failed to resend GVCP response 0x%08X", status);
        return;
    }
    if (datagram[0] != kKey || (request.command != kEventCommand && request.command != kEventDataCommand)) {
        GX_TRACE(GX_TRACE_CAT_MESSAGE, GX_TRACE_ERROR, "Invalid request %hu at message channel.", request.command);
        return;
    }
    const bool acknowledge = (request.flags & kFlagAcknowledge) != 0;
    std::array<uint8_t, kHeaderSize> ack{};
    if (acknowledge) {
        // The acknowledge command is the request's plus one, so 0x00C0 becomes 0x00C1; the other
        // header bytes stay zero.
        PutBigEndian16(ack.data() + 2, static_cast<uint16_t>(request.command + 1));
        PutBigEndian16(ack.data() + 6, request.requestId);
    }
    // Stored before the acknowledge goes out, so a failed send still leaves the event queued.
    Store(datagram, size, request);
    if (!acknowledge)
        return;
    const GxStatus status = SendAcknowledge(ack.data(), source);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_MESSAGE, GX_TRACE_ERROR, "Error sending response %#x", status);
        return;
    }
    // Saved only after a successful send, so a repeat never replays an acknowledge that failed.
    savedAcknowledge_ = ack;
    lastAcknowledgedId_ = request.requestId;
    hasSavedAcknowledge_ = true;
}

GxStatus CMessageListener::SendAcknowledge(const uint8_t* ack, const sockaddr_in& destination) {
    iovec buffer{const_cast<uint8_t*>(ack), kHeaderSize};
    size_t sent = 0;
    const GxStatus status = GxSocketSendTo(socket_, &buffer, 1, reinterpret_cast<const sockaddr*>(&destination),
                                           sizeof destination, &sent);
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_MESSAGE, GX_TRACE_ERROR, "GxSocketSendTo failed. (Status = 0x%08lx)",
                 static_cast<unsigned long>(status));
    return status;
}

void CMessageListener::Store(const uint8_t* datagram, size_t size, const Request& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (freeList_.empty())
        return;  // a full pool drops the event; its acknowledge still goes out
    const size_t index = freeList_.back();
    freeList_.pop_back();
    Slot& slot = pool_[index];
    // The length field is the camera's word, the datagram what arrived: a short datagram
    // with a large length must not carry an earlier message's bytes along.
    slot.length = std::min({static_cast<size_t>(request.length) + kHeaderSize, size, slot.bytes.size()});
    std::memcpy(slot.bytes.data(), datagram, slot.length);
    // Signalled only on the step from empty to non-empty, and under the lock, so a reader woken by
    // the pipe finds the entry once it takes the lock.
    if (queueCount_ == 0)
        SignalPipe();
    // The tail is head plus count, modulo the ring size: with head 3 and count 2 in a 4-entry
    // ring, the entry goes to index 1.
    queue_[(queueHead_ + queueCount_) % queue_.size()] = index;
    ++queueCount_;
}

void CMessageListener::SignalPipe() {
    if (!pipe_)
        return;
    pollfd pending{pipe_[0], POLLIN, 0};
    int ready = 0;
    // A zero-timeout poll tells whether a byte is already waiting in the pipe; if one is, none is
    // added, so this code leaves at most one byte there.
    while ((ready = ::poll(&pending, 1, 0)) < 0 && errno == EINTR) {
    }
    if (ready > 0 && (pending.revents & POLLIN))
        return;
    const uint8_t byte = 1;
    while (::write(pipe_[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace
}  // namespace GxImp

// A null device falls back to the broadcast address, which Start then accepts requests from and
// SendFirewallTraversalPacket sends to. A null local address binds INADDR_ANY with port 0, which
// the system resolves to a free port.
GxStatus GxCreateMessageListener(const sockaddr_in* device, const sockaddr_in* local,
                                 std::unique_ptr<Gx::MessageListener>* listener) {
    if (!listener)
        return GX_E_INVALID_PARAMETER;
    sockaddr_in deviceAddress{};
    deviceAddress.sin_family = AF_INET;
    deviceAddress.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    if (device)
        deviceAddress = *device;
    sockaddr_in localAddress{};
    localAddress.sin_family = AF_INET;
    localAddress.sin_addr.s_addr = htonl(INADDR_ANY);
    if (local)
        localAddress = *local;
    auto created = std::make_unique<GxImp::CMessageListener>(deviceAddress);
    const GxStatus status = created->Open(localAddress);
    // On failure *listener is left as it was, and the half-opened listener is destroyed.
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_MESSAGE, GX_TRACE_ERROR, "Failed to open GVCP Listener. Status = 0x%08X.", status);
        return status;
    }
    *listener = std::move(created);
    return GX_S_OK;
}
