/*
 * Collects output in a 64 KiB put area, which overflow and sync both empty through Drain. Drain
 * writes until all is taken, retries on EINTR and records the first errno. Once error_ is set,
 * Drain drops what is buffered and fails, so the stream sees every later flush fail.
 */
#include "FdStreamBuffer.h"

#include <unistd.h>

#include <cerrno>

namespace FileOutput {

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

FdStreamBuffer::FdStreamBuffer(int descriptor) : descriptor_(descriptor), buffer_(kBufferSize) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FdStreamBuffer::int_type FdStreamBuffer::overflow(int_type character) {
    if (!Drain())
        return traits_type::eof();
    // An end-of-file argument is only a flush request: after draining, success is reported without
    // storing a character.
    if (traits_type::eq_int_type(character, traits_type::eof()))
        return traits_type::not_eof(character);
    *pptr() = traits_type::to_char_type(character);
    pbump(1);
    return character;
}

int FdStreamBuffer::sync() {
    return Drain() ? 0 : -1;
}

bool FdStreamBuffer::Drain() {
    if (error_) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return false;
    }
    const char* next = pbase();
    while (next < pptr()) {
        const ssize_t written = ::write(descriptor_, next, static_cast<size_t>(pptr() - next));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that takes nothing and reports no error would repeat forever.
            error_ = written < 0 ? errno : EIO;
            break;
        }
        next += written;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
}

}  // namespace FileOutput
