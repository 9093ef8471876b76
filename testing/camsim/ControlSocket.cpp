/*
 * Binds a Unix stream socket at a path and answers one line per connection. The listener is
 * non-blocking, so ServeOne returns at once when no connection is waiting. SendControlCommand is
 * the matching client, and both sides bound every read and write by a two-second time-out.
 */
#include "ControlSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace camsim {
namespace {

constexpr std::size_t kMaxLine = 256;
constexpr int kBacklog = 4;
constexpr int kIoTimeoutSeconds = 2;

sockaddr_un UnixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating NUL, so the longest path accepted is one
    // byte shorter than the array; an empty path is refused too.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        throw std::system_error(ENAMETOOLONG, std::generic_category(), "control socket path " + path);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// A stuck peer must not stall the camera, so every connection gets an I/O time-out.
void LimitIoTime(int fd) {
    timeval timeout{kIoTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    while (line.size() < kMaxLine && ::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
}

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A time-out or a closed peer ends the write silently, and the caller gets no error.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

ControlSocket::ControlSocket(std::string path) : path_(std::move(path)) {
    const sockaddr_un address = UnixAddress(path_);
    listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener_.Valid()) throw std::system_error(errno, std::generic_category(), "control socket");
    ::unlink(path_.c_str());
    if (bind(listener_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_.Get(), kBacklog) != 0) {
        throw std::system_error(errno, std::generic_category(), "control socket " + path_);
    }
}

ControlSocket::~ControlSocket() { ::unlink(path_.c_str()); }

void ControlSocket::ServeOne(const std::function<std::string(const std::string&)>& execute) {
    // On Linux the accepted socket does not take the listener's non-blocking flag, so the reads
    // below block, but only up to the time-out set next.
    UniqueFd connection(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.Valid()) return;
    LimitIoTime(connection.Get());
    WriteAll(connection.Get(), execute(ReadLine(connection.Get())) + "\n");
}

std::string SendControlCommand(const std::string& path, const std::string& line) {
    const sockaddr_un address = UnixAddress(path);
    UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection.Valid() ||
        connect(connection.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::system_error(errno, std::generic_category(), "connect " + path);
    }
    LimitIoTime(connection.Get());
    WriteAll(connection.Get(), line + "\n");
    return ReadLine(connection.Get());
}

}  // namespace camsim
