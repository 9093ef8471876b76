#include "framework/DefaultEvent.h"

#include "api/GenTLTrace.h"
#include "api/HandleRegistry.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <ctime>
#include <poll.h>
#include <thread>

namespace {

// Poll entries live on the stack up to this many wait objects.
constexpr size_t kStackPollEntries = 8;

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
        const int ready = ::poll(entries, count, static_cast<int>(remaining));
        if (ready >= 0)
            return ready > 0 ? 1 : 0;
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
    auto objects = std::make_shared<WaitObjects>();
    auto killPipe = std::make_unique<SignalPipe>();
    if (killPipe->Create())
        objects->killPipe = std::move(killPipe);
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
                duplicate.reset();  // closes what was duplicated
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
    ++killCount;
    if (waitObjects->killPipe)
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
    if (!objects || objects->Count() < 2)
        return GC_ERR_ERROR;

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

    const int waited = WaitForAny(entries, count, timeoutMs);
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
    if (status == GC_ERR_SUCCESS)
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
        if (waiterPresent && waitObjects) {
            killCount = kShutdownKillCount;
            if (waitObjects->killPipe)
                waitObjects->killPipe->Raise();
        }
    }
    if (waiterPresent) {
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_EVENT, "Event object in use by a thread is being deleted.");
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    {
        std::lock_guard<std::mutex> guard(killLock);
        // The descriptors close when the last GetData still polling them lets go.
        released = std::move(waitObjects);
        waitObjects.reset();
    }
    installed = false;
    deliveredCount = 0;
    const GenTLHandle own = handle.exchange(0);
    if (own != 0)
        HandleRegistry::Instance().Remove(own);
}

void CDefaultEvent::SetHandle(GenTLHandle eventHandle) {
    handle = eventHandle;
}
