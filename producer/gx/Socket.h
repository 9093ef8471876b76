// One IPv4 UDP socket of the GigE Vision library.
//
// The descriptor lives in a record of its own; a socket that was moved from has no record
// and answers GX_E_UNINITIALIZED instead of touching a descriptor it no longer owns.
#pragma once

#include "gx/GxStatus.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>

struct mmsghdr;

namespace GxImp {

class Socket {
public:
    Socket();
    ~Socket();
    Socket(Socket&&) noexcept = default;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Closes a descriptor that is still open first.
    GxStatus Open();
    GxStatus Close();
    bool IsOpen() const;
    int Descriptor() const;  // -1 when closed
    bool HasDescriptorRecord() const { return descriptor_ != nullptr; }

    GxStatus OpenAndBind(const sockaddr* address, socklen_t addressSize);
    GxStatus Bind(const sockaddr* address, socklen_t addressSize);
    GxStatus BindPort(uint16_t port);  // any local address, port in host order
    GxStatus Connect(const sockaddr* address, socklen_t addressSize);
    // Takes ownership of an open datagram descriptor of any family (a test's socket pair).
    GxStatus Adopt(int descriptor);

    // The address recorded after the last bind or connect.
    GxStatus GetLocalAddress(sockaddr_in* address) const;
    void SetLocalAddress(const sockaddr_in& address);
    void SetLocalIp(in_addr_t ipNetworkOrder);
    // Asks the system for the bound address.
    GxStatus GetSockName(sockaddr_in* address) const;

    GxStatus SetOption(int level, int name, const void* value, size_t size);
    GxStatus GetOption(int level, int name, void* value, socklen_t* size) const;

    // One datagram into one buffer; see GxSocketRecv for the time-out rules and for a
    // datagram longer than the buffer.
    GxStatus Receive(void* buffer, size_t size, int timeoutMs, size_t* received);
    // Waits for readability unless the time-out is -1. A datagram longer than the buffer
    // is cut as GxSocketRecv cuts it.
    GxStatus ReceiveFrom(void* buffer, size_t size, int timeoutMs, sockaddr* source, socklen_t* sourceSize,
                         size_t* received);
    GxStatus Send(const void* buffer, size_t size, size_t* sent);
    GxStatus SendTo(const void* buffer, size_t size, const sockaddr* destination, socklen_t destinationSize,
                    size_t* sent);

private:
    GxStatus CloseDescriptor();
    GxStatus RecordLocalAddress();

    std::unique_ptr<int> descriptor_;
    sockaddr_in localAddress_{};
};

}  // namespace GxImp

// Receives one datagram, scattered over `buffers`. Time-out in ms: 0 polls once, -1 waits
// without end, anything else waits at most that long for a datagram. A datagram longer
// than the buffers is cut: GX_E_BUFFER_TOO_SMALL, `received` the bytes kept.
GxStatus GxSocketRecv(GxImp::Socket& socket, const iovec* buffers, size_t bufferCount, int timeoutMs,
                      size_t* received);

// Receives up to `count` datagrams in one system call under the same waiting rules; on
// success `received` is at least 1, and a call without time-out returns once one datagram
// is there. Each message reports its own length and flags: MSG_TRUNC in msg_flags marks
// a datagram that its slot cut.
GxStatus GxSocketRecvBatch(GxImp::Socket& socket, mmsghdr* messages, unsigned count, int timeoutMs,
                           unsigned* received);

// Sets how long a blocking receive on the socket waits for its first datagram; 0 waits
// without end.
GxStatus GxSetReceiveTimeout(GxImp::Socket& socket, int timeoutMs);

// Receives up to `count` datagrams in one blocking system call that returns once the first
// is there, or GX_E_TIMEOUT after the socket's receive time-out (GxSetReceiveTimeout)
// without one. One call where a try, a wait and a retry would take three.
GxStatus GxSocketRecvBatchBlocking(GxImp::Socket& socket, mmsghdr* messages, unsigned count, unsigned* received);

// Sends one datagram gathered from `buffers`; without a destination the socket must be
// connected. A closed peer never raises SIGPIPE.
GxStatus GxSocketSendTo(GxImp::Socket& socket, const iovec* buffers, size_t bufferCount,
                        const sockaddr* destination, socklen_t destinationSize, size_t* sent);
GxStatus GxSocketSend(GxImp::Socket& socket, const iovec* buffers, size_t bufferCount, size_t* sent);

// Waits until `descriptor` is readable: 0, GX_E_TIMEOUT or the poll error.
GxStatus GxWaitReadable(int descriptor, int timeoutMs);
