/*
 * Reports and sets SCHED_RR priorities for threads, capping the allowed range by CAP_SYS_NICE and
 * RLIMIT_RTPRIO; SetThreadPriority checks each request against GetRealtimePriorityRange first.
 */
#include "gx/ThreadPriority.h"

#include <cerrno>
#include <cstdint>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace GxImp {
namespace Posix {
namespace {

constexpr int kNormalScheduling = 0;

}  // namespace

bool HoldsSysNice() {
    // Version 1 carries the first 32 capabilities, which include CAP_SYS_NICE.
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_1;
    header.pid = 0;
    __user_cap_data_struct data{};
    // pid 0 asks about the calling thread; a failed query counts as not holding the capability.
    if (::syscall(SYS_capget, &header, &data) != 0)
        return false;
    return (data.effective & (uint32_t{1} << CAP_SYS_NICE)) != 0;
}

GxStatus GetRealtimePriorityRange(int* minimum, int* maximum) {
    if (!minimum || !maximum)
        return GX_E_INVALID_PARAMETER;
    const bool privileged = HoldsSysNice();
    int low = sched_get_priority_min(SCHED_RR);
    const int high = sched_get_priority_max(SCHED_RR);
    // The system's lowest SCHED_RR priority 1 is reported as 0, so that normal scheduling forms
    // the bottom of the range.
    if (low == 1)
        low = kNormalScheduling;
    *minimum = low;
    *maximum = high;
    rlimit limit{};
    // Example: without CAP_SYS_NICE, an RLIMIT_RTPRIO soft limit of 10 and a system maximum of 99
    // give the range 0..10; a soft limit of 0 allows only normal scheduling.
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && !privileged && limit.rlim_cur < static_cast<rlim_t>(high))
        *maximum = static_cast<int>(limit.rlim_cur);
    return GX_S_OK;
}

int SetThreadPriority(pthread_t thread, int priority) {
    int minimum = 0;
    int maximum = 0;
    GetRealtimePriorityRange(&minimum, &maximum);
    if (priority < minimum || priority > maximum)
        return EINVAL;
    sched_param parameter{};
    parameter.sched_priority = priority;
    // Priority 0 selects SCHED_OTHER, which takes only sched_priority 0.
    return pthread_setschedparam(thread, priority == kNormalScheduling ? SCHED_OTHER : SCHED_RR, &parameter);
}

int GetThreadPriority(pthread_t thread, int* priority) {
    if (!priority)
        return EINVAL;
    int policy = 0;
    sched_param parameter{};
    const int result = pthread_getschedparam(thread, &policy, &parameter);
    if (result == 0)
        *priority = parameter.sched_priority;
    return result;
}

pthread_t CurrentThreadHandle() {
    return pthread_self();
}

pid_t CurrentKernelThreadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

}  // namespace Posix
}  // namespace GxImp
