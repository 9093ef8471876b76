// A file that lives in memory only, for a library that writes files by name but does not
// check its writes (the point cloud library's stream writers report a file cut short by a
// full disk as written). The library writes to path(); copyTo then writes the whole file
// to its destination with every write checked. A file that reached the process's limit
// on file sizes counts as cut short.
#pragma once

#include <QString>

#include <string>

class MemoryFile {
public:
    // Check isOpen: creating it can fail (no memory, too many open files).
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // A name under which the file can be opened again, also truncating, by this process.
    std::string path() const;

    // Creates or truncates `destination` and writes the whole file to it. On failure
    // `error` says why (the system's text) and false is returned; what was written of the
    // destination stays.
    bool copyTo(const std::string& destination, QString& error) const;

private:
    int fd_ = -1;
};
