/*
 * Gives a test a network namespace of its own. When running as root, the constructor starts a
 * worker thread and blocks until the worker has unshared into new network and mount namespaces and
 * recorded any failure in unavailable_. After that the worker runs one step at a time: Run puts a
 * step in step_ under mutex_ and waits until the worker clears it. The destructor sets stop_ and
 * joins. Without root no worker exists to run steps, so callers check Unavailable before any Run.
 */
#include "NetworkNamespace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gx_test {

NetworkNamespace::NetworkNamespace() {
    if (::geteuid() != 0) {
        unavailable_ = "network namespace tests need root";
        return;
    }
    worker_ = std::thread(&NetworkNamespace::Work, this);
    std::unique_lock<std::mutex> lock(mutex_);
    // ready_ is set by the worker only after its setup, whether that setup worked or failed, so
    // the constructor returns with unavailable_ final.
    changed_.wait(lock, [&] { return ready_; });
}

NetworkNamespace::~NetworkNamespace() {
    if (!worker_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void NetworkNamespace::Work() {
    std::string failure;
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        failure = std::string("network namespaces are not permitted here: ") + std::strerror(errno);
    else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0)
        failure = std::string("cannot mount sysfs for the namespace: ") + std::strerror(errno);
    else if (std::system("ip link set lo up") != 0)
        failure = "the ip tool (iproute2) is missing or cannot configure the namespace";
    std::unique_lock<std::mutex> lock(mutex_);
    unavailable_ = failure;
    threadId_ = static_cast<pid_t>(::syscall(SYS_gettid));
    ready_ = true;
    changed_.notify_all();
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || step_; });
        if (step_) {
            // The step runs with mutex_ held, so a step must not call Run or Shell on the same
            // object; clearing step_ afterwards is what wakes the waiting Run.
            step_();
            step_ = nullptr;
            changed_.notify_all();
            continue;
        }
        return;
    }
}

void NetworkNamespace::Run(const std::function<void()>& step) {
    std::unique_lock<std::mutex> lock(mutex_);
    step_ = step;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !step_; });
}

int NetworkNamespace::Shell(const std::string& command) {
    int status = -1;
    Run([&] { status = std::system((command + " >/dev/null 2>&1").c_str()); });
    // A command ended by a signal gives -1, and so does one that never reached an exit, since
    // WIFEXITED is then false.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace gx_test
