#include "MemoryFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Closes a descriptor on every path; close() reports errors of delayed writes on some file
// systems, so the last close is checked by its caller.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace

MemoryFile::MemoryFile() : fd_(memfd_create("nivra-file", MFD_CLOEXEC)) {}

MemoryFile::~MemoryFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string MemoryFile::path() const
{
    return "/proc/self/fd/" + std::to_string(fd_);
}

bool MemoryFile::copyTo(const std::string& destination, QString& error) const
{
    struct stat status {};
    if (fstat(fd_, &status) != 0) {
        error = systemError();
        return false;
    }
    // The limit on the size of files a process writes holds for this file too: one that
    // reached it was cut there, unseen by the library that wrote it.
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(status.st_size) >= limit.rlim_cur) {
        error = QString::fromLocal8Bit(std::strerror(EFBIG));
        return false;
    }
    Descriptor target(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (target.get() < 0) {
        error = systemError();
        return false;
    }
    off_t offset = 0;
    while (offset < status.st_size) {
        const ssize_t sent = sendfile(target.get(), fd_, &offset, static_cast<size_t>(status.st_size - offset));
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            // A write that makes no progress is a full disk without the errno to say so.
            error = sent < 0 ? systemError() : QString::fromLocal8Bit(std::strerror(ENOSPC));
            return false;
        }
    }
    if (!target.close()) {
        error = systemError();
        return false;
    }
    return true;
}
