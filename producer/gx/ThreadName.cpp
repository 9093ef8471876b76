/*
 * Names the calling thread with prctl, skipping a null name and the main thread, whose kernel
 * thread id equals the process id.
 */
#include "gx/ThreadName.h"

#include "gx/ThreadPriority.h"

#include <sys/prctl.h>
#include <unistd.h>

namespace GxImp {
namespace Posix {

void SetCurrentThreadName(const char* name) {
    if (!name || ::getpid() == CurrentKernelThreadId())
        return;
    ::prctl(PR_SET_NAME, name, 0, 0, 0);
}

}  // namespace Posix
}  // namespace GxImp
