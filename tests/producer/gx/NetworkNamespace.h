// A network namespace of the test's own, held by a worker thread that runs the test's
// steps inside it. Namespaces belong to threads, so the rest of the test process stays in
// its own network; the worker also gets a private mount of /sys so that /sys/class/net
// shows this namespace's interfaces. Everything vanishes when the object is destroyed.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace gx_test {

class NetworkNamespace {
public:
    NetworkNamespace();
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    // Empty when the namespace is ready, else why it could not be made.
    const std::string& Unavailable() const { return unavailable_; }

    // Runs `step` on the worker, inside the namespace, and waits for it.
    void Run(const std::function<void()>& step);

    // Runs a shell command inside the namespace; its exit status (0 on success).
    int Shell(const std::string& command);

    // The worker's kernel thread id, which `ip link set ... netns` accepts.
    pid_t ThreadId() const { return threadId_; }

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> step_;
    bool ready_ = false;
    bool stop_ = false;
    std::string unavailable_;
    pid_t threadId_ = 0;
    std::thread worker_;
};

}  // namespace gx_test
