#include "gx/ConnectionGuard.h"

#include "gx/GuardProgramTrust.h"
#include "gx/GxTrace.h"
#include "gx/MonotonicClock.h"
#include "gx/SystemErrorText.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace GxImp {
namespace {

std::mutex& RelativePathLock() {
    static std::mutex lock;
    return lock;
}

std::string& RelativePath() {
    static std::string path = kConnectionGuardDefaultRelativePath;
    return path;
}

// A guard that was stopped or detached and still has to be reaped. The process descriptor,
// when the system gives one, names exactly this process even after its id is reused, so
// the library never reaps a child of the host application by mistake.
struct EndingGuard {
    pid_t processId = 0;
    UniqueFd process;

    explicit EndingGuard(pid_t id) : processId(id), process(static_cast<int>(::syscall(SYS_pidfd_open, id, 0))) {}

    // True when the guard is gone: reaped now, or no child of ours any more (the host may
    // reap children itself, for example by ignoring SIGCHLD).
    bool ReapIfEnded() const {
        for (;;) {
            siginfo_t info{};
            const int result = process.IsValid() ? ::waitid(P_PIDFD, static_cast<id_t>(process.Get()), &info,
                                                             WEXITED | WNOHANG)
                                                 : ::waitid(P_PID, static_cast<id_t>(processId), &info,
                                                            WEXITED | WNOHANG);
            if (result == 0)
                return info.si_pid != 0;
            if (errno != EINTR)
                return true;
        }
    }

    // Waits until the guard has ended or `timeoutMs` have passed.
    void WaitForEnd(int timeoutMs) const {
        if (!process.IsValid())
            return;
        const int64_t deadline = MonotonicMilliseconds() + timeoutMs;
        for (int64_t remaining = timeoutMs; remaining > 0; remaining = deadline - MonotonicMilliseconds()) {
            pollfd entry{process.Get(), POLLIN, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(remaining));
            if (ready > 0 || (ready < 0 && errno != EINTR))
                return;
        }
    }
};

// Guards whose stop or detach did not see them end; reaped by later calls.
struct UnreapedGuards {
    std::mutex lock;
    std::vector<EndingGuard> guards;
};

UnreapedGuards& Unreaped() {
    static UnreapedGuards unreaped;
    return unreaped;
}

void LeaveUnreaped(EndingGuard guard) {
    UnreapedGuards& unreaped = Unreaped();
    const std::lock_guard<std::mutex> hold(unreaped.lock);
    unreaped.guards.push_back(std::move(guard));
}

// Waits a bounded time for the guard to end and reaps it; one that is slower is reaped by
// a later call, so closing a channel never hangs on a stuck guard.
void Reap(pid_t processId) {
    EndingGuard guard(processId);
    if (guard.ReapIfEnded())
        return;
    guard.WaitForEnd(kConnectionGuardExitWaitMs);
    if (!guard.ReapIfEnded())
        LeaveUnreaped(std::move(guard));
}

// Writes to a pipe whose reader may be gone without a SIGPIPE reaching the process and
// without touching the process's signal disposition, which belongs to the host
// application: the signal is blocked on this thread for the write, and one that the write
// raised is taken off the thread before the mask is restored.
ssize_t WriteWithoutBrokenPipeSignal(int descriptor, const void* data, size_t size) {
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    sigset_t pendingBefore;
    sigemptyset(&pendingBefore);
    sigpending(&pendingBefore);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &previousMask);
    ssize_t written;
    do {
        written = ::write(descriptor, data, size);
    } while (written < 0 && errno == EINTR);
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
        const timespec noWait{0, 0};
        while (sigtimedwait(&brokenPipe, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    errno = writeError;
    return written;
}

// Writes the stop word and closes the pipe; the status StopConnectionGuard reports.
GxStatus SendStopWord(ConnectionGuardState& state) {
    const long processId = state.processId;
    const ssize_t written =
        WriteWithoutBrokenPipeSignal(state.stopPipe.Get(), kConnectionGuardStopWord, kConnectionGuardStopWordLength);
    const int writeError = errno;
    state.stopPipe.Reset();
    if (written == static_cast<ssize_t>(kConnectionGuardStopWordLength)) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "Stopping guard with pid %ld", processId);
        return GX_S_OK;
    }
    GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_WARNING, "Cound not stop guard with pid %ld. %d: %s.", processId,
             static_cast<int>(written), written < 0 ? SystemErrorText(writeError).c_str() : "short write");
    return written < 0 ? GX_S_FALSE : GX_S_OK;
}

std::string FormatAddress(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text))
        return "0.0.0.0";
    return text;
}

// Makes the child's standard input the pipe's read end and runs the guard. Only
// async-signal-safe calls: the parent may have other threads.
[[noreturn]] void RunGuardInChild(int readEnd, int writeEnd, const char* program, char* const* arguments) {
    ::close(writeEnd);
    if (readEnd == STDIN_FILENO) {
        // The pipe already is standard input; it only has to survive the exec.
        if (::fcntl(readEnd, F_SETFD, 0) != 0)
            ::_exit(errno);
    } else {
        if (::dup2(readEnd, STDIN_FILENO) < 0)
            ::_exit(errno);
        ::close(readEnd);
    }
    ::execv(program, arguments);
    ::_exit(127);
}

}  // namespace

void SetConnectionGuardRelativePath(const std::string& relativePath) {
    const std::lock_guard<std::mutex> hold(RelativePathLock());
    RelativePath() = relativePath;
}

std::string GetConnectionGuardRelativePath() {
    const std::lock_guard<std::mutex> hold(RelativePathLock());
    return RelativePath();
}

std::string ResolveConnectionGuardProgramPath(const std::string& relativePath) {
    Dl_info library{};
    if (::dladdr(reinterpret_cast<const void*>(&ResolveConnectionGuardProgramPath), &library) == 0 ||
        !library.dli_fname) {
        const char* reason = ::dlerror();
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "dladdr failed. %s", reason ? reason : "unknown reason");
        return kConnectionGuardInvalidPath;
    }
    const std::string libraryFile = library.dli_fname;
    const size_t slash = libraryFile.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : libraryFile.substr(0, slash);
    const std::string joined = directory + "/" + relativePath;
    const std::unique_ptr<char, decltype(&std::free)> canonical(::canonicalize_file_name(joined.c_str()), &std::free);
    if (!canonical) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "canonicalize_file_name failed. %s",
                 SystemErrorText(errno).c_str());
        return kConnectionGuardInvalidPath;
    }
    return canonical.get();
}

const std::string& ConnectionGuardProgramPath() {
    static const std::string path = ResolveConnectionGuardProgramPath(GetConnectionGuardRelativePath());
    return path;
}

void ReapEndedConnectionGuards() {
    UnreapedGuards& unreaped = Unreaped();
    const std::lock_guard<std::mutex> hold(unreaped.lock);
    auto& guards = unreaped.guards;
    guards.erase(std::remove_if(guards.begin(), guards.end(),
                                [](const EndingGuard& guard) { return guard.ReapIfEnded(); }),
                 guards.end());
}

GxStatus StartConnectionGuard(ConnectionGuardState& state, const sockaddr_in* device, const sockaddr_in* local) {
    if (!device || !local)
        return GX_E_INVALID_PARAMETER;
    if (state.processId != 0)
        StopConnectionGuard(state);
    ReapEndedConnectionGuards();

    // Close-on-exec on both ends: no other program the process starts, a later guard
    // included, may hold this pipe open and keep the guard from seeing its end.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_WARNING, "Failed to allocate pipe for ConnectionGuard (1). %s.",
                 SystemErrorText(errno).c_str());
        return GX_E_GUARD_START;
    }
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);

    std::string cameraAddress = FormatAddress(*device);
    std::string cameraPort = std::to_string(ntohs(device->sin_port));
    std::string adapterAddress = FormatAddress(*local);
    std::string adapterPort = std::to_string(ntohs(local->sin_port));

    const std::string& program = ConnectionGuardProgramPath();
    if (program == kConnectionGuardInvalidPath) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "Failed to start ConnectionGuard. %s.", program.c_str());
        return GX_S_OK;
    }
    std::string distrust;
    if (!IsTrustedGuardProgram(program, distrust)) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_WARNING, "ConnectionGuard %s is not started: %s.", program.c_str(),
                 distrust.c_str());
        return GX_S_OK;
    }
    std::string stopWord = kConnectionGuardStopWord;
    std::string programArgument = program;
    char* const arguments[] = {programArgument.data(), stopWord.data(), cameraAddress.data(), cameraPort.data(),
                               adapterAddress.data(),  adapterPort.data(), nullptr};

    const pid_t child = ::fork();
    if (child == 0)
        RunGuardInChild(readEnd.Get(), writeEnd.Get(), program.c_str(), arguments);
    if (child < 0) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "Failed to start ConnectionGuard. %s.",
                 SystemErrorText(errno).c_str());
        return GX_E_GUARD_START;
    }
    state.processId = child;
    state.stopPipe = std::move(writeEnd);
    readEnd.Reset();
    GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "Started ConnectionGuard with pid. %d.", static_cast<int>(child));
    return GX_S_OK;
}

GxStatus StopConnectionGuard(ConnectionGuardState& state) {
    ReapEndedConnectionGuards();
    if (state.processId == 0)
        return GX_S_OK;
    const pid_t processId = state.processId;
    state.processId = 0;
    if (!state.stopPipe.IsValid()) {
        LeaveUnreaped(EndingGuard(processId));
        return GX_S_OK;
    }
    const GxStatus status = SendStopWord(state);
    Reap(processId);
    return status;
}

void DetachConnectionGuard(ConnectionGuardState& state) {
    ReapEndedConnectionGuards();
    state.stopPipe.Reset();
    if (state.processId != 0)
        LeaveUnreaped(EndingGuard(state.processId));
    state.processId = 0;
}

void EndConnectionGuardWithChannel(ConnectionGuardState& state) {
    StopConnectionGuard(state);
}

}  // namespace GxImp
