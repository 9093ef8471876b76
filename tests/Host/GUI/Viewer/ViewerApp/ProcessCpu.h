// CPU time of this process and of its threads as Linux accounts it, in nanoseconds: a
// thread found by its id or by its name (Qt names a thread after its object name, else its
// class; Linux keeps the first 15 bytes).
#pragma once

#include <sys/types.h>

#include <string>

namespace viewer_test {

struct CpuSample {
    bool valid = false;
    long long nanoseconds = 0;
};

// The camera's grab thread, as /proc shows its name.
inline constexpr char kGrabThreadName[] = "Camera::GrabThr";

pid_t MainThreadId();
CpuSample ProcessCpu();
CpuSample ThreadCpu(pid_t thread);
// The first thread of the process with that name; not valid when there is none.
CpuSample NamedThreadCpu(const std::string& name);

}  // namespace viewer_test
