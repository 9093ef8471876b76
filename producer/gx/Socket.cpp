/*
 * Wraps one IPv4 UDP descriptor: opening, binding, connecting, adopting and closing it, socket
 * options, and single-buffer receives and sends. The descriptor lives in a heap int owned by
 * descriptor_. A move hands it over and leaves the source without one. The checks here answer
 * GX_E_UNINITIALIZED for such a moved-from socket and GX_E_INTERNAL for one that is merely closed.
 * localAddress_ caches the local address: it is refreshed by Bind and Connect, cleared by Open and
 * Adopt, and otherwise changed only by the setters.
 */
#include "gx/Socket.h"

#include "gx/GxTrace.h"
#include "gx/SystemErrorText.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace GxImp {
namespace {

// Descriptors are never negative, so -1 can only mean closed.
constexpr int kClosed = -1;

// errno arrives as an argument, evaluated before the trace runs, so the status reflects the failed
// call even if tracing changes errno.
GxStatus TraceErrno(const char* what, int errorNumber) {
    GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "%s, error %d: %s", what, errorNumber,
             SystemErrorText(errorNumber).c_str());
    return GxStatusFromErrno(errorNumber);
}

GxStatus CheckIpv4(const sockaddr* address, socklen_t addressSize) {
    if (!address)
        return GX_E_INVALID_PARAMETER;
    // addressSize must cover a whole sockaddr_in; a larger buffer such as a sockaddr_storage
    // passes.
    if (address->sa_family != AF_INET || addressSize < static_cast<socklen_t>(sizeof(sockaddr_in))) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Socket::Bind is only for GigE IP4 connections");
        return GX_E_IPV4_ONLY;
    }
    return GX_S_OK;
}

}  // namespace

Socket::Socket() : descriptor_(std::make_unique<int>(kClosed)) {}

Socket::~Socket() {
    // A moved-from socket has no descriptor_ and so nothing to close.
    if (descriptor_)
        CloseDescriptor();
}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        if (descriptor_)
            CloseDescriptor();
        // The other socket is left without descriptor_, so its destructor closes nothing; its
        // cached address is copied, not cleared.
        descriptor_ = std::move(other.descriptor_);
        localAddress_ = other.localAddress_;
    }
    return *this;
}

GxStatus Socket::CloseDescriptor() {
    if (*descriptor_ == kClosed)
        return GX_S_OK;
    const int descriptor = *descriptor_;
    // Linux releases the descriptor even when close reports an error; keeping the number
    // would close whatever the process opens next under it.
    *descriptor_ = kClosed;
    if (::close(descriptor) != 0) {
        const int errorNumber = errno;
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Error while closing socket %d", descriptor);
        return GxStatusFromErrno(errorNumber);
    }
    return GX_S_OK;
}

GxStatus Socket::Open() {
    if (!descriptor_)
        return GX_E_UNINITIALIZED;
    // Any descriptor already held is closed first, so reopening does not leave the old one open.
    CloseDescriptor();
    // Close-on-exec keeps the library's sockets out of the programs the producer starts.
    const int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return TraceErrno("Error opening socket", errno);
    *descriptor_ = descriptor;
    localAddress_ = sockaddr_in{};
    return GX_S_OK;
}

GxStatus Socket::Close() {
    if (!descriptor_)
        return GX_E_UNINITIALIZED;
    return CloseDescriptor();
}

bool Socket::IsOpen() const {
    return descriptor_ && *descriptor_ != kClosed;
}

int Socket::Descriptor() const {
    return descriptor_ ? *descriptor_ : kClosed;
}

GxStatus Socket::OpenAndBind(const sockaddr* address, socklen_t addressSize) {
    // Checked before Open, so a non-IPv4 address opens nothing.
    const GxStatus checked = CheckIpv4(address, addressSize);
    if (checked != GX_S_OK)
        return checked;
    GxStatus status = Open();
    if (status != GX_S_OK)
        return status;
    status = Bind(address, addressSize);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Error Bind failed closing socket");
        // On a failed bind the new descriptor is closed; any earlier one was already closed by
        // Open.
        Close();
    }
    return status;
}

GxStatus Socket::Bind(const sockaddr* address, socklen_t addressSize) {
    const GxStatus checked = CheckIpv4(address, addressSize);
    if (checked != GX_S_OK)
        return checked;
    if (!IsOpen())
        return descriptor_ ? GX_E_INTERNAL : GX_E_UNINITIALIZED;
    // Only sizeof(sockaddr_in) is passed, because CheckIpv4 lets a larger addressSize through.
    if (::bind(*descriptor_, address, sizeof(sockaddr_in)) != 0)
        return TraceErrno("Error binding socket", errno);
    // The address is read back from the system, so a bind to port 0 records the port the system
    // picked.
    return RecordLocalAddress();
}

GxStatus Socket::BindPort(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    // Port 0 lets the system choose a port, and Bind records its choice.
    return Bind(reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

GxStatus Socket::Connect(const sockaddr* address, socklen_t addressSize) {
    if (!address)
        return GX_E_INVALID_PARAMETER;
    if (!IsOpen())
        return descriptor_ ? GX_E_INTERNAL : GX_E_UNINITIALIZED;
    // Unlike Bind, any address family goes through here. Afterwards the local address the system
    // chose for the connection is recorded.
    if (::connect(*descriptor_, address, addressSize) != 0)
        return TraceErrno("Error connecting socket", errno);
    return RecordLocalAddress();
}

GxStatus Socket::Adopt(int descriptor) {
    if (!descriptor_)
        return GX_E_UNINITIALIZED;
    if (descriptor < 0)
        return GX_E_INVALID_PARAMETER;
    // The socket takes ownership: whatever it held is closed, and this descriptor is later closed
    // by this socket.
    CloseDescriptor();
    *descriptor_ = descriptor;
    // The adopted descriptor's address is not queried; the cache stays zero until it is set or
    // bound.
    localAddress_ = sockaddr_in{};
    return GX_S_OK;
}

GxStatus Socket::RecordLocalAddress() {
    sockaddr_in address{};
    const GxStatus status = GetSockName(&address);
    if (status == GX_S_OK)
        localAddress_ = address;
    return status;
}

GxStatus Socket::GetLocalAddress(sockaddr_in* address) const {
    if (!address)
        return GX_E_INVALID_PARAMETER;
    *address = localAddress_;
    return GX_S_OK;
}

void Socket::SetLocalAddress(const sockaddr_in& address) {
    localAddress_ = address;
}

// Changes only the cached IP and keeps port and family; the descriptor's binding is untouched.
void Socket::SetLocalIp(in_addr_t ipNetworkOrder) {
    localAddress_.sin_addr.s_addr = ipNetworkOrder;
}

GxStatus Socket::GetSockName(sockaddr_in* address) const {
    if (!address)
        return GX_E_INVALID_PARAMETER;
    if (!IsOpen())
        return descriptor_ ? GX_E_INTERNAL : GX_E_UNINITIALIZED;
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    if (::getsockname(*descriptor_, reinterpret_cast<sockaddr*>(&storage), &size) != 0)
        return TraceErrno("Error retrieving local socket address", errno);
    // A non-IPv4 socket or a short answer gives GX_E_IPV4_ONLY, and nothing is copied out.
    if (storage.ss_family != AF_INET || size < static_cast<socklen_t>(sizeof(sockaddr_in)))
        return GX_E_IPV4_ONLY;
    std::memcpy(address, &storage, sizeof *address);
    return GX_S_OK;
}

GxStatus Socket::SetOption(int level, int name, const void* value, size_t size) {
    // socklen_t carries the length as an int-sized value, so any size above INT_MAX is refused.
    if (size > static_cast<size_t>(INT_MAX)) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Implementation restriction, buffer too large, size=%lu",
                 static_cast<unsigned long>(size));
        return GX_E_OVERFLOW;
    }
    if (!IsOpen())
        return descriptor_ ? GX_E_INTERNAL : GX_E_UNINITIALIZED;
    if (::setsockopt(*descriptor_, level, name, value, static_cast<socklen_t>(size)) != 0)
        return TraceErrno("Error while setting socket option", errno);
    return GX_S_OK;
}

GxStatus Socket::GetOption(int level, int name, void* value, socklen_t* size) const {
    if (!value || !size)
        return GX_E_INVALID_PARAMETER;
    if (!IsOpen())
        return descriptor_ ? GX_E_INTERNAL : GX_E_UNINITIALIZED;
    // *size is in and out: the capacity of value on entry, the bytes written on return.
    if (::getsockopt(*descriptor_, level, name, value, size) != 0)
        return TraceErrno("Error while getting socket option", errno);
    return GX_S_OK;
}

GxStatus Socket::Receive(void* buffer, size_t size, int timeoutMs, size_t* received) {
    if (!buffer || size == 0)
        return GX_E_INVALID_PARAMETER;
    const iovec vector{buffer, size};
    return GxSocketRecv(*this, &vector, 1, timeoutMs, received);
}

GxStatus Socket::ReceiveFrom(void* buffer, size_t size, int timeoutMs, sockaddr* source, socklen_t* sourceSize,
                             size_t* received) {
    if (!buffer || size == 0)
        return GX_E_INVALID_PARAMETER;
    if (!descriptor_)
        return GX_E_UNINITIALIZED;
    // A timeout of -1 skips the wait, so recvfrom blocks until a datagram comes.
    if (timeoutMs != -1) {
        const GxStatus ready = GxWaitReadable(*descriptor_, timeoutMs);
        if (ready != GX_S_OK)
            return ready;
    }
    // MSG_TRUNC makes the system tell the datagram's full length, so that a cut one is
    // not taken for a whole packet.
    ssize_t length;
    do {
        length = ::recvfrom(*descriptor_, buffer, size, MSG_TRUNC, source, sourceSize);
    } while (length < 0 && errno == EINTR);
    if (length < 0) {
        const int errorNumber = errno;
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Socket recvfrom failed %d: %s", errorNumber,
                 SystemErrorText(errorNumber).c_str());
        return GxStatusFromErrno(errorNumber);
    }
    // Example: a 9000-byte datagram read into a 1500-byte buffer returns length 9000. *received is
    // then 1500 and the status GX_E_BUFFER_TOO_SMALL; the rest of the datagram is lost.
    const bool cut = static_cast<size_t>(length) > size;
    if (received)
        *received = cut ? size : static_cast<size_t>(length);
    return cut ? GX_E_BUFFER_TOO_SMALL : GX_S_OK;
}

GxStatus Socket::Send(const void* buffer, size_t size, size_t* sent) {
    // iovec takes a non-const pointer, but a send only reads through it.
    const iovec vector{const_cast<void*>(buffer), size};
    return GxSocketSend(*this, &vector, 1, sent);
}

GxStatus Socket::SendTo(const void* buffer, size_t size, const sockaddr* destination, socklen_t destinationSize,
                        size_t* sent) {
    const iovec vector{const_cast<void*>(buffer), size};
    return GxSocketSendTo(*this, &vector, 1, destination, destinationSize, sent);
}

}  // namespace GxImp
