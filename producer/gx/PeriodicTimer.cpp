#include "gx/PeriodicTimer.h"

#include "gx/GxTrace.h"

#include <climits>
#include <new>

namespace Gx {

void CPeriodicTimer::CInternalTimer::Tick() {
    if (callback_)
        callback_->OnTimerEvent(timerId_);
}

CPeriodicTimer::CPeriodicTimer(TimerEvent* callback, uint32_t timerId) : callback_(callback), timerId_(timerId) {}

CPeriodicTimer::~CPeriodicTimer() = default;

GxStatus CPeriodicTimer::SetInterval(uint32_t intervalMs) {
    if (IsRunning())
        return GX_E_DEVICE_BUSY;
    // The timer counts in int milliseconds; nearly 25 days is as long as an interval gets.
    intervalMs_ = intervalMs > static_cast<uint32_t>(INT32_MAX) ? static_cast<uint32_t>(INT32_MAX) : intervalMs;
    return GX_S_OK;
}

GxStatus CPeriodicTimer::Stop() {
    if (!timer_)
        return GX_S_OK;
    const GxStatus status = timer_->Stop();
    timer_.reset();
    return status;
}

GxStatus CPeriodicTimer::Start() {
    if (intervalMs_ == 0)
        return GX_S_OK;
    if (IsRunning())
        return GX_E_DEVICE_BUSY;
    try {
        timer_ = std::make_unique<CInternalTimer>(callback_, timerId_);
    } catch (const std::bad_alloc&) {
        return GX_E_HEADER_INCOMPLETE;
    }
    // The first event runs before the timer thread exists: the thread's ticks can only
    // follow it, a full interval after it returned, and never overlap it however long it
    // takes.
    if (callback_)
        callback_->OnTimerEvent(timerId_);
    const GxStatus status = timer_->Create(static_cast<int32_t>(intervalMs_));
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_WARNING, "Cannot create timer");
        timer_.reset();
    }
    return status;
}

bool CPeriodicTimer::IsRunning() const {
    return timer_ != nullptr;
}

}  // namespace Gx

GxStatus GxCreatePeriodicTimer(Gx::PeriodicTimer::TimerEvent* callback, uint32_t timerId,
                               std::unique_ptr<Gx::PeriodicTimer>* timer) {
    if (!callback || !timer)
        return GX_E_INTERNAL;
    try {
        *timer = std::make_unique<Gx::CPeriodicTimer>(callback, timerId);
    } catch (const std::bad_alloc&) {
        return GX_E_HEADER_INCOMPLETE;
    }
    return GX_S_OK;
}
