// Threads of the GigE Vision library.
#pragma once

#include "gx/GxStatus.h"

#include <thread>

namespace GxImp {
namespace Posix {

// A joinable thread that runs Run. A class that derives from it must Join in its own
// destructor: once that has run, Run may no longer touch the derived members.
class CThread {
public:
    CThread() = default;
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // GX_E_INTERNAL when the thread cannot be created or is still running.
    GxStatus Start();
    // 0 when never started; GX_E_INTERNAL when the wait fails (such as from the thread itself).
    GxStatus Join();
    bool IsStarted() const;
    // The system handle, for priorities; only meaningful while started.
    std::thread::native_handle_type NativeHandle();

protected:
    virtual GxStatus Run() = 0;

private:
    void Body();

    std::thread thread_;
};

}  // namespace Posix
}  // namespace GxImp
