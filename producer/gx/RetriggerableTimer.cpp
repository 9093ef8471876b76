/*
 * Runs one thread that waits on a condition variable for the current period and calls Tick when
 * that period ends undisturbed. Retrigger and Stop change shared state, then notify, and the loop
 * rereads that state each round. Ticks run with wakeMutex_ released and tickMutex_ held, so
 * Retrigger and Stop never wait for a tick.
 */
#include "gx/RetriggerableTimer.h"

#include "gx/GxTrace.h"

#include <chrono>

namespace GxImp {
namespace Posix {

CRetriggerableTimer::CRetriggerableTimer() : thread_(*this) {}

CRetriggerableTimer::~CRetriggerableTimer() {
    Shutdown();
}

GxStatus CRetriggerableTimer::Create(int32_t periodMs) {
    if (periodMs < 1)
        return GX_E_INVALID_PARAMETER;
    // Because of the exchange, any later Create fails, even one made while the first is still
    // starting the thread.
    if (created_.exchange(true))
        return GX_E_INTERNAL;
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        periodMs_ = periodMs;
    }
    const GxStatus status = thread_.Start();
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to creating timer thread. Status = 0x%08X",
                 static_cast<unsigned>(status));
    return status;
}

GxStatus CRetriggerableTimer::Retrigger(int32_t periodMs) {
    if (periodMs < 1)
        return GX_E_INVALID_PARAMETER;
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        periodMs_ = periodMs;
        // The new generation makes the waiting loop's predicate true, so the loop drops the old
        // deadline and starts a fresh one with the new period.
        ++generation_;
    }
    wake_.notify_all();
    return GX_S_OK;
}

GxStatus CRetriggerableTimer::Stop() {
    running_ = false;
    Wake();
    return GX_S_OK;
}

bool CRetriggerableTimer::IsRunning() const {
    return thread_.IsStarted();
}

GxStatus CRetriggerableTimer::Shutdown() {
    Stop();
    const GxStatus status = thread_.Join();
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to join with timer thread. Status = 0x%08X",
                 static_cast<unsigned>(status));
    return status;
}

void CRetriggerableTimer::Wake() {
    // Taking the lock orders the wake-up after a check the thread may be making right now.
    { std::lock_guard<std::mutex> lock(wakeMutex_); }
    wake_.notify_all();
}

GxStatus CRetriggerableTimer::Loop() {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    while (running_) {
        // The period starts after the previous tick has returned.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(periodMs_);
        const uint64_t generation = generation_;
        const bool woken =
            wake_.wait_until(lock, deadline, [&] { return !running_ || generation_ != generation; });
        if (woken)
            continue;
        lock.unlock();
        {
            std::lock_guard<std::recursive_mutex> tick(tickMutex_);
            // Checked again because a Stop may arrive while this thread waits for the tick mutex.
            if (running_)
                Tick();
        }
        lock.lock();
    }
    return GX_S_OK;
}

}  // namespace Posix
}  // namespace GxImp
