#include "framework/DefaultEvent.h"

#include "api/GenTLTrace.h"
#include "api/HandleRegistry.h"
#include "framework/StoredError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <limits>
#include <ctime>
#include <poll.h>

namespace {

// Poll entries live on the stack up to this many wait objects.
constexpr size_t kStackPollEntries = 8;
constexpr uint64_t kMaxPollSliceMs = static_cast<uint64_t>(std::numeric_limits<int>::max());

int DuplicateEnd(int fd) {
    return fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
}

uint64_t MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Polls until an entry is ready: 1 ready, 0 time-out, -1 failure.
int WaitForAny(pollfd* entries, size_t count, uint64_t timeoutMs) {
    if (timeoutMs >= CDefaultEvent::kInfiniteTimeoutMs) {
        for (;;) {
            const int ready = ::poll(entries, count, -1);
            if (ready >= 0)
                return ready > 0 ? 1 : 0;
            if (errno != EINTR)
                return -1;
        }
    }
    const uint64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        const uint64_t now = MonotonicMs();
        const uint64_t remaining = now >= deadline ? 0 : deadline - now;
        // poll takes an int: a longer wait goes in slices, since a wrapped value would
        // be negative and wait without end.
        const int slice = static_cast<int>(std::min<uint64_t>(remaining, kMaxPollSliceMs));
        const int ready = ::poll(entries, count, slice);
        if (ready > 0)
            return 1;
        if (ready == 0) {
            if (static_cast<uint64_t>(slice) >= remaining)
                return 0;
            continue;
        }
        if (errno != EINTR)
            return -1;
        if (MonotonicMs() >= deadline)
            return 0;
    }
}

}  // namespace

CDefaultEvent::DuplicatePipe::~DuplicatePipe() {
    if (readEnd >= 0)
        ::close(readEnd);
    if (writeEnd >= 0)
        ::close(writeEnd);
}

bool CDefaultEvent::GetLock::TryLockFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(mutex);
    if (!released.wait_for(guard, timeout, [this] { return !held; }))
        return false;
    held = true;
    return true;
}

bool CDefaultEvent::GetLock::TryLock() {
    std::lock_guard<std::mutex> guard(mutex);
    if (held)
        return false;
    held = true;
    return true;
}

void CDefaultEvent::GetLock::Unlock() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        held = false;
    }
    released.notify_one();
}

CDefaultEvent::~CDefaultEvent() {
    ShutdownDefault();
}

GC_ERROR CDefaultEvent::SetWaitObjects(const SignalPipe* const* pipes, size_t count) {
    if (!pipes || count == 0) {
        installed = true;
        return GC_ERR_SUCCESS;
    }
    // A pipe that cannot be made or duplicated would never signal: an abort would be
    // lost, or every wait would end in a time-out. The event is refused instead.
    auto objects = std::make_shared<WaitObjects>();
    objects->killPipe = std::make_unique<SignalPipe>();
    if (!objects->killPipe->Create())
        return StoreError(GC_ERR_RESOURCE_EXHAUSTED, "The event's abort pipe could not be created.");
    objects->dataPipes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::unique_ptr<DuplicatePipe> duplicate;
        if (const SignalPipe* source = pipes[i]) {
            duplicate = std::make_unique<DuplicatePipe>();
            duplicate->readEnd = DuplicateEnd(source->ReadEnd());
            duplicate->writeEnd = DuplicateEnd(source->WriteEnd());
            const bool failed = (source->ReadEnd() >= 0 && duplicate->readEnd < 0) ||
                                (source->WriteEnd() >= 0 && duplicate->writeEnd < 0);
            if (failed)
                return StoreError(GC_ERR_RESOURCE_EXHAUSTED, "A data pipe of the event could not be duplicated.");
        }
        objects->dataPipes.push_back(std::move(duplicate));
    }
    {
        std::lock_guard<std::mutex> guard(killLock);
        killCount = 0;
        waitObjects = std::move(objects);
    }
    installed = true;
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultEvent::Kill() {
    if (!installed)
        return GC_ERR_NOT_INITIALIZED;
    std::lock_guard<std::mutex> guard(killLock);
    if (!waitObjects)
        return GC_ERR_NOT_IMPLEMENTED;
    if (!waitObjects->killPipe)
        return StoreError(GC_ERR_RESOURCE_EXHAUSTED, "The event has no abort pipe.");
    ++killCount;
    waitObjects->killPipe->Raise();
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultEvent::GetData(void* pBuffer, size_t* piSize, uint64_t iTimeout) {
    if (!installed)
        return GC_ERR_NOT_INITIALIZED;
    const uint64_t timeoutMs = iTimeout < kInfiniteTimeoutMs ? iTimeout : kInfiniteTimeoutMs;
    std::shared_ptr<WaitObjects> objects;
    {
        std::lock_guard<std::mutex> guard(killLock);
        objects = waitObjects;
    }
    if (!objects)
        return installed ? GC_ERR_ERROR : GC_ERR_NOT_INITIALIZED;  // shut down meanwhile
    if (objects->Count() < 2)
        return GC_ERR_ERROR;

    // One deadline for the whole call: the time spent behind another waiter counts.
    const bool infinite = timeoutMs >= kInfiniteTimeoutMs;
    const uint64_t deadline = infinite ? 0 : MonotonicMs() + timeoutMs;
    if (!getLock.TryLockFor(std::chrono::milliseconds(timeoutMs)))
        return GC_ERR_TIMEOUT;
    struct Release {
        GetLock& lock;
        ~Release() { lock.Unlock(); }
    } release{getLock};

    const size_t count = objects->Count();
    pollfd stackEntries[kStackPollEntries];
    std::vector<pollfd> heapEntries;
    pollfd* entries = stackEntries;
    if (count > kStackPollEntries) {
        heapEntries.resize(count);
        entries = heapEntries.data();
    }
    // An absent pipe is polled as descriptor -1, which never becomes ready.
    entries[0] = pollfd{objects->killPipe ? objects->killPipe->ReadEnd() : -1, POLLIN, 0};
    for (size_t i = 1; i < count; ++i) {
        const auto& pipe = objects->dataPipes[i - 1];
        entries[i] = pollfd{pipe ? pipe->readEnd : -1, POLLIN, 0};
    }

    uint64_t remainingMs = timeoutMs;
    if (!infinite) {
        const uint64_t now = MonotonicMs();
        remainingMs = now >= deadline ? 0 : deadline - now;
    }
    const int waited = WaitForAny(entries, count, remainingMs);
    if (waited < 0) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_EVENT,
                    "Error: CDefaultEvent::GetData failed, WaitExWaitMultipleObjectsWithTimeout returns %d. Only 0 "
                    "or Timeout expected\n",
                    -1);
        return GC_ERR_ERROR;
    }
    if (waited == 0)
        return GC_ERR_TIMEOUT;

    size_t winner = 0;
    while (winner < count && entries[winner].revents == 0)
        ++winner;
    if (winner == 0) {
        std::lock_guard<std::mutex> guard(killLock);
        if (killCount > 0)
            --killCount;
        if (killCount == 0 && objects->killPipe)
            objects->killPipe->Lower();
        return GC_ERR_ABORT;
    }
    const GC_ERROR status = ReadEventData(pBuffer, piSize);
    // A size query (no buffer) hands nothing out, so it fires nothing.
    if (status == GC_ERR_SUCCESS && pBuffer)
        ++deliveredCount;
    return status;
}

void CDefaultEvent::Shutdown() {
    ShutdownDefault();
}

void CDefaultEvent::ShutdownDefault() {
    bool waiterPresent = false;
    if (getLock.TryLock())
        getLock.Unlock();
    else
        waiterPresent = true;

    std::shared_ptr<WaitObjects> released;
    {
        std::lock_guard<std::mutex> guard(killLock);
        // Aborted also without a visible waiter: a GetData that took the wait objects but
        // not yet the get lock would otherwise wait on a dead event for ever.
        if (waitObjects) {
            killCount = kShutdownKillCount;
            if (waitObjects->killPipe)
                waitObjects->killPipe->Raise();
        }
        // No pause for the waiter to leave: it holds the wait objects itself, and the
        // descriptors close when the last holder lets go.
        released = std::move(waitObjects);
        waitObjects.reset();
        // Under the lock, so that a GetData that finds no wait objects also finds the
        // event shut down.
        installed = false;
    }
    if (waiterPresent)
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_EVENT, "Event object in use by a thread is being deleted.");
    deliveredCount = 0;
    const GenTLHandle own = handle.exchange(0);
    if (own != 0)
        HandleRegistry::Instance().Remove(own);
}

void CDefaultEvent::SetHandle(GenTLHandle eventHandle) {
    handle = eventHandle;
}
