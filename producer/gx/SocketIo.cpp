// Receiving with time-outs and sending on the library's UDP sockets.
#include "gx/Socket.h"

#include "gx/GxTrace.h"
#include "gx/MonotonicClock.h"
#include "gx/SystemErrorText.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/time.h>

namespace {

// poll treats a negative time-out as a wait without end.
constexpr int kWaitForever = -1;

// Traces a failed receive and turns its errno into a status.
GxStatus TraceReceiveError(int errorNumber) {
    GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Socket recvmsg failed %d: %s", errorNumber,
             GxImp::SystemErrorText(errorNumber).c_str());
    return GxStatusFromErrno(errorNumber);
}

GxStatus TraceTimeout() {
    GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_INFO, "GxSocketRecv: timeout occured");
    return GX_E_TIMEOUT;
}

// Tries without blocking and waits for readability in between, so that a datagram taken
// by another reader between the poll and the receive only costs another wait. The whole
// call ends at one deadline however often that happens.
template <typename ReceiveOnce>
GxStatus WaitingReceive(const GxImp::Socket& socket, int timeoutMs, ReceiveOnce receiveOnce) {
    const int descriptor = socket.Descriptor();
    const bool forever = timeoutMs < 0;
    // With a negative time-out the deadline is unused, because the blocking receive itself does
    // the waiting.
    const int64_t deadline = GxImp::MonotonicMilliseconds() + (forever ? 0 : timeoutMs);
    for (;;) {
        // With a finite time-out each try is non-blocking and the waiting happens in
        // GxWaitReadable. Without one the receive blocks, and only an EAGAIN, for example from a
        // receive time-out set on the socket, leads to the poll.
        if (receiveOnce(forever ? 0 : MSG_DONTWAIT) >= 0)
            return GX_S_OK;
        const int errorNumber = errno;
        // An interrupted receive is tried again at once, within the same deadline.
        if (errorNumber == EINTR)
            continue;
        if (errorNumber != EAGAIN && errorNumber != EWOULDBLOCK)
            return TraceReceiveError(errorNumber);
        // A time-out of 0 means a single try.
        if (timeoutMs == 0) {
            GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_INFO, "GxSocketRecv: no packet available");
            return GX_E_TIMEOUT;
        }
        int waitMs = kWaitForever;
        if (!forever) {
            // Example: 500 ms is asked and a poll wakes after 120 ms, but another reader took the
            // datagram, so the next wait is 380 ms. remaining never exceeds timeoutMs, so the int
            // cast holds.
            const int64_t remaining = deadline - GxImp::MonotonicMilliseconds();
            if (remaining <= 0)
                return TraceTimeout();
            waitMs = static_cast<int>(remaining);
        }
        const GxStatus ready = GxWaitReadable(descriptor, waitMs);
        if (ready != GX_S_OK)
            return ready;
    }
}

GxStatus SendMessage(GxImp::Socket& socket, const iovec* buffers, size_t bufferCount, const sockaddr* destination,
                     socklen_t destinationSize, size_t* sent) {
    // A null buffer list is allowed only with a count of 0.
    if (!buffers && bufferCount != 0)
        return GX_E_INVALID_PARAMETER;
    if (!socket.HasDescriptorRecord())
        return GX_E_UNINITIALIZED;
    msghdr message{};
    message.msg_name = const_cast<sockaddr*>(destination);
    // Without a destination no address is passed, so the datagram goes to the connected peer.
    message.msg_namelen = destination ? destinationSize : 0;
    message.msg_iov = const_cast<iovec*>(buffers);
    message.msg_iovlen = bufferCount;
    ssize_t length;
    do {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, and EINTR
        // retries the send.
        length = ::sendmsg(socket.Descriptor(), &message, MSG_NOSIGNAL);
    } while (length < 0 && errno == EINTR);
    if (length < 0) {
        const int errorNumber = errno;
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Socket sendmsg failed %d: %s", errorNumber,
                 GxImp::SystemErrorText(errorNumber).c_str());
        return GxStatusFromErrno(errorNumber);
    }
    if (sent)
        *sent = static_cast<size_t>(length);
    return GX_S_OK;
}

}  // namespace

GxStatus GxWaitReadable(int descriptor, int timeoutMs) {
    const bool forever = timeoutMs < 0;
    const int64_t deadline = GxImp::MonotonicMilliseconds() + (forever ? 0 : timeoutMs);
    int waitMs = forever ? kWaitForever : timeoutMs;
    for (;;) {
        pollfd entry{descriptor, POLLIN, 0};
        const int ready = ::poll(&entry, 1, waitMs);
        if (ready > 0)
            return GX_S_OK;
        if (ready == 0)
            return TraceTimeout();
        const int errorNumber = errno;
        if (errorNumber != EINTR) {
            GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Socket select failed %d: %s", errorNumber,
                     GxImp::SystemErrorText(errorNumber).c_str());
            return GxStatusFromErrno(errorNumber);
        }
        // After an interruption the poll resumes with only the time left to the deadline, so
        // signals never lengthen the whole wait.
        if (!forever) {
            const int64_t remaining = deadline - GxImp::MonotonicMilliseconds();
            if (remaining <= 0)
                return GX_E_TIMEOUT;
            waitMs = static_cast<int>(remaining);
        }
    }
}

GxStatus GxSocketRecv(GxImp::Socket& socket, const iovec* buffers, size_t bufferCount, int timeoutMs,
                      size_t* received) {
    // `received` is required here, unlike `sent` when sending; it is written only when a datagram
    // was taken.
    if ((!buffers && bufferCount != 0) || !received)
        return GX_E_INVALID_PARAMETER;
    if (!socket.HasDescriptorRecord())
        return GX_E_UNINITIALIZED;
    msghdr message{};
    message.msg_iov = const_cast<iovec*>(buffers);
    message.msg_iovlen = bufferCount;
    const GxStatus status = WaitingReceive(socket, timeoutMs, [&](int flags) {
        // msg_flags is rewritten by each successful recvmsg, so the truncation check below sees
        // the datagram that was kept.
        const ssize_t length = ::recvmsg(socket.Descriptor(), &message, flags);
        if (length >= 0)
            *received = static_cast<size_t>(length);
        return length;
    });
    // The rest of a datagram longer than the buffers is gone; its start is no packet.
    if (status == GX_S_OK && (message.msg_flags & MSG_TRUNC))
        return GX_E_BUFFER_TOO_SMALL;
    return status;
}

GxStatus GxSocketRecvBatch(GxImp::Socket& socket, mmsghdr* messages, unsigned count, int timeoutMs,
                           unsigned* received) {
    // A batch needs at least one slot and somewhere to report the count.
    if (!messages || count == 0 || !received)
        return GX_E_INVALID_PARAMETER;
    if (!socket.HasDescriptorRecord())
        return GX_E_UNINITIALIZED;
    // MSG_WAITFORONE: a blocking call returns with what has arrived once the first datagram
    // is there, instead of waiting until every slot is filled.
    return WaitingReceive(socket, timeoutMs, [&](int flags) {
        // The MSG_DONTWAIT passed in by WaitingReceive is combined with MSG_WAITFORONE, and on
        // failure errno is left for WaitingReceive to read.
        const int got = ::recvmmsg(socket.Descriptor(), messages, count, flags | MSG_WAITFORONE, nullptr);
        if (got >= 0)
            *received = static_cast<unsigned>(got);
        return got;
    });
}

GxStatus GxSetReceiveTimeout(GxImp::Socket& socket, int timeoutMs) {
    // A negative time-out has no socket option form and is refused.
    if (timeoutMs < 0)
        return GX_E_INVALID_PARAMETER;
    timeval timeout{};
    // Example: 2500 ms becomes 2 s and 500000 us; 0 gives a zero timeval, which the system takes
    // as no time-out.
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    return socket.SetOption(SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

GxStatus GxSocketRecvBatchBlocking(GxImp::Socket& socket, mmsghdr* messages, unsigned count, unsigned* received) {
    if (!messages || count == 0 || !received)
        return GX_E_INVALID_PARAMETER;
    if (!socket.HasDescriptorRecord())
        return GX_E_UNINITIALIZED;
    for (;;) {
        // MSG_WAITFORONE: only the first datagram is waited for, the rest is what is there.
        const int got = ::recvmmsg(socket.Descriptor(), messages, count, MSG_WAITFORONE, nullptr);
        if (got >= 0) {
            *received = static_cast<unsigned>(got);
            return GX_S_OK;
        }
        const int errorNumber = errno;
        if (errorNumber == EINTR)
            continue;
        // EAGAIN here comes from the socket's receive time-out running out, and is reported as a
        // time-out.
        if (errorNumber == EAGAIN || errorNumber == EWOULDBLOCK)
            return TraceTimeout();
        return TraceReceiveError(errorNumber);
    }
}

GxStatus GxSocketSendTo(GxImp::Socket& socket, const iovec* buffers, size_t bufferCount,
                        const sockaddr* destination, socklen_t destinationSize, size_t* sent) {
    return SendMessage(socket, buffers, bufferCount, destination, destinationSize, sent);
}

GxStatus GxSocketSend(GxImp::Socket& socket, const iovec* buffers, size_t bufferCount, size_t* sent) {
    return SendMessage(socket, buffers, bufferCount, nullptr, 0, sent);
}
