// Real-time priorities for the threads that must keep up with the network.
//
// Priority 0 stands for normal scheduling; 1 and above are SCHED_RR priorities. A process
// may use them when it holds CAP_SYS_NICE, or up to its RLIMIT_RTPRIO soft limit.
#pragma once

#include "gx/GxStatus.h"

#include <pthread.h>
#include <sys/types.h>

namespace GxImp {
namespace Posix {

// The range this process may ask for; maximum 0 means only normal scheduling is allowed.
GxStatus GetRealtimePriorityRange(int* minimum, int* maximum);

// 0, EINVAL (22) for a priority outside the range above, or the system's error number
// (EPERM when the system refuses real-time scheduling even inside the range).
int SetThreadPriority(pthread_t thread, int priority);
int GetThreadPriority(pthread_t thread, int* priority);

pthread_t CurrentThreadHandle();
pid_t CurrentKernelThreadId();

// True when the effective capability set holds CAP_SYS_NICE.
bool HoldsSysNice();

}  // namespace Posix
}  // namespace GxImp
