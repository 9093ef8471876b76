/*
 * Receives one camera's GVSP stream over a UDP socket and feeds it to a GvspStream reassembly
 * object that fills the caller's buffers. A receive thread reads packets in batches and hands them
 * to the reassembly, which asks for lost packets through OnResendRequest; a resend thread sends
 * those requests to the device. Create runs Setup (stop event, socket options, bind, optional
 * multicast join, stream creation), Open allocates the pool, sizes the socket buffer, sets the
 * receive time-out and starts both threads, and Close stops them and frees the pool. Attached
 * buffers hold a grabber reference and the generation of the open period they were attached in.
 */
#include "gx/StreamGrabberSocket.h"

#include "gx/BatchGatherPause.h"
#include "gx/BlockEndForecast.h"
#include "gx/GxTrace.h"
#include "gx/ReceiveBuffer.h"
#include "gx/ThreadPriority.h"
#include "gx/ReceiveBatch.h"
#include "gx/ReceiveTimestamps.h"
#include "gx/SocketDropWatch.h"
#include "gx/UdpCoalescing.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>

namespace GxImp {
namespace {

// Length of the all-zero datagram that SendFirewallTraversalPacket sends.
constexpr size_t kFirewallTraversalSize = 16;
// Wait after a failed receive or poll, so a lasting error does not spin the thread.
constexpr int kReceiveRetryDelayMs = 10;
// Share of the realtime priority range given to the receive thread; Open computes minimum +
// (maximum - minimum) * 70 / 100, so a range of 1 to 99 gives 1 + 98 * 70 / 100 = 69.
constexpr int kReceivePriorityPercent = 70;
// The longest pause of the receive thread after a batch that emptied its socket.
constexpr std::chrono::microseconds kLongestBatchPause{4000};
// Datagrams handed to the reassembly at once; a batch of merged receives goes in parts.
constexpr size_t kRecordsPerCall = 256;
// Full batches between two looks at the socket's drop count while it never runs empty:
// a look costs a system call, a full batch 32 packets.
constexpr unsigned kFullBatchesPerDropCheck = 64;

// Handed to the reassembly as its copy function; when a packet already lies at its destination the
// copy is skipped, as memcpy does not allow identical or overlapping ranges.
void CopyUnlessSame(void* destination, const void* source, size_t length) {
    if (destination != source)
        std::memcpy(destination, source, length);
}

}  // namespace

// Rounds up to whole 64-byte lines: a 1500-byte packet after a 20-byte header needs 1520 bytes,
// and (1520 + 63) / 64 * 64 gives 1536.
size_t CStreamGrabberSocket::ReceiveSlotSize(size_t headerSize, uint16_t packetSize) {
    // The IP packet size bounds header and payload together; whole cache lines per slot.
    constexpr size_t kCacheLine = 64;
    return (headerSize + packetSize + kCacheLine - 1) / kCacheLine * kCacheLine;
}

// The AttachedBuffer callers get; it is also the context given to GvspStreamAttach, which
// RetrieveBuffer casts back to find userContext. It takes a grabber reference on construction and
// drops it on destruction, so the grabber lives until every attached buffer is detached.
class CStreamGrabberSocket::CBufferContext : public Gx::StreamGrabber::AttachedBuffer {
public:
    CBufferContext(CStreamGrabberSocket& grabber, void* userContext)
        : grabber_(grabber), generation_(grabber.generation_.load()), userContext_(userContext) {
        grabber_.AddReference();
    }
    ~CBufferContext() override { grabber_.DropReference(); }

    GxStatus Queue() override {
        // A handle of an earlier open period may name another buffer of the new pool.
        if (!Current())
            return GX_E_INVALID_PARAMETER;
        // A failure is traced and its status returned to the caller.
        const GxStatus status = GvspStreamQueue(grabber_.stream_, handle_);
        if (status != GX_S_OK)
            GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to queue buffer. Status = 0x%08x.", status);
        return status;
    }

    // A stale buffer skips GvspStreamDetach, since Close already freed the pool it belonged to,
    // but the object is deleted all the same.
    GxStatus Detach() override {
        GxStatus status = GX_S_OK;
        if (Current()) {
            status = GvspStreamDetach(grabber_.stream_, handle_);
            if (status != GX_S_OK)
                GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to detach buffer. Status = 0x%08x.", status);
        }
        // The destructor drops the grabber reference, which may end the grabber, so only the local
        // status is used after this line.
        delete this;
        return status;
    }

    void SetHandle(uint32_t handle) { handle_ = handle; }
    void* UserContext() const { return userContext_; }

private:
    // Both conditions are needed: a released grabber has no stream, and a Close since attaching
    // changes the generation.
    bool Current() const { return grabber_.stream_ && grabber_.generation_.load() == generation_; }

    CStreamGrabberSocket& grabber_;
    uint32_t handle_ = 0;
    const uint32_t generation_;
    void* const userContext_;
};

// The destructor joins, so the thread cannot run past the object that owns it.
class CStreamGrabberSocket::CGvspReceiveThread : public Posix::CThread {
public:
    explicit CGvspReceiveThread(CStreamGrabberSocket& grabber) : grabber_(grabber) {}
    ~CGvspReceiveThread() override { Join(); }

protected:
    GxStatus Run() override;

private:
    CStreamGrabberSocket& grabber_;
};

// A queue guarded by mutex_: OnResendRequest fills it from the reassembly, Run drains it.
class CStreamGrabberSocket::CGvspResendThread : public Posix::CThread {
public:
    explicit CGvspResendThread(CStreamGrabberSocket& grabber) : grabber_(grabber) {}
    ~CGvspResendThread() override { Join(); }

    void Enqueue(const PacketResendRequest& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(request);
        // Run is the only waiter on changed_, so waking one thread is enough.
        changed_.notify_one();
    }

    void Stop() {
        {
            // Setting stop_ under the lock keeps Run from checking its predicate, missing the flag
            // and then sleeping for ever.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        Join();
    }

protected:
    GxStatus Run() override;

private:
    CStreamGrabberSocket& grabber_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PacketResendRequest> queue_;
    bool stop_ = false;
};

GxStatus CStreamGrabberSocket::CGvspReceiveThread::Run() {
    // Read once per thread start, after Open allocated the stream with its id format.
    const size_t headerSize = GvspStreamIsExtendedId(grabber_.stream_) ? kGvspExtendedHeaderSize : kGvspHeaderSize;
    // Each slot fits a header plus the largest expected packet; the second size is the part
    // ReceiveBatch hands to the receive calls.
    ReceiveBatch batch(kReceiveBatch, ReceiveSlotSize(headerSize, grabber_.packetSize_),
                       headerSize + grabber_.slotPayload_, grabber_.coalescing_, grabber_.timestamps_);
    // Datagrams bound for the reassembly; with merged receives one batch can exceed
    // kRecordsPerCall, so the array is handed over whenever it fills.
    std::array<GvspPacketRecord, kRecordsPerCall> records{};

    BatchGatherPacer pacer;
    BlockEndForecast forecast;
    SocketDropWatch drops;
    // The first look sets the baseline for later drop counts.
    drops.Check(grabber_.socket_);
    unsigned fullBatches = 0;
    bool paused = false;
    std::chrono::steady_clock::time_point pauseEnded{};
    // A new time-out that cannot be set leaves the one in force, which Open set.
    int appliedTimeoutMs = grabber_.appliedReceiveTimeoutMs_;
    // Close sets stop_ before it writes the stop event, so a thread woken by the event sees the
    // flag here.
    while (!grabber_.stop_.load()) {
        // With nothing that could time out the thread sleeps until a packet or the stop
        // comes, however short the packet time-out.
        if (GvspStreamIsIdle(grabber_.stream_) && !grabber_.WaitForPacketOrStop())
            continue;
        mmsghdr* const messages = batch.Prepare();
        // The limit follows the reassembly's state and the configured time-out; the socket option
        // is only rewritten when the limit changes, saving a system call per batch.
        const int timeoutMs = GvspStreamWaitLimitMs(grabber_.stream_, grabber_.ReceiveTimeoutMs());
        if (timeoutMs != appliedTimeoutMs && GxSetReceiveTimeout(grabber_.socket_, timeoutMs) == GX_S_OK)
            appliedTimeoutMs = timeoutMs;
        unsigned received = 0;
        const GxStatus status = GxSocketRecvBatchBlocking(grabber_.socket_, messages, batch.Messages(), &received);
        const auto emptied = std::chrono::steady_clock::now();
        // A time-out ends any pause, lets the reassembly act on overdue packets and hands finished
        // buffers over, though no packet came.
        if (status == GX_E_TIMEOUT) {
            paused = false;
            drops.Check(grabber_.socket_);
            GvspStreamHandlePacketTimeout(grabber_.stream_);
            GvspStreamDeliverBuffers(grabber_.stream_);
            continue;
        }
        // Any other error is traced, followed by a short sleep before the next try.
        if (status != GX_S_OK) {
            GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to receive GVSP data packet. Status = 0x%08x.\n",
                     status);
            std::this_thread::sleep_for(std::chrono::milliseconds(kReceiveRetryDelayMs));
            continue;
        }
        // The clock of the receive timestamps; without them a datagram arrived when it was read.
        timespec readAt{};
        clock_gettime(CLOCK_REALTIME, &readAt);
        // Each datagram's arrival is readAtNs minus its age in microseconds.
        const int64_t readAtNs = Nanoseconds(readAt);
        uint32_t count = 0;
        bool handed = false;
        uint32_t fromDevice = 0;
        uint32_t firstAgeUs = 0;
        uint32_t lastAgeUs = 0;
        batch.ForEachDatagram(received, readAtNs, [&](unsigned index, const sockaddr_in& source,
                                                      const uint8_t* datagram, size_t length, uint32_t ageUs) {
            // Datagrams shorter than a header or from another sender are skipped and do not count
            // toward fromDevice.
            if (length < headerSize || !grabber_.FromDevice(source))
                return;
            // The first and last device datagrams bound the batch's arrival span for the forecast.
            if (fromDevice++ == 0)
                firstAgeUs = ageUs;
            lastAgeUs = ageUs;
            // Header start, payload start, payload length, slot index and age of the datagram.
            records[count++] = {datagram, datagram + headerSize, static_cast<uint16_t>(length - headerSize),
                                static_cast<uint16_t>(index), ageUs};
            // A full array goes to the reassembly at once; handed records that it has seen packets
            // of this batch.
            if (count == records.size()) {
                GvspStreamOnNetworkPacketBatch(grabber_.stream_, records.data(), count, &CopyUnlessSame);
                count = 0;
                handed = true;
            }
        });
        // A batch ends with the delivery loop as things stood when its last packet arrived;
        // one by the clock now could give up a frame whose next packets wait in the socket.
        if (count > 0)
            GvspStreamOnNetworkPacketBatch(grabber_.stream_, records.data(), count, &CopyUnlessSame);
        else if (!handed)
            GvspStreamDeliverBuffers(grabber_.stream_);
        // Arrival times of the batch's first and last device packets: with readAtNs 1,000,000 and
        // ages 300 and 100 µs the forecast gets 700,000 and 900,000 ns.
        if (fromDevice > 0)
            forecast.OnBatch({readAtNs - int64_t{firstAgeUs} * 1000, readAtNs - int64_t{lastAgeUs} * 1000, fromDevice,
                              GvspStreamNextPacketId(grabber_.stream_)});
        // A short batch right after a pause means the socket ran empty; the forecast learns how
        // long it took since the pause ended.
        if (received < batch.Messages() && paused) {
            paused = false;
            forecast.OnEmptied(
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - pauseEnded));
        }
        // A short batch emptied the socket in the middle of a stream. Waking for every
        // packet that follows would cost a thread switch per packet or two; a pause lets
        // the socket gather the next batch instead. Its length follows what the socket
        // gathered in the last pauses, within the room of its buffer, which may be set
        // while the stream runs, and within the packet time-out. It ends before the packets
        // that finish a frame would wait in the socket: inside a camera's block as its end is
        // foreseen, between blocks soon, as answers or a short next block may come at once.
        if (received == batch.Messages() && ++fullBatches % kFullBatchesPerDropCheck == 0)
            drops.Check(grabber_.socket_);
        if (received < batch.Messages()) {
            // The cap is the smaller of 4 ms and the wait limit: with a limit of 2 ms the pause is
            // at most 2000 µs.
            pacer.SetLongestPause(std::min<std::chrono::microseconds>(kLongestBatchPause,
                                                                      std::chrono::milliseconds(timeoutMs)));
            // The pause counts from when the socket emptied, so time spent handing packets to the
            // reassembly shortens it.
            const auto resume = emptied + std::min(pacer.Pause(), forecast.LongestPause(readAtNs));
            if (resume > std::chrono::steady_clock::now())
                std::this_thread::sleep_until(resume);
            pauseEnded = std::chrono::steady_clock::now();
            // Only a sleep of at least kShortestBatchPause counts as a pause for the forecast.
            paused = pauseEnded - emptied >= kShortestBatchPause;
            if (paused)
                forecast.OnPauseEnded();
            uint64_t charged = 0;
            uint64_t capacity = 0;
            uint64_t dropped = 0;
            // The fill after the pause tells the pacer how fast the socket gathers, setting the
            // next pause; the drop count goes to the watch.
            if (GetReceiveBufferFill(grabber_.socket_, &charged, &capacity, &dropped) == GX_S_OK) {
                drops.Note(dropped);
                pacer.SetCapacity(capacity);
                pacer.OnFill(charged, std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - emptied));
            }
        }
    }
    // Cleared so a later Open can start the thread again without it stopping at once.
    grabber_.stop_.store(false);
    return GX_S_OK;
}

GxStatus CStreamGrabberSocket::CGvspResendThread::Run() {
    for (;;) {
        std::deque<PacketResendRequest> batch;
        {
            // The whole queue is taken under the lock and sent outside it, so Enqueue never waits
            // on a network send.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || stop_; });
            // A stop discards pending requests and clears the flag, ready for the next Start.
            if (stop_) {
                stop_ = false;
                queue_.clear();
                return GX_S_OK;
            }
            batch.swap(queue_);
        }
        for (const PacketResendRequest& request : batch) {
            std::array<uint8_t, kPacketResendExtendedSize> bytes;
            // Each request gets a fresh request id; the array fits the extended form, and size
            // says how many bytes were used.
            const size_t size = EncodePacketResend(request, NextPacketResendRequestId(request.extendedIds),
                                                   static_cast<uint16_t>(grabber_.streamChannelIndex_), bytes);
            // Sent to the device address given at creation, port included.
            const GxStatus status =
                grabber_.socket_.SendTo(bytes.data(), size, reinterpret_cast<const sockaddr*>(&grabber_.deviceAddress_),
                                        sizeof grabber_.deviceAddress_, nullptr);
            if (status != GX_S_OK)
                GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR,
                         "Failed to send resend request to StreamChannel %d. Status = 0x%08x.\n",
                         static_cast<int>(grabber_.streamChannelIndex_), status);
        }
    }
}

// Only the thread objects are built; no thread runs until Open.
CStreamGrabberSocket::CStreamGrabberSocket(uint32_t streamChannelIndex, const sockaddr_in& deviceAddress)
    : receiveThread_(std::make_unique<CGvspReceiveThread>(*this)),
      resendThread_(std::make_unique<CGvspResendThread>(*this)), deviceAddress_(deviceAddress),
      streamChannelIndex_(streamChannelIndex) {}

// Close first, so no thread still uses the stream when it is destroyed here.
CStreamGrabberSocket::~CStreamGrabberSocket() {
    Close();
    if (stream_)
        GvspStreamDestroy(stream_);
}

// The object reaches the caller only after Setup succeeded; otherwise DropReference gives it up
// and *grabber stays null.
GxStatus CStreamGrabberSocket::Create(uint32_t streamChannelIndex, const sockaddr_in& deviceAddress,
                                      const sockaddr_in& localAddress, const sockaddr_in& multicastAddress,
                                      Gx::StreamGrabber** grabber) {
    if (!grabber)
        return GX_E_INVALID_PARAMETER;
    *grabber = nullptr;
    auto* created = new CStreamGrabberSocket(streamChannelIndex, deviceAddress);
    const GxStatus status = created->Setup(localAddress, multicastAddress);
    if (status != GX_S_OK) {
        created->DropReference();
        return status;
    }
    *grabber = created;
    return GX_S_OK;
}

GxStatus CStreamGrabberSocket::Setup(const sockaddr_in& localAddress, const sockaddr_in& multicastAddress) {
    // Nonblocking eventfd: Close writes it to wake WaitForPacketOrStop, Open reads it empty.
    stopEvent_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopEvent_.IsValid()) {
        const GxStatus status = GxStatusFromErrno(errno);
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to create the stream's stop event. Status = 0x%08X.",
                 status);
        return status;
    }
    GxStatus status = socket_.Open();
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to open socket for stream grabber. Status = 0x%08X.",
                 status);
        return status;
    }
    // Both features are optional; the flags decide how the receive thread's ReceiveBatch reads the
    // socket.
    coalescing_ = EnableUdpCoalescing(socket_);
    if (!coalescing_)
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_INFO, "The system does not merge stream packets; each is received alone.");
    timestamps_ = EnableReceiveTimestamps(socket_);
    if (!timestamps_)
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_INFO,
                 "The system gives no receive timestamps; stream packets are timed when they are read.");
    const uint16_t port = ntohs(localAddress.sin_port);
    // A fixed port may need reuse of an address still in use; port 0 lets the system choose.
    if (port != 0) {
        const int on = 1;
        status = socket_.SetOption(SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (status != GX_S_OK) {
            GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to set socket option SO_REUSEADDR. Status = 0x%08X.",
                     status);
            return status;
        }
    }
    status = socket_.BindPort(port);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to bind socket. Status = 0x%08X.\n", status);
        return status;
    }
    socket_.SetLocalIp(localAddress.sin_addr.s_addr);
    // INADDR_NONE means no group, as GxCreateStreamGrabber sets for a missing multicast address.
    if (multicastAddress.sin_addr.s_addr != htonl(INADDR_NONE)) {
        ip_mreq membership{};
        membership.imr_multiaddr = multicastAddress.sin_addr;
        membership.imr_interface = localAddress.sin_addr;
        status = socket_.SetOption(IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership);
        if (status != GX_S_OK) {
            GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to join multicast group. Status = 0x%08X.", status);
            return status;
        }
    }
    // this becomes the user data OnResendRequest receives.
    status = GvspStreamCreate(this, &OnResendRequest, &stream_);
    if (status != GX_S_OK) {
        stream_ = nullptr;
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to open GVSP stream. Status = 0x%08X.", status);
    }
    return status;
}

// sourcePort_ stays 0 until a traversal packet is sent; it and source.sin_port are both in network
// order and compared as they are.
bool CStreamGrabberSocket::FromDevice(const sockaddr_in& source) const {
    const in_addr_t device = deviceAddress_.sin_addr.s_addr;
    // Without a known device every sender is taken, as there is nothing to tell them apart.
    if (device == htonl(INADDR_NONE) || device == htonl(INADDR_ANY))
        return true;
    const uint16_t sourcePort = sourcePort_.load(std::memory_order_relaxed);
    return source.sin_family == AF_INET && source.sin_addr.s_addr == device &&
           (sourcePort == 0 || source.sin_port == sourcePort);
}

// Called by the reassembly; a nonzero extendedId picks the extended request form.
GxStatus CStreamGrabberSocket::OnResendRequest(uint64_t blockId, uint32_t extendedId, uint32_t firstPacketId,
                                               uint32_t lastPacketId, void* userData) {
    auto* grabber = static_cast<CStreamGrabberSocket*>(userData);
    grabber->resendThread_->Enqueue({blockId, extendedId != 0, firstPacketId, lastPacketId});
    return GX_S_OK;
}

GxStatus CStreamGrabberSocket::SendFirewallTraversalPacket(uint16_t port) {
    if (port == 0)
        return GX_E_INVALID_PARAMETER;
    if (!socket_.IsOpen())
        return GX_E_INTERNAL;
    // The port a traversal goes to is the camera's stream source port: from now on the
    // stream is taken from that port alone, as any other program on the camera's host
    // could send from another.
    sourcePort_.store(htons(port), std::memory_order_relaxed);
    const std::array<uint8_t, kFirewallTraversalSize> zeros{};
    sockaddr_in destination = deviceAddress_;
    destination.sin_port = htons(port);
    return socket_.SendTo(zeros.data(), zeros.size(), reinterpret_cast<const sockaddr*>(&destination),
                          sizeof destination, nullptr);
}

// The object itself goes only when the last attached buffer has also dropped its reference.
GxStatus CStreamGrabberSocket::Release() {
    Close();
    if (stream_) {
        GvspStreamDestroy(stream_);
        stream_ = nullptr;
    }
    DropReference();
    return GX_S_OK;
}

GxStatus CStreamGrabberSocket::SetProperty(uint32_t id, const void* value, size_t size) {
    // Every settable property is four bytes.
    if (!value || size != sizeof(uint32_t) || !stream_)
        return GX_E_INVALID_PARAMETER;
    uint32_t number;
    std::memcpy(&number, value, sizeof number);
    const auto asSigned = static_cast<int32_t>(number);
    switch (id) {
    case Gx::kPropertyEnableResend:
        return GvspStreamSetEnableResend(stream_, number);
    case Gx::kPropertyPacketTimeout: {
        // Compared as signed, so an unsigned value above INT32_MAX becomes negative and is
        // refused.
        if (asSigned < kMinimumPacketTimeoutMs)
            return GX_E_INVALID_PARAMETER;
        const GxStatus status = GvspStreamSetPacketTimeout(stream_, asSigned);
        if (status == GX_S_OK)
            receiveTimeoutMs_.store(std::min(asSigned, kMaximumReceiveTimeoutMs));
        return status;
    }
    case Gx::kPropertyFrameRetention:
        return GvspStreamSetFrameRetention(stream_, asSigned);
    case Gx::kPropertySocketBufferSize: {
        // The flag keeps Open's SizeReceiveBuffer from overriding the choice; the value is in KiB,
        // so 512 asks for 524288 bytes.
        receiveBufferChosen_ = true;
        return SetReceiveBufferSize(socket_, static_cast<uint64_t>(number) * 1024);
    }
    case Gx::kPropertyMaximumNumberResendRequests:
        return GvspStreamSetMaximumNumberResendRequests(stream_, number);
    case Gx::kPropertyResendRequestThreshold:
        return GvspStreamSetFrameResendLimit(stream_, number);
    default:
        return GX_E_INVALID_PARAMETER;
    }
}

// Counters for the ids GetProperty has no case of its own for; any other id is refused.
GxStatus CStreamGrabberSocket::GetCounter(uint32_t id, uint32_t* value) {
    switch (id) {
    case Gx::kPropertyTotalBufferCount:
        return GvspStreamGetCounterBufferTotal(stream_, value);
    case Gx::kPropertyFailedBufferCount:
        return GvspStreamGetCounterBufferFailed(stream_, value);
    case Gx::kPropertyBufferUnderrunCount:
        return GvspStreamGetCounterBufferUnderruns(stream_, value);
    case Gx::kPropertyTotalPacketCount:
        return GvspStreamGetCounterPacketsTotal(stream_, value);
    case Gx::kPropertyFailedPacketCount:
        return GvspStreamGetCounterPacketsFailed(stream_, value);
    case Gx::kPropertyResendRequestCount:
        return GvspStreamGetCounterResendRequests(stream_, value);
    case Gx::kPropertyResendPacketCount:
        return GvspStreamGetCounterResendPackets(stream_, value);
    default:
        return GX_E_INVALID_PARAMETER;
    }
}

GxStatus CStreamGrabberSocket::GetProperty(uint32_t id, void* buffer, size_t size, size_t* sizeOut) {
    // Only the thread id is eight bytes.
    const size_t expected = id == Gx::kPropertyReceiveThreadId ? sizeof(uint64_t) : sizeof(uint32_t);
    if (!buffer || size != expected || !stream_)
        return GX_E_INVALID_PARAMETER;
    if (sizeOut)
        *sizeOut = expected;
    if (id == Gx::kPropertyReceiveThreadId) {
        // 0 when the receive thread is not running.
        const uint64_t handle =
            receiveThread_->IsStarted() ? static_cast<uint64_t>(receiveThread_->NativeHandle()) : 0;
        std::memcpy(buffer, &handle, sizeof handle);
        return GX_S_OK;
    }
    uint32_t value = 0;
    GxStatus status;
    switch (id) {
    case Gx::kPropertyEnableResend:
        status = GvspStreamGetEnableResend(stream_, &value);
        break;
    case Gx::kPropertyPacketTimeout:
        status = GvspStreamGetPacketTimeout(stream_, reinterpret_cast<int32_t*>(&value));
        break;
    case Gx::kPropertyFrameRetention:
        status = GvspStreamGetFrameRetention(stream_, reinterpret_cast<int32_t*>(&value));
        break;
    case Gx::kPropertySocketBufferSize: {
        uint64_t reported = 0;
        status = GetReceiveBufferSize(socket_, &reported);
        // Linux reports twice the size set, so dividing by 2048 undoes both the doubling and the
        // KiB unit of SetProperty: 512 set, 1048576 reported, 512 read.
        value = static_cast<uint32_t>(reported / 2048);
        break;
    }
    case Gx::kPropertyMaximumNumberResendRequests:
        status = GvspStreamGetMaximumNumberResendRequests(stream_, &value);
        break;
    case Gx::kPropertyResendRequestThreshold:
        status = GvspStreamGetFrameResendLimit(stream_, &value);
        break;
    default:
        status = GetCounter(id, &value);
        break;
    }
    if (status == GX_S_OK)
        std::memcpy(buffer, &value, sizeof value);
    return status;
}

GxStatus CStreamGrabberSocket::GetLocalAddress(sockaddr_in* address) {
    if (!address)
        return GX_E_INVALID_PARAMETER;
    return socket_.GetLocalAddress(address);
}

GxStatus CStreamGrabberSocket::GetType(uint32_t* type) {
    if (!type)
        return GX_E_INVALID_PARAMETER;
    *type = Gx::kStreamGrabberTypeSocket;
    return GX_S_OK;
}

GxStatus CStreamGrabberSocket::Open(uint32_t numberOfBuffers, uint64_t maximumBufferSize, uint16_t packetSize,
                                    uint32_t /*unused*/, uint8_t extendedIds) {
    if (!stream_)
        return GX_E_INTERNAL;
    // The pool must exist before the threads start, since both use it.
    GxStatus status = GvspStreamAllocResources(stream_, numberOfBuffers, maximumBufferSize, packetSize, extendedIds);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to allocate stream resources. Status = 0x%08x.\n",
                 status);
        return status;
    }
    // A slot holds every packet of the negotiated size whole; smaller ones keep the usual slot.
    slotPayload_ = std::max<size_t>(kReceiveSlotPayload, packetSize);
    packetSize_ = packetSize;
    // A size chosen through SetProperty is kept.
    if (!receiveBufferChosen_)
        SizeReceiveBuffer(maximumBufferSize);
    int32_t packetTimeout = kMaximumReceiveTimeoutMs;
    GvspStreamGetPacketTimeout(stream_, &packetTimeout);
    // A failed read keeps the maximum, and the clamp keeps the time-out inside the allowed range.
    receiveTimeoutMs_.store(std::clamp(packetTimeout, kMinimumPacketTimeoutMs, kMaximumReceiveTimeoutMs));
    // Without a time-out a receive would wait for ever in a silent stream: no packet
    // time-out, no frame retention, and a close that waits for the next packet.
    appliedReceiveTimeoutMs_ = receiveTimeoutMs_.load();
    status = GxSetReceiveTimeout(socket_, appliedReceiveTimeoutMs_);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR,
                 "Failed to set the stream socket's receive time-out of %d ms. Status = 0x%08X.",
                 appliedReceiveTimeoutMs_, status);
        GvspStreamFreeResources(stream_);
        return status;
    }

    uint64_t pendingStops = 0;
    // Drains a stop count left by an earlier Close; otherwise the new thread's poll would return
    // at once, again and again.
    [[maybe_unused]] const ssize_t drained = ::read(stopEvent_.Get(), &pendingStops, sizeof pendingStops);

    // Started before the receive thread, so resend requests that reassembly triggers are sent from
    // the start.
    status = resendThread_->Start();
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to create GVSP resend thread. Status = 0x%08X.",
                 status);
        GvspStreamFreeResources(stream_);
        return status;
    }
    status = receiveThread_->Start();
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to create GVSP receive thread. Status = 0x%08X.",
                 status);
        GvspStreamFreeResources(stream_);
        return status;
    }
    int minimum = 0;
    int maximum = 0;
    Posix::GetRealtimePriorityRange(&minimum, &maximum);
    const int priority = minimum + (maximum - minimum) * kReceivePriorityPercent / 100;
    // A refused priority is traced only; the thread runs on with the default.
    const int error = Posix::SetThreadPriority(receiveThread_->NativeHandle(), priority);
    if (error != 0)
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_WARNING, "Failed to set receive thread prio. Will use default. err = %i.",
                 error);
    else
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_INFO, "Receive thread will default to prio %i.", priority);
    return GX_S_OK;
}

void CStreamGrabberSocket::SizeReceiveBuffer(uint64_t maximumBufferSize) {
    // The system's default holds a fraction of one frame: any pause of the receive thread
    // longer than a few hundred microseconds would overflow it and lose packets. The
    // system counts each datagram at about twice its size, hence several frames' worth.
    const uint64_t wanted = std::min(std::max(kSmallestOwnReceiveBuffer, kOwnReceiveBufferFrames * maximumBufferSize),
                                     kLargestOwnReceiveBuffer);
    uint64_t reported = 0;
    // Linux reports double the set size, so half the report is compared with the wanted size.
    if (GetReceiveBufferSize(socket_, &reported) == GX_S_OK && reported / 2 >= wanted)
        return;
    // Beyond the system's limit only with the right to exceed it; otherwise up to it.
    const int request = static_cast<int>(wanted);
    // SO_RCVBUFFORCE needs CAP_NET_ADMIN on Linux; without it the plain setting is capped by
    // net.core.rmem_max.
    if (socket_.SetOption(SOL_SOCKET, SO_RCVBUFFORCE, &request, sizeof request) != GX_S_OK)
        SetReceiveBufferSize(socket_, wanted);
    if (GetReceiveBufferSize(socket_, &reported) == GX_S_OK && reported / 2 < wanted)
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_WARNING,
                 "Receive buffer of %llu bytes granted of %llu wanted; raise net.core.rmem_max for more.",
                 static_cast<unsigned long long>(reported / 2), static_cast<unsigned long long>(wanted));
}

bool CStreamGrabberSocket::WaitForPacketOrStop() {
    // Waits for a packet or a stop with no time-out; returns true for a packet, false for a stop
    // or an error.
    pollfd descriptors[] = {{socket_.Descriptor(), POLLIN, 0}, {stopEvent_.Get(), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(descriptors, 2, -1);
        if (ready >= 0)
            return !(descriptors[1].revents & POLLIN);
        // A signal restarts the poll.
        if (errno != EINTR) {
            const GxStatus status = GxStatusFromErrno(errno);
            GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to receive GVSP data packet. Status = 0x%08x.\n",
                     status);
            std::this_thread::sleep_for(std::chrono::milliseconds(kReceiveRetryDelayMs));
            return false;
        }
    }
}

GxStatus CStreamGrabberSocket::Close() {
    // Raised first, so buffers attached so far become stale before the pool goes.
    generation_.fetch_add(1);
    if (receiveThread_->IsStarted()) {
        // The flag then the event: the thread polling in WaitForPacketOrStop wakes, and one in a
        // receive ends by its time-out.
        stop_.store(true);
        const uint64_t one = 1;
        if (::write(stopEvent_.Get(), &one, sizeof one) != static_cast<ssize_t>(sizeof one))
            GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to wake the receive thread. Status = 0x%08X.",
                     GxStatusFromErrno(errno));
        receiveThread_->Join();
    }
    if (resendThread_->IsStarted())
        resendThread_->Stop();
    // Pending buffers are flushed before the pool's resources are freed.
    if (stream_) {
        GvspStreamFlush(stream_);
        GvspStreamFreeResources(stream_);
    }
    return GX_S_OK;
}

GxStatus CStreamGrabberSocket::AttachBuffer(void* leader, uint64_t leaderSize, void* payload, uint64_t payloadSize,
                                            void* trailer, uint64_t trailerSize, void* userContext,
                                            AttachedBuffer** attached) {
    if (!attached || !stream_)
        return GX_E_INVALID_PARAMETER;
    // The context is owned here until the attach succeeds; on failure it is freed, dropping its
    // grabber reference.
    auto context = std::make_unique<CBufferContext>(*this, userContext);
    uint32_t handle = 0;
    const GxStatus status = GvspStreamAttach(stream_, leader, leaderSize, payload, payloadSize, trailer, trailerSize,
                                             context.get(), &handle);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to attach buffer at pool. Status 0x%08x\n", status);
        *attached = nullptr;
        return status;
    }
    // The handle is set before the context reaches the caller, so Queue and Detach always see it.
    context->SetHandle(handle);
    *attached = context.release();
    return GX_S_OK;
}

GxStatus CStreamGrabberSocket::RetrieveBuffer(void** userContext, GxGrabResult* result) {
    if (!result || !stream_)
        return GX_E_INVALID_PARAMETER;
    void* context = nullptr;
    const GxStatus status = GvspStreamGetBuffer(stream_, &context, &result->leaderBytes, &result->payloadBytes,
                                                &result->trailerBytes, &result->blockId, &result->status);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to wait for buffer at pool. Status 0x%08x\n", status);
        return status;
    }
    // A buffer without context yields a null user context.
    if (userContext)
        *userContext = context ? static_cast<CBufferContext*>(context)->UserContext() : nullptr;
    return GX_S_OK;
}

GxStatus CStreamGrabberSocket::RegisterEvent(const int* pipeFds) {
    if (!stream_)
        return GX_E_INVALID_PARAMETER;
    const GxStatus status = GvspStreamRegisterEvent(stream_, pipeFds);
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_STREAM, GX_TRACE_ERROR, "Failed to register event object with stream. Status = 0x%08x.\n",
                 status);
    return status;
}

GxStatus CStreamGrabberSocket::Flush() {
    if (stream_)
        GvspStreamFlush(stream_);
    return GX_S_OK;
}

// This grabber supports extended ids regardless of the device.
GxStatus CStreamGrabberSocket::SupportsExtendedIds(bool* supported) {
    if (!supported)
        return GX_E_INVALID_PARAMETER;
    *supported = true;
    return GX_S_OK;
}

}  // namespace GxImp
