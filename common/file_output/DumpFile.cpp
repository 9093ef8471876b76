#include "DumpFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace FileOutput {
namespace {

// The permissions a newly created file gets: 0666 less the process's umask, read without
// changing it (umask() would, for a moment, for every thread of the process).
mode_t NewFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 0644;
}

// Where a symbolic link points, so that the link stays and its file is replaced; the path
// itself otherwise (also for a link to nowhere, which the new file then replaces).
std::string ReplacedFile(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string target = resolved;
    std::free(resolved);
    return target;
}

// A hidden name beside `target`, for mkostemp.
std::vector<char> TemporaryPattern(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string pattern = (slash == std::string::npos ? folder + "/" : folder) + "." + name + ".XXXXXX";
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    return text;
}

// Makes the rename itself last; a folder that cannot be synced still holds the file.
void SyncFolderOf(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

}  // namespace

DumpFile::DumpFile(std::string path) : path_(std::move(path)), target_(path_) {
    struct stat existing {};
    const bool exists = ::stat(path_.c_str(), &existing) == 0;
    // Replacing a file must not get round its write protection.
    if (exists && ::access(path_.c_str(), W_OK) != 0)
        Fail("Cannot create the file", errno);
    if (exists && !S_ISREG(existing.st_mode)) {
        descriptor_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (descriptor_ < 0)
            Fail("Cannot create the file", errno);
    } else {
        target_ = ReplacedFile(path_);
        std::vector<char> pattern = TemporaryPattern(target_);
        descriptor_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor_ < 0)
            Fail("Cannot create the file", errno);
        temporary_ = pattern.data();
        // mkostemp creates the file for its owner only; the dump gets what a file created
        // or truncated by the program would have.
        if (exists && ::geteuid() == 0 && ::fchown(descriptor_, existing.st_uid, existing.st_gid) != 0) {
            // Owned by root instead: the dump is still there.
        }
        ::fchmod(descriptor_, exists ? existing.st_mode & 0777 : NewFileMode());
    }
    buffer_ = std::make_unique<FdStreamBuffer>(descriptor_);
    stream_.rdbuf(buffer_.get());
}

DumpFile::~DumpFile() {
    CloseDescriptor();
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

void DumpFile::Commit() {
    stream_.flush();
    if (buffer_->Error() || !stream_)
        Fail("Cannot write the file", buffer_->Error());
    // Data first, then the name: after a crash the target is the old file or the whole dump.
    if (!temporary_.empty() && ::fsync(descriptor_) != 0)
        Fail("Cannot write the file", errno);
    const int closed = ::close(descriptor_);
    const int closeError = errno;
    descriptor_ = -1;
    if (closed != 0 && closeError != EINTR)
        Fail("Cannot write the file", closeError);
    if (!temporary_.empty()) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0)
            Fail("Cannot write the file", errno);
        SyncFolderOf(target_);
    }
    committed_ = true;
}

void DumpFile::Fail(const char* what, int error) const {
    const std::string text = std::string(what) + " '" + path_ + "'";
    // The reason travels as a code too, for callers that word the failure their own way.
    if (error)
        throw std::system_error(error, std::generic_category(), text);
    throw std::runtime_error(text);
}

void DumpFile::CloseDescriptor() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

}  // namespace FileOutput
