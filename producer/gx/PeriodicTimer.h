// A timer that raises an event at once and then every interval, for the packets that keep
// firewalls open towards the camera.
#pragma once

#include "gx/GxStatus.h"
#include "gx/RetriggerableTimer.h"

#include <cstdint>
#include <memory>

namespace Gx {

class PeriodicTimer {
public:
    class TimerEvent {
    public:
        virtual ~TimerEvent() = default;
        virtual void OnTimerEvent(uint32_t timerId) = 0;
    };

    virtual ~PeriodicTimer() = default;
    // GX_E_DEVICE_BUSY while running.
    virtual GxStatus SetInterval(uint32_t intervalMs) = 0;
    virtual GxStatus Stop() = 0;
    // Interval 0: nothing happens. Else the event fires once before Start returns, and
    // before the timer thread starts, so its ticks only ever follow it.
    virtual GxStatus Start() = 0;
    virtual bool IsRunning() const = 0;
};

// Not locked: one owner drives it. The event runs on the caller's thread for the first
// time and on the timer thread afterwards; it must not stop or destroy its own timer.
class CPeriodicTimer : public PeriodicTimer {
public:
    CPeriodicTimer(TimerEvent* callback, uint32_t timerId);
    ~CPeriodicTimer() override;

    GxStatus SetInterval(uint32_t intervalMs) override;
    GxStatus Stop() override;
    GxStatus Start() override;
    bool IsRunning() const override;

private:
    class CInternalTimer : public GxImp::Posix::CRetriggerableTimer {
    public:
        CInternalTimer(TimerEvent* callback, uint32_t timerId) : callback_(callback), timerId_(timerId) {}
        ~CInternalTimer() override { Shutdown(); }

    protected:
        void Tick() override;

    private:
        TimerEvent* callback_;
        uint32_t timerId_;
    };

    TimerEvent* callback_;
    uint32_t timerId_;
    uint32_t intervalMs_ = 0;
    std::unique_ptr<CInternalTimer> timer_;
};

}  // namespace Gx

// A stopped timer with interval 0. A null callback or output: GX_E_INTERNAL.
GxStatus GxCreatePeriodicTimer(Gx::PeriodicTimer::TimerEvent* callback, uint32_t timerId,
                               std::unique_ptr<Gx::PeriodicTimer>* timer);
