#include "ProgramStart.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the process between the viewer and the program reports through the pipe when the
// program did not start; an empty pipe means it runs.
struct StartFailure {
    int stage;  // one of the two below
    int error;  // errno
};
constexpr int stageCreateProcess = 1;
constexpr int stageRunProgram = 2;
constexpr int programNotRun = 127;  // the shell's status for a command that could not run

class Pipe {
public:
    Pipe()
    {
        if (::pipe2(fds_, O_CLOEXEC) != 0) {
            fds_[0] = fds_[1] = -1;
        }
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool isOpen() const { return fds_[0] >= 0; }
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }
    void closeRead() { closeFd(fds_[0]); }
    void closeWrite() { closeFd(fds_[1]); }

private:
    static void closeFd(int& fd)
    {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    int fds_[2];
};

// Only async-signal-safe calls from here on: the viewer has other threads.
[[noreturn]] void reportAndExit(int writeEnd, int stage, int error)
{
    const StartFailure failure{stage, error};
    ssize_t ignored = ::write(writeEnd, &failure, sizeof failure);
    (void)ignored;
    ::_exit(programNotRun);
}

// The middle process creates the program's process and ends at once, so that the
// program's parent becomes the system's reaper instead of the viewer. It forks without the
// fork handlers of the viewer's libraries, which need not be safe in a forked copy of a
// process with threads.
[[noreturn]] void runMiddleProcess(const char* file, char* const argv[], int writeEnd)
{
    const pid_t program = ::_Fork();
    if (program < 0) {
        reportAndExit(writeEnd, stageCreateProcess, errno);
    }
    if (program == 0) {
        ::execv(file, argv);
        reportAndExit(writeEnd, stageRunProgram, errno);
    }
    ::_exit(0);
}

void waitFor(pid_t pid)
{
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The failure the program's side reported, stage 0 when the program runs.
StartFailure readFailure(int readEnd)
{
    StartFailure failure{0, 0};
    char* into = reinterpret_cast<char*>(&failure);
    size_t got = 0;
    while (got < sizeof failure) {
        const ssize_t n = ::read(readEnd, into + got, sizeof failure - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    return got == sizeof failure ? failure : StartFailure{0, 0};
}

}  // namespace

bool startProgram(const QString& path)
{
    if (path.isEmpty() || !QFile::exists(path)) {
        return false;
    }
    // Prepared before the fork: the child may not allocate.
    QByteArray file = QDir::toNativeSeparators(path).toUtf8();
    char* argv[] = {file.data(), nullptr};

    Pipe pipe;
    if (!pipe.isOpen()) {
        qWarning("Cannot start %s: %s", file.constData(), std::strerror(errno));
        return false;
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        qWarning("Cannot start %s: %s", file.constData(), std::strerror(errno));
        return false;
    }
    if (middle == 0) {
        runMiddleProcess(file.constData(), argv, pipe.writeEnd());
    }
    pipe.closeWrite();
    waitFor(middle);
    // Ends when the program runs (its copy of the pipe closes on exec) or reported why not.
    const StartFailure failure = readFailure(pipe.readEnd());
    if (failure.stage != 0) {
        qWarning("Cannot start %s: %s", file.constData(), std::strerror(failure.error));
    }
    return failure.stage != stageCreateProcess;
}
