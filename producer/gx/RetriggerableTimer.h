// Calls Tick after a period of silence: every Retrigger starts the period again, so a
// timer that is retriggered often enough never ticks. Periods run on the monotonic clock.
#pragma once

#include "gx/GxStatus.h"
#include "gx/PosixThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace GxImp {
namespace Posix {

class CRetriggerableTimer {
public:
    CRetriggerableTimer();
    virtual ~CRetriggerableTimer();
    CRetriggerableTimer(const CRetriggerableTimer&) = delete;
    CRetriggerableTimer& operator=(const CRetriggerableTimer&) = delete;

    // Starts the timer thread with the period in ms. Only once: GX_E_INTERNAL when the
    // thread was started before, also after Stop. A period below 1 ms: GX_E_INVALID_PARAMETER.
    GxStatus Create(int32_t periodMs);
    // Starts a new full period with this length.
    GxStatus Retrigger(int32_t periodMs);
    // Ends the timer thread without waiting for it; takes no lock that a tick holds.
    GxStatus Stop();
    // The thread was started (and is not necessarily still running).
    bool IsRunning() const;
    // Stops and waits for the thread. A derived class calls it in its destructor, before
    // its members go away under a tick.
    GxStatus Shutdown();

protected:
    // Runs on the timer thread while the tick mutex is held.
    virtual void Tick() = 0;
    // Held around every tick; a derived class takes it to keep a tick from running.
    std::recursive_mutex& TickMutex() { return tickMutex_; }

private:
    class CTimerThread : public CThread {
    public:
        explicit CTimerThread(CRetriggerableTimer& timer) : timer_(timer) {}
        ~CTimerThread() override { Join(); }

    protected:
        GxStatus Run() override { return timer_.Loop(); }

    private:
        CRetriggerableTimer& timer_;
    };

    GxStatus Loop();
    void Wake();

    std::atomic<bool> running_{true};
    std::atomic<bool> created_{false};
    std::mutex wakeMutex_;  // guards the period and the generation, never held by a tick
    std::condition_variable wake_;
    int32_t periodMs_ = -1;
    uint64_t generation_ = 0;
    std::recursive_mutex tickMutex_;
    CTimerThread thread_;
};

}  // namespace Posix
}  // namespace GxImp
