/*
 * Loads both trace switches from the environment exactly once, even with concurrent callers. Until
 * then both hold 0, so tracing stays off.
 */
#include "gx/gvsp/GvspTrace.h"

#include <mutex>

namespace GvspImp {

TraceSwitches g_traceSwitches;

void ReadTraceSwitchesOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_traceSwitches.flags.store(static_cast<uint32_t>(Gx::ReadTraceVariable("GVSP_TRACE_FLAGS", 0)),
                                    std::memory_order_relaxed);
        g_traceSwitches.level.store(Gx::ReadTraceVariable("GVSP_TRACE_LEVEL", 0), std::memory_order_relaxed);
    });
}

}  // namespace GvspImp
