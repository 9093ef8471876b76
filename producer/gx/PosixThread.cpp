#include "gx/PosixThread.h"

#include "gx/GxTrace.h"

#include <system_error>

namespace GxImp {
namespace Posix {

CThread::~CThread() {
    // An object that ends its own thread's life cannot wait for it; leaving the thread
    // joinable here would end the process.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    Join();
}

GxStatus CThread::Start() {
    if (thread_.joinable())
        return GX_E_INTERNAL;
    try {
        thread_ = std::thread(&CThread::Body, this);
    } catch (const std::system_error&) {
        return GX_E_INTERNAL;
    }
    return GX_S_OK;
}

GxStatus CThread::Join() {
    if (!thread_.joinable())
        return GX_S_OK;
    if (thread_.get_id() == std::this_thread::get_id())
        return GX_E_INTERNAL;
    try {
        thread_.join();
    } catch (const std::system_error&) {
        return GX_E_INTERNAL;
    }
    return GX_S_OK;
}

bool CThread::IsStarted() const {
    return thread_.joinable();
}

std::thread::native_handle_type CThread::NativeHandle() {
    return thread_.native_handle();
}

void CThread::Body() {
    const GxStatus status = Run();
    if (status != GX_S_OK)
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Thread run failed. Status = 0x%08X.",
                 static_cast<unsigned>(status));
}

}  // namespace Posix
}  // namespace GxImp
