// An output stream buffer over a file descriptor that it does not own. Unlike std::ofstream
// and std::cout it keeps the reason of the first failed write, so a full disk or a closed
// standard output can be reported as such. After a failure every later write fails too.
#pragma once

#include <streambuf>
#include <vector>

namespace FileOutput {

class FdStreamBuffer : public std::streambuf {
public:
    explicit FdStreamBuffer(int descriptor);
    FdStreamBuffer(const FdStreamBuffer&) = delete;
    FdStreamBuffer& operator=(const FdStreamBuffer&) = delete;

    // The errno of the first failed write; 0 while every write succeeded.
    int Error() const { return error_; }

protected:
    int_type overflow(int_type character) override;
    int sync() override;

private:
    // Writes out what is buffered; false (and Error() set) when the descriptor refused it.
    bool Drain();

    int descriptor_;
    std::vector<char> buffer_;
    int error_ = 0;
};

}  // namespace FileOutput
