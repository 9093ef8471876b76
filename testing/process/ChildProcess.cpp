/*
 * Starts a program with posix_spawn, passing its arguments and a merged copy of this process's
 * environment. Its standard output and error go to two pipes, which Collect drains until both
 * reach end of file; the program then waits for the child and reads its exit status. SplitLines
 * cuts captured text into lines.
 */
#include "process/ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {
namespace {

// Each end closes once, at its Close call or at destruction, whichever comes first, because
// CloseFd marks it -1.
class Pipe {
public:
    Pipe() {
        if (::pipe(fds_) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int ReadEnd() const { return fds_[0]; }
    int WriteEnd() const { return fds_[1]; }
    void CloseRead() { CloseFd(fds_[0]); }
    void CloseWrite() { CloseFd(fds_[1]); }

private:
    static void CloseFd(int& fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
};

// The part before the first '='; an entry without one is its own name.
std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// Keeps each inherited entry whose name is neither in unset nor set by an override, then appends
// the overrides. For example, with PATH=/bin and HOME=/h inherited, overrides {HOME=/t} and unset
// {PATH}, the result is {HOME=/t}.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides,
                                           const std::vector<std::string>& unset) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string current(*entry);
        const std::string name = NameOf(current);
        bool dropped = false;
        for (const auto& u : unset)
            dropped = dropped || u == name;
        for (const auto& o : overrides)
            dropped = dropped || NameOf(o) == name;
        if (!dropped)
            merged.push_back(current);
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

// The pointers point into texts, so texts must outlive them and stay unchanged; the trailing null
// ends the list as posix_spawn's argv and envp need.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Drains both pipes together so that neither can fill up and stall the child.
void Collect(Pipe& out, Pipe& err, ProcessResult& result) {
    pollfd fds[2] = {{out.ReadEnd(), POLLIN, 0}, {err.ReadEnd(), POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char chunk[4096];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            // A negative fd is skipped here and ignored by poll, which is how a finished pipe
            // drops out of the loop.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, const std::vector<std::string>& unset) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = MergedEnvironment(environment, unset);
    auto argvPointers = PointersTo(argv);
    auto envPointers = PointersTo(envp);

    Pipe out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.WriteEnd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.WriteEnd(), STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out.ReadEnd());
    posix_spawn_file_actions_addclose(&actions, err.ReadEnd());

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argvPointers.data(),
                                      envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
    // The parent's copies of the write ends must close, or the pipes never reach end of file and
    // Collect waits forever.
    out.CloseWrite();
    err.CloseWrite();

    ProcessResult result;
    Collect(out, err, result);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // "a\n\nb\n" gives "a", "" and "b": an empty line inside is kept, a final newline adds no
    // line, and empty text gives no lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace testing_support
