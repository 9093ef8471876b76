#include "compression/Decompressor.h"

#include "compression/CompressionExceptions.h"

#include <cerrno>
#include <system_error>

namespace {

class ReadLock {
public:
    explicit ReadLock(pthread_rwlock_t& lock) : lock_(lock) {
        int status;
        // EAGAIN only means too many readers right now; it clears as they leave.
        while ((status = pthread_rwlock_rdlock(&lock_)) == EAGAIN) {
        }
        if (status != 0)
            throw std::system_error(status, std::generic_category(), "Decompressor read lock");
    }
    ~ReadLock() { pthread_rwlock_unlock(&lock_); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    pthread_rwlock_t& lock_;
};

}  // namespace

CDecompressor::CDecompressor() {
    const int status = pthread_rwlock_init(&descriptorLock, nullptr);
    if (status != 0)
        throw std::system_error(status, std::generic_category(), "Decompressor lock");
}

CDecompressor::~CDecompressor() { pthread_rwlock_destroy(&descriptorLock); }

DecompressionResult CDecompressor::Decompress(void* destination, size_t* inOutSize, const void* source,
                                              size_t sourceSize) {
    if (!destination)
        throw Compression::InvalidArgumentException("No output buffer passed.");
    if (!inOutSize)
        throw Compression::InvalidArgumentException("No output buffer size passed.");
    if (!source)
        throw Compression::InvalidArgumentException("No grab buffer passed.");
    if (sourceSize == 0)
        throw Compression::InvalidArgumentException("Invalid payload size passed.");
    ReadLock guard(descriptorLock);
    // No compression descriptor can be loaded into this decompressor, so no payload can
    // be decoded by it.
    throw Compression::RuntimeException("Decompressor does not have a compression descriptor.");
}
