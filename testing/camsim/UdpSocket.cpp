/*
 * Wraps the POSIX sockets API for IPv4 UDP. A Peer holds its address and port in host byte order,
 * and each call converts them to network order. Sockets are opened close-on-exec and bound at
 * once, and every failing setup, bind or send call throws a std::system_error carrying errno.
 * Receiving never throws: the plain read returns nullopt when nothing waits, and the timed variant
 * polls first and then reuses it. FindSubnetMask looks the bound address up among the host's
 * interfaces.
 */
#include "UdpSocket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace camsim {
namespace {

// Large enough for any GVCP datagram and for oversized junk, which is then cut.
constexpr std::size_t kReceiveBufferSize = 2048;

// Reads errno when it is called, so it must run straight after the failing call, before anything
// else can change errno.
[[noreturn]] void ThrowErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// htonl and htons turn the host-order Peer fields into the network order sockaddr_in needs; the
// zeroed struct leaves the padding clear.
sockaddr_in ToSockaddr(const Peer& peer) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(peer.address);
    address.sin_port = htons(peer.port);
    return address;
}

// Turns on a boolean SOL_SOCKET option; `name` becomes the exception text when setsockopt fails.
void EnableOption(int fd, int option, const char* name) {
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, option, &on, sizeof on) != 0) ThrowErrno(name);
}

}  // namespace

UniqueFd OpenUdpSocket(const Peer& local, const BindOptions& options) {
    // SOCK_CLOEXEC keeps the descriptor out of any child process; UniqueFd owns it from here, so a
    // throw below still closes it.
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) ThrowErrno("socket");
    // Options are set before bind because SO_REUSEADDR only affects whether the bind itself
    // succeeds.
    if (options.reuseAddress) EnableOption(socket.Get(), SO_REUSEADDR, "SO_REUSEADDR");
    if (options.broadcast) EnableOption(socket.Get(), SO_BROADCAST, "SO_BROADCAST");
    const sockaddr_in address = ToSockaddr(local);
    if (bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ThrowErrno("bind " + FormatPeer(local));
    }
    return socket;
}

// Reports the address actually bound, such as the port the system chose for a bind to port 0.
Peer LocalAddress(const UniqueFd& socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) ThrowErrno("getsockname");
    return Peer{ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

// Sends the whole vector as one datagram; a failing sendto throws with the destination in the
// message.
void SendDatagram(const UniqueFd& socket, const Peer& to, const std::vector<std::uint8_t>& bytes) {
    const sockaddr_in address = ToSockaddr(to);
    if (sendto(socket.Get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address),
               sizeof address) < 0) {
        ThrowErrno("sendto " + FormatPeer(to));
    }
}

// MSG_DONTWAIT makes recvfrom fail instead of block when nothing waits, and every error gives
// nullopt alike. A longer datagram is cut to the buffer size. A zero-length datagram yields an
// empty vector, not nullopt.
std::optional<Datagram> ReceiveDatagram(const UniqueFd& socket) {
    std::uint8_t buffer[kReceiveBufferSize];
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const ssize_t size = recvfrom(socket.Get(), buffer, sizeof buffer, MSG_DONTWAIT,
                                  reinterpret_cast<sockaddr*>(&address), &length);
    if (size < 0) return std::nullopt;
    return Datagram{Peer{ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)},
                    std::vector<std::uint8_t>(buffer, buffer + size)};
}

std::optional<Datagram> ReceiveDatagram(const UniqueFd& socket, std::chrono::milliseconds timeout) {
    pollfd entry{socket.Get(), POLLIN, 0};
    // poll gives 0 on timeout and -1 on error, including a signal interrupting it; both give
    // nullopt.
    const int ready = poll(&entry, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) return std::nullopt;
    return ReceiveDatagram(socket);
}

std::optional<std::uint32_t> FindSubnetMask(std::uint32_t address) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    // Frees the interface list on every return path.
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Skips entries without an address or mask and those that are not IPv4; the first entry
        // whose address equals `address` gives the mask.
        if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        const auto* local = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (ntohl(local->sin_addr.s_addr) != address) continue;
        return ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
    }
    return std::nullopt;
}

}  // namespace camsim
