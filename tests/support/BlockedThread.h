// Lets a test act once another thread really sleeps in a wait, instead of after a pause
// that a loaded machine can make too short: the waiting thread publishes its kernel
// thread id, and the test reads the kernel's record of the system call that thread is in.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace test_support {

class BlockedThread {
public:
    // Called on the thread that is about to wait.
    void Publish() { id_ = static_cast<pid_t>(::syscall(SYS_gettid)); }

    // True once the published thread sleeps in poll or ppoll; false when that has not
    // happened within `patience` (only when something is broken).
    bool WaitUntilInPoll(std::chrono::milliseconds patience = std::chrono::seconds(10)) const {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            const pid_t id = id_.load();
            if (id != 0 && InPoll(id))
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    // /proc/<tid>/syscall starts with the number of the call a sleeping thread is in, or
    // "running" (or "-1" outside any call).
    static bool InPoll(pid_t id) {
        std::ifstream file("/proc/self/task/" + std::to_string(id) + "/syscall");
        std::string call;
        if (!(file >> call))
            return false;
        return call == std::to_string(SYS_poll) || call == std::to_string(SYS_ppoll);
    }

    std::atomic<pid_t> id_{0};
};

}  // namespace test_support
