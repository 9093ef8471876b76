// A one-byte flag in a pipe that a grab loop raises when it has cleaned up, so that a
// thread stopping the grab can block until then. The read end never blocks; waiting polls.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace GenTLConsumerImplHelper {
namespace Internal {

class GrabFinishedSignal {
public:
    // Without a pipe the signal is never raised and Wait returns at once.
    GrabFinishedSignal() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        const int flags = ::fcntl(fds[0], F_GETFL);
        if (flags < 0 || ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK) != 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return;
        }
        readEnd_ = fds[0];
        writeEnd_ = fds[1];
    }
    ~GrabFinishedSignal() {
        if (readEnd_ >= 0)
            ::close(readEnd_);
        if (writeEnd_ >= 0)
            ::close(writeEnd_);
    }
    GrabFinishedSignal(const GrabFinishedSignal&) = delete;
    GrabFinishedSignal& operator=(const GrabFinishedSignal&) = delete;

    bool IsValid() const { return readEnd_ >= 0; }

    // Raised at most once: a byte already in the pipe is left alone.
    void Set() {
        if (!IsValid() || IsSet())
            return;
        const char zero = 0;
        while (::write(writeEnd_, &zero, 1) < 0 && errno == EINTR) {
        }
    }

    bool IsSet() const {
        if (!IsValid())
            return false;
        pollfd entry{readEnd_, POLLIN, 0};
        int ready;
        while ((ready = ::poll(&entry, 1, 0)) < 0 && errno == EINTR) {
        }
        return ready > 0 && (entry.revents & POLLIN);
    }

    void Wait() const {
        if (!IsValid())
            return;
        pollfd entry{readEnd_, POLLIN, 0};
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
    }

    // Takes the byte, if there is one.
    void Consume() {
        if (!IsValid())
            return;
        char byte;
        while (::read(readEnd_, &byte, 1) < 0 && errno == EINTR) {
        }
    }

    // Drops a signal a finished loop left behind, so that the next wait is for the loop
    // that runs then.
    void Clear() {
        if (!IsValid())
            return;
        char bytes[16];
        for (;;) {
            const ssize_t got = ::read(readEnd_, bytes, sizeof bytes);
            if (got > 0 || (got < 0 && errno == EINTR))
                continue;
            break;
        }
    }

private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
};

}  // namespace Internal
}  // namespace GenTLConsumerImplHelper
