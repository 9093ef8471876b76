// The dump file, written whole or not at all: the text goes to a temporary file in the
// target's folder, which takes the target's place only when Commit is called, so a dump
// that fails or is abandoned leaves an earlier file as it was and no partial one behind.
//
// The new file keeps the permissions (and, where allowed, the owner) of the file it
// replaces; a symbolic link stays and the file it points to is replaced. A target that
// exists and is no regular file (a device such as /dev/null, a pipe) cannot be replaced
// and is written in place.
#pragma once

#include "FdStreamBuffer.h"

#include <memory>
#include <ostream>
#include <string>

namespace FileOutput {

class DumpFile {
public:
    // Throws std::system_error "Cannot create the file '<path>': <reason>", the reason's
    // errno as its code.
    explicit DumpFile(std::string path);
    // Without Commit, removes the temporary file.
    ~DumpFile();
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;

    std::ostream& Stream() { return stream_; }

    // Writes out the rest and puts the file in place. Throws std::runtime_error
    // "Cannot write the file '<path>'" when any write failed, a std::system_error with
    // ": <reason>" and the errno as its code when the system gave one; the target is then
    // untouched (unless it is written in place).
    void Commit();

private:
    [[noreturn]] void Fail(const char* what, int error) const;
    void CloseDescriptor();

    std::string path_;       // as the user gave it
    std::string target_;     // the file that is replaced: the path, or where its link points
    std::string temporary_;  // empty when the target is written in place
    int descriptor_ = -1;
    std::unique_ptr<FdStreamBuffer> buffer_;
    std::ostream stream_{nullptr};
    bool committed_ = false;
};

}  // namespace FileOutput
