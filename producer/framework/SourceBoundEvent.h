// An event whose data comes from a source that may go away before the event does (a data
// stream, a camera event channel). The event keeps the source by weak pointer and holds
// it only for the length of one call, so a closed source is never touched.
#pragma once

#include "framework/DefaultEvent.h"

#include <memory>
#include <mutex>
#include <utility>

template <typename Source>
class CSourceBoundEvent : public CDefaultEvent {
public:
    // Performs the steps of Shutdown.
    ~CSourceBoundEvent() override {
        ForgetSource();
        ShutdownDefault();
    }

    // Forgets the source, then the CDefaultEvent shutdown.
    void Shutdown() override {
        ForgetSource();
        ShutdownDefault();
    }

    // Keeps the source and installs the wait objects.
    GC_ERROR Bind(std::weak_ptr<Source> newSource, const SignalPipe* const* pipes, size_t count) {
        {
            std::lock_guard<std::mutex> guard(sourceLock);
            source = std::move(newSource);
        }
        return SetWaitObjects(pipes, count);
    }

protected:
    // Null once the source is gone or the event was shut down.
    std::shared_ptr<Source> LockSource() const {
        std::lock_guard<std::mutex> guard(sourceLock);
        return source.lock();
    }

private:
    void ForgetSource() {
        std::lock_guard<std::mutex> guard(sourceLock);
        source.reset();
    }

    mutable std::mutex sourceLock;
    std::weak_ptr<Source> source;
};
