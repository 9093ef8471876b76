/*
 * Reads CPU time through getrusage for the whole process and through /proc/self/task files for
 * single threads. Each function returns a default, invalid CpuSample when a reading fails.
 * NamedThreadCpu walks the task folder, compares each thread's comm name and passes the first
 * match to ThreadCpu.
 */
#include "ProcessCpu.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace viewer_test {
namespace {

std::string taskFolder(pid_t thread) { return "/proc/self/task/" + std::to_string(thread); }

}  // namespace

// On Linux the main thread's id equals the process id.
pid_t MainThreadId() { return ::getpid(); }

CpuSample ProcessCpu()
{
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) {
        return {};
    }
    // For example, 2 s and 500 µs become 2000500000 ns; user and system times are added together.
    const auto nanoseconds = [](const timeval& time) { return time.tv_sec * 1000000000LL + time.tv_usec * 1000LL; };
    return {true, nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime)};
}

CpuSample ThreadCpu(pid_t thread)
{
    // The first field of schedstat is the time on a CPU in nanoseconds, where stat has only
    // clock ticks of 10 ms.
    std::ifstream file(taskFolder(thread) + "/schedstat");
    long long nanoseconds = 0;
    if (!(file >> nanoseconds)) {
        return {};
    }
    return {true, nanoseconds};
}

CpuSample NamedThreadCpu(const std::string& name)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> tasks(::opendir("/proc/self/task"), ::closedir);
    if (!tasks) {
        return {};
    }
    while (const dirent* entry = ::readdir(tasks.get())) {
        const pid_t thread = static_cast<pid_t>(std::atoi(entry->d_name));
        // atoi turns "." and ".." into 0, so they are skipped here.
        if (thread <= 0) {
            continue;
        }
        std::ifstream file(taskFolder(thread) + "/comm");
        std::string threadName;
        if (std::getline(file, threadName) && threadName == name) {
            return ThreadCpu(thread);
        }
    }
    return {};
}

}  // namespace viewer_test
