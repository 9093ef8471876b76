// Runs a procedure once on a detached thread, so that the caller never waits for it
// (the device-lost notification runs this way, off the thread that noticed the loss).
#pragma once

#include "gx/GxStatus.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace GxImp {
namespace Posix {

class CAsyncCallback {
public:
    CAsyncCallback() = default;
    virtual ~CAsyncCallback();
    CAsyncCallback(const CAsyncCallback&) = delete;
    CAsyncCallback& operator=(const CAsyncCallback&) = delete;

    // Starts one detached run of Procedure; GX_E_INTERNAL when no thread can be made.
    GxStatus Start();

    // Waits until no run is left, except for a run on the calling thread itself. A derived
    // class calls it in its destructor: a detached run must not outlive the object.
    void WaitUntilFinished();

protected:
    virtual void Procedure() = 0;

private:
    // Shared with the runs, so that a run may end the object's life from inside Procedure
    // and still report that it has finished.
    struct Runs {
        std::mutex mutex;
        std::condition_variable finished;
        std::vector<std::thread::id> threads;
    };

    static void Body(CAsyncCallback* callback, std::shared_ptr<Runs> runs);

    std::shared_ptr<Runs> runs_ = std::make_shared<Runs>();
};

}  // namespace Posix
}  // namespace GxImp
