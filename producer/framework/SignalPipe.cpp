/*
 * Uses a pipe as a level flag that a file-descriptor wait can watch: the flag is raised while a
 * byte can be read from the pipe. Raise writes a byte only when none is waiting, and Lower reads
 * one back; each keeps the caller's errno unchanged.
 */
#include "framework/SignalPipe.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

class ErrnoKeeper {
public:
    ErrnoKeeper() : saved(errno) {}
    ~ErrnoKeeper() { errno = saved; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    int saved;
};

bool IsReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    int ready;
    // A zero timeout makes this a non-blocking test, retried only when a signal interrupts it.
    while ((ready = poll(&entry, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready > 0 && (entry.revents & POLLIN) != 0;
}

}  // namespace

SignalPipe::~SignalPipe() { CloseEnds(); }

void SignalPipe::CloseEnds() {
    if (readEnd >= 0)
        close(readEnd);
    if (writeEnd >= 0)
        close(writeEnd);
    readEnd = writeEnd = -1;
}

bool SignalPipe::Create() {
    CloseEnds();
    int ends[2];
    // Close-on-exec: programs the host or the library starts must not hold the pipe.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    readEnd = ends[0];
    writeEnd = ends[1];
    const int flags = fcntl(readEnd, F_GETFL);
    // Only the read end is made non-blocking; on failure both ends are closed and the fcntl error
    // is handed back in errno.
    if (flags < 0 || fcntl(readEnd, F_SETFL, flags | O_NONBLOCK) < 0) {
        const int failure = errno;
        CloseEnds();
        errno = failure;
        return false;
    }
    return true;
}

bool SignalPipe::IsRaised() const {
    if (readEnd < 0)
        return false;
    ErrnoKeeper keep;
    return IsReadable(readEnd);
}

void SignalPipe::Raise() {
    if (!IsOpen())
        return;
    ErrnoKeeper keep;
    // Already raised: writing again would leave a second byte that one Lower could not remove.
    if (IsReadable(readEnd))
        return;
    const char zero = 0;
    while (write(writeEnd, &zero, 1) < 0 && errno == EINTR) {
    }
}

void SignalPipe::Lower() {
    if (readEnd < 0)
        return;
    ErrnoKeeper keep;
    char byte;
    // The read end does not block: an empty pipe just fails with EAGAIN.
    while (read(readEnd, &byte, 1) < 0 && errno == EINTR) {
    }
}
