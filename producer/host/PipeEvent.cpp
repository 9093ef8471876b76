/*
 * Implements the event over its pipe: signal writes one byte only when none is waiting, reset
 * drains one byte, and wait polls the read end against a monotonic deadline. The free functions
 * reject a null event before delegating.
 */
#include "host/PipeEvent.h"

#include <cerrno>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kTimedOut = 110;

// The monotonic clock keeps wall-clock changes from stretching or cutting a wait short; for
// example, 2 s and 500000000 ns give 2500 ms.
long long monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

}  // namespace

std::unique_ptr<PipeEvent> PipeEvent::create() {
    std::unique_ptr<PipeEvent> event(new PipeEvent());
    // The pipe closes what it opened and keeps the failing errno.
    if (!event->pipeEnds.Create())
        return nullptr;
    return event;
}

PipeEvent::~PipeEvent() = default;

int PipeEvent::signal() {
    // Skipping the write while a byte waits keeps at most one byte in the pipe.
    if (readable(pipeEnds.ReadEnd()))
        return 0;
    const char zero = 0;
    ssize_t written;
    do {
        written = write(pipeEnds.WriteEnd(), &zero, 1);
    } while (written < 0 && errno == EINTR);
    if (written == 1)
        return 0;
    // A zero-byte write sets no errno, so EIO is set to keep the rule that -1 comes with errno.
    if (written == 0)
        errno = EIO;
    return -1;
}

int PipeEvent::reset() {
    char byte;
    ssize_t got;
    do {
        got = read(pipeEnds.ReadEnd(), &byte, 1);
    } while (got < 0 && errno == EINTR);
    // With the read end non-blocking, EAGAIN or EWOULDBLOCK means the pipe was already empty,
    // which still counts as reset.
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        return -1;
    return 0;
}

int PipeEvent::wait(int timeoutMs) const {
    // A negative time-out counts as 0, so the poll only tests the state.
    const long long deadline = monotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        const long long remaining = deadline - monotonicMs();
        pollfd entry{pipeEnds.ReadEnd(), POLLIN, 0};
        const int ready = poll(&entry, 1, remaining > 0 ? static_cast<int>(remaining) : 0);
        if (ready > 0) {
            errno = 0;
            return 0;
        }
        if (ready < 0 && errno != EINTR)
            return -1;
        // After EINTR the loop polls again with only what is left: a 100 ms wait interrupted after
        // 30 ms polls for 70 ms.
        if (ready == 0 || monotonicMs() >= deadline) {
            errno = ETIME;
            return kTimedOut;
        }
    }
}

int signalEvent(PipeEvent* event) {
    if (event == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return event->signal();
}

int resetEvent(PipeEvent* event) {
    if (event == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return event->reset();
}
