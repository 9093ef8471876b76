// A pipe used as an event a poll can wait on together with other descriptors: signalled
// while one byte waits in it. Signalling never adds a second byte, so the write end never
// fills up. All operations answer 0 on success and -1 with errno set, as POSIX calls do.
//
// The pipe itself is a framework signal pipe, so that a data stream can hand the event to
// the framework's new-buffer event as the pipe it waits on.
#pragma once

#include "framework/SignalPipe.h"

#include <memory>

class PipeEvent {
public:
    // A ready event with a non-blocking read end, or null with errno telling why (nothing
    // stays open then).
    static std::unique_ptr<PipeEvent> create();
    ~PipeEvent();
    PipeEvent(const PipeEvent&) = delete;
    PipeEvent& operator=(const PipeEvent&) = delete;

    int readEnd() const { return pipeEnds.ReadEnd(); }
    // The pipe for waiters that poll it (never read from it).
    SignalPipe* signalPipe() { return &pipeEnds; }

    int signal();
    int reset();
    // Polls once with a time-out of `timeoutMs` (0 tests the state). Answers 0 with errno 0
    // when signalled, -1 on a poll failure, and 110 with errno ETIME when the time-out
    // passed first.
    int wait(int timeoutMs = 0) const;

private:
    PipeEvent() = default;

    SignalPipe pipeEnds;
};

// The operations on an event that may be missing: a null event fails with EINVAL.
int signalEvent(PipeEvent* event);
int resetEvent(PipeEvent* event);
