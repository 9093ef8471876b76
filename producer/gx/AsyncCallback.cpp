#include "gx/AsyncCallback.h"

#include "gx/GxTrace.h"

#include <algorithm>
#include <system_error>

namespace GxImp {
namespace Posix {

CAsyncCallback::~CAsyncCallback() {
    WaitUntilFinished();
}

GxStatus CAsyncCallback::Start() {
    // The run registers under the lock before it can finish, so a waiter never misses it.
    std::lock_guard<std::mutex> lock(runs_->mutex);
    try {
        runs_->threads.reserve(runs_->threads.size() + 1);
        std::thread run(&CAsyncCallback::Body, this, runs_);
        runs_->threads.push_back(run.get_id());
        run.detach();
    } catch (const std::exception&) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to start the asynchronous callback thread.");
        return GX_E_INTERNAL;
    }
    return GX_S_OK;
}

void CAsyncCallback::WaitUntilFinished() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(runs_->mutex);
    // A run that ends the object's life from inside Procedure cannot wait for itself.
    runs_->finished.wait(lock, [&] {
        return std::all_of(runs_->threads.begin(), runs_->threads.end(),
                           [&](std::thread::id id) { return id == self; });
    });
}

void CAsyncCallback::Body(CAsyncCallback* callback, std::shared_ptr<Runs> runs) {
    {
        // Waits until Start has registered this run.
        std::lock_guard<std::mutex> lock(runs->mutex);
    }
    callback->Procedure();
    std::lock_guard<std::mutex> lock(runs->mutex);
    const auto self = std::find(runs->threads.begin(), runs->threads.end(), std::this_thread::get_id());
    if (self != runs->threads.end())
        runs->threads.erase(self);
    runs->finished.notify_all();
}

}  // namespace Posix
}  // namespace GxImp
