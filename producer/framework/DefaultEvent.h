// The waiting part of every event object a consumer waits on with EventGetData: a
// blocking GetData with a time-out over the event's wait objects, an abort (Kill) that
// another thread can send, and an orderly Shutdown. Subclasses supply the data
// (ReadEventData) and the information (GetInfo, GetDataInfo, Flush).
//
// Wait objects: entry 0 is the event's own kill pipe, the others are duplicates of the
// data pipes of the event's source. They live in one shared block; GetData holds the
// block while it polls, so a Shutdown on another thread never closes a descriptor that a
// waiting call still uses (the last holder closes them).
#pragma once

#include "api/Handle.h"
#include "framework/IEvent.h"
#include "framework/SignalPipe.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CDefaultEvent : public IEvent {
public:
    // A kill count so high that every later GetData is aborted.
    static constexpr uint64_t kShutdownKillCount = 0x3FFFFFFFFFFFFFFFull;
    // Time-outs are clipped to this; it and anything above wait without end.
    static constexpr uint64_t kInfiniteTimeoutMs = 0xFFFFFFFFull;

    CDefaultEvent() = default;
    // Performs the steps of CDefaultEvent::Shutdown.
    ~CDefaultEvent() override;
    CDefaultEvent(const CDefaultEvent&) = delete;
    CDefaultEvent& operator=(const CDefaultEvent&) = delete;

    GC_ERROR GetData(void* pBuffer, size_t* piSize, uint64_t iTimeout) override;
    GC_ERROR Kill() override;

    // Installs the wait objects: a new kill pipe and duplicates of the given data pipes
    // (null entries stay absent and never signal). With no pipes at all only marks the
    // event installed. A kill pipe that cannot be made or a pipe that cannot be
    // duplicated refuses the installation (GC_ERR_RESOURCE_EXHAUSTED with a text in the
    // last error, answered as GC_ERR_LAST_ERROR_STORED). Called once, before the event is
    // registered.
    virtual GC_ERROR SetWaitObjects(const SignalPipe* const* pipes, size_t count);
    // Aborts a waiting GetData (and every later one), lets go of the wait objects, clears
    // the delivered count and removes the handle from the registry. GetData and Kill
    // answer GC_ERR_NOT_INITIALIZED afterwards. Never waits: a GetData still running
    // keeps the wait objects open until it returns.
    virtual void Shutdown();
    virtual void SetHandle(GenTLHandle eventHandle);
    // Copies the next data record; called by GetData when a data pipe is readable.
    virtual GC_ERROR ReadEventData(void* pBuffer, size_t* piSize) = 0;

    GenTLHandle GetHandle() const { return handle.load(); }

protected:
    // A duplicate of both ends of a source's data pipe; the event only polls its read end.
    struct DuplicatePipe {
        int readEnd = -1;
        int writeEnd = -1;
        DuplicatePipe() = default;
        ~DuplicatePipe();
        DuplicatePipe(const DuplicatePipe&) = delete;
        DuplicatePipe& operator=(const DuplicatePipe&) = delete;
    };
    struct WaitObjects {
        // Entry 0 of the wait objects; null when the pipe could not be made.
        std::unique_ptr<SignalPipe> killPipe;
        // The other entries, in the order given; null entries are absent pipes.
        std::vector<std::unique_ptr<DuplicatePipe>> dataPipes;
        size_t Count() const { return 1 + dataPipes.size(); }
    };

    // The CDefaultEvent part of Shutdown, also run by the destructor.
    void ShutdownDefault();

    // EVENT_NUM_FIRED: records handed out by GetData, each counted once.
    std::atomic<uint64_t> deliveredCount{0};

private:
    std::atomic<bool> installed{false};
    std::atomic<GenTLHandle> handle{0};
    // Serialises GetData: one caller waits at a time, the others wait for it within
    // their time-out. (A flag under a condition variable rather than a timed mutex, whose
    // timed lock ThreadSanitizer cannot follow.)
    class GetLock {
    public:
        bool TryLockFor(std::chrono::milliseconds timeout);
        bool TryLock();
        void Unlock();

    private:
        std::mutex mutex;
        std::condition_variable released;
        bool held = false;
    };
    GetLock getLock;
    // Guards killCount and the waitObjects pointer.
    std::mutex killLock;
    uint64_t killCount = 0;
    std::shared_ptr<WaitObjects> waitObjects;
};
