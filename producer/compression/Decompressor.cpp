/*
 * A thread-safe decompressor holding one descriptor state behind a POSIX read-write lock.
 * SetCompressionDescriptor parses the descriptor, builds the decoder, hashes it and derives buffer
 * sizes without holding the lock, then installs the whole state under the exclusive lock. The
 * getters and Run take the shared lock, and Run hands DecompressPayload a DecompressionSetup of
 * raw pointers into the current state while still holding it. A descriptor change therefore waits
 * for running decompressions. The static helpers need neither a descriptor nor the lock.
 */
#include "compression/Decompressor.h"

#include "compression/DecompressedPayloadSize.h"

#include "compression/ANSDecoder.h"
#include "compression/CompressedPayload.h"
#include "compression/CompressionDescriptor.h"
#include "compression/CompressionExceptions.h"

#include <cryptopp/sha.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

namespace Compression {

namespace {

// SHA-1 digest folded to 32 bits.
constexpr size_t kHashSize = 4;

// Everything a descriptor determines; copied as a whole, installed as a whole.
struct DescriptorState {
    // The bytes exactly as passed; empty means no descriptor, which every reader checks.
    std::vector<uint8_t> descriptor;
    std::array<uint16_t, DescriptorWordCount> words{};
    std::vector<uint8_t> hash;
    // Shared so that copied decompressors use one decoder instead of rebuilding it.
    std::shared_ptr<const CANSDecoder> decoder;
    // Multipliers times 4 bytes for each of columns times rows regions.
    uint64_t codingStateBytes = 0;
    uint64_t mappingTableBytes = 0;
    // Bit 0 of the flags word, kept as 0 or 1.
    uint32_t chunkTagEndianness = 0;
};

class ReaderWriterLock {
public:
    ReaderWriterLock() {
        // A failed init throws, so no object exists with an unusable lock.
        const int status = pthread_rwlock_init(&lock, nullptr);
        if (status != 0)
            throw std::system_error(status, std::generic_category(), "Decompressor lock");
    }
    ~ReaderWriterLock() { pthread_rwlock_destroy(&lock); }
    ReaderWriterLock(const ReaderWriterLock&) = delete;
    ReaderWriterLock& operator=(const ReaderWriterLock&) = delete;

    void LockShared() {
        int status;
        // EAGAIN only means too many readers right now; it clears as they leave.
        while ((status = pthread_rwlock_rdlock(&lock)) == EAGAIN) {
        }
        // Any error other than EAGAIN throws, and then no lock is held.
        if (status != 0)
            throw std::system_error(status, std::generic_category(), "Decompressor shared lock");
    }
    void Lock() {
        const int status = pthread_rwlock_wrlock(&lock);
        if (status != 0)
            throw std::system_error(status, std::generic_category(), "Decompressor exclusive lock");
    }
    // A single unlock serves both modes; its result is not checked.
    void Unlock() { pthread_rwlock_unlock(&lock); }

private:
    pthread_rwlock_t lock;
};

class SharedSection {
public:
    // The lock is released in the destructor, so an exception thrown while decoding still frees
    // it.
    explicit SharedSection(ReaderWriterLock& lock) : lock(lock) { lock.LockShared(); }
    ~SharedSection() { lock.Unlock(); }
    SharedSection(const SharedSection&) = delete;
    SharedSection& operator=(const SharedSection&) = delete;

private:
    ReaderWriterLock& lock;
};

class ExclusiveSection {
public:
    explicit ExclusiveSection(ReaderWriterLock& lock) : lock(lock) { lock.Lock(); }
    ~ExclusiveSection() { lock.Unlock(); }
    ExclusiveSection(const ExclusiveSection&) = delete;
    ExclusiveSection& operator=(const ExclusiveSection&) = delete;

private:
    ReaderWriterLock& lock;
};

// The size-query pattern of the getters.
void CopyOut(const std::vector<uint8_t>& bytes, void* buffer, size_t* size, const char* insufficient) {
    if (buffer) {
        if (*size < bytes.size())
            throw InvalidArgumentException(insufficient);
        std::memcpy(buffer, bytes.data(), bytes.size());
    }
    *size = bytes.size();
}

}  // namespace

struct CDecompressor::State {
    mutable ReaderWriterLock lock;
    DescriptorState current;
};

CDecompressor::CDecompressor() : state(std::make_unique<State>()) {}

CDecompressor::CDecompressor(const void* descriptor, size_t size) : CDecompressor() {
    SetCompressionDescriptor(descriptor, size);
}

// The new object is not yet visible to other threads, so only the source is locked.
CDecompressor::CDecompressor(const CDecompressor& other) : CDecompressor() {
    SharedSection section(other.state->lock);
    state->current = other.state->current;
}

// The state is copied under the source's shared lock and installed under this object's exclusive
// lock, never holding both. So two objects assigned to each other concurrently cannot deadlock on
// lock order.
CDecompressor& CDecompressor::operator=(const CDecompressor& other) {
    if (this == &other)
        return *this;
    DescriptorState copy;
    {
        SharedSection section(other.state->lock);
        copy = other.state->current;
    }
    ExclusiveSection section(state->lock);
    state->current = std::move(copy);
    return *this;
}

CDecompressor::~CDecompressor() = default;

// Equality compares raw descriptor bytes only, so two decompressors without descriptors compare
// equal. Like assignment, it never holds both locks at once.
bool CDecompressor::operator==(const CDecompressor& other) const {
    if (this == &other)
        return true;
    std::vector<uint8_t> descriptor;
    {
        SharedSection section(other.state->lock);
        descriptor = other.state->current.descriptor;
    }
    ExclusiveSection section(state->lock);
    return descriptor == state->current.descriptor;
}

// All parsing and derivation happens before locking, so a throw anywhere leaves the installed
// state unchanged.
void CDecompressor::SetCompressionDescriptor(const void* descriptor, size_t size) {
    if (!descriptor)
        throw InvalidArgumentException("No compression descriptor passed.");
    if (size == 0)
        throw InvalidArgumentException("Invalid compression descriptor size passed.");
    DescriptorState next;
    const auto* bytes = static_cast<const uint8_t*>(descriptor);
    next.descriptor.assign(bytes, bytes + size);
    const DescriptorContents contents = ParseCompressionDescriptor(next.descriptor.data(), size);
    next.words = contents.words;
    std::vector<const uint16_t*> tablePointers;
    // Only allocation failure is translated; anything else the decoder's constructor throws passes
    // through.
    try {
        next.decoder = std::make_shared<const CANSDecoder>(MakeCodingParameters(contents, tablePointers));
    } catch (const std::bad_alloc&) {
        throw BadAllocException("Could not allocate decompressor core.");
    }
    uint32_t hash = 0;
    size_t hashSize = sizeof hash;
    // Hashes the copied bytes, the same bytes that GetCompressionDescriptor returns.
    ComputeDescriptorHash(&hash, &hashSize, next.descriptor.data(), size);
    next.hash.resize(kHashSize);
    std::memcpy(next.hash.data(), &hash, kHashSize);  // little-endian host
    // For example, 4 columns, 2 rows and 2 multipliers give 8 regions, 64 coding-state bytes and 4
    // mapping-table bytes at two 4-bit indexes per byte. An odd region count rounds up.
    const uint64_t regions = uint64_t{contents.words[WordColumns]} * contents.words[WordRows];
    next.codingStateBytes = uint64_t{contents.words[WordMultipliers]} * 4 * regions;
    next.mappingTableBytes = (regions + 1) / 2;
    next.chunkTagEndianness = contents.words[WordFlags] & DescriptorFlagBigEndianTags;

    // A single move under the exclusive lock, so readers see either the old or the new state
    // whole.
    ExclusiveSection section(state->lock);
    state->current = std::move(next);
}

void CDecompressor::Reset() {
    DescriptorState empty;
    ExclusiveSection section(state->lock);
    // The old state moves into `empty`, which is destroyed after the section releases the lock, so
    // the old decoder is freed outside the lock.
    std::swap(state->current, empty);
}

bool CDecompressor::HasCompressionDescriptor() const {
    SharedSection section(state->lock);
    return !state->current.descriptor.empty();
}

// A null buffer only reports the needed size; otherwise `*size` must be large enough and receives
// the copied length.
void CDecompressor::GetCompressionDescriptor(void* buffer, size_t* size) const {
    if (!size)
        throw InvalidArgumentException("No compression descriptor size passed.");
    SharedSection section(state->lock);
    if (state->current.descriptor.empty())
        throw RuntimeException("Decompressor does not have a compression descriptor.");
    CopyOut(state->current.descriptor, buffer, size, "Insufficient descriptor size passed.");
}

void CDecompressor::GetCompressionDescriptorHash(void* buffer, size_t* size) const {
    if (!size)
        throw InvalidArgumentException("No hash size passed.");
    SharedSection section(state->lock);
    if (state->current.descriptor.empty())
        throw RuntimeException("Decompressor does not have a compression descriptor.");
    CopyOut(state->current.hash, buffer, size, "Insufficient hash size passed.");
}

CompressedImageInfo CDecompressor::Decompress(void* output, size_t* outputSize, const void* payload,
                                              size_t payloadSize) const {
    return Run(output, outputSize, payload, payloadSize, false);
}

CompressedImageInfo CDecompressor::DecompressImage(void* output, size_t* outputSize, const void* payload,
                                                   size_t payloadSize) const {
    return Run(output, outputSize, payload, payloadSize, true);
}

// The arguments are checked before locking. The setup's pointers are valid only while the section
// is held, which covers the whole of DecompressPayload.
CompressedImageInfo CDecompressor::Run(void* output, size_t* outputSize, const void* payload, size_t payloadSize,
                                       bool imageOnly) const {
    if (!output)
        throw InvalidArgumentException("No output buffer passed.");
    if (!outputSize)
        throw InvalidArgumentException("No output buffer size passed.");
    if (!payload)
        throw InvalidArgumentException("No grab buffer passed.");
    if (payloadSize == 0)
        throw InvalidArgumentException("Invalid payload size passed.");
    SharedSection section(state->lock);
    const DescriptorState& current = state->current;
    if (current.descriptor.empty())
        throw RuntimeException("Decompressor does not have a compression descriptor.");
    const DecompressionSetup setup{current.decoder.get(),
                                   current.words[WordSymbolBits],
                                   current.words[WordColumns],
                                   current.words[WordRows],
                                   current.words[WordMultipliers],
                                   current.codingStateBytes,
                                   current.mappingTableBytes,
                                   current.hash.data(),
                                   current.hash.size(),
                                   current.chunkTagEndianness};
    return DecompressPayload(setup, output, outputSize, payload, payloadSize, imageOnly);
}

// Static and lock-free; a null `hash` is a size query that reports 4 bytes.
void CDecompressor::ComputeDescriptorHash(uint32_t* hash, size_t* hashSize, const void* descriptor, size_t size) {
    if (!hashSize)
        throw InvalidArgumentException("No hash size passed.");
    if (size == 0)
        throw InvalidArgumentException("Invalid compression descriptor size passed.");
    if (!descriptor)
        throw InvalidArgumentException("No compression descriptor passed.");
    if (!hash) {
        *hashSize = kHashSize;
        return;
    }
    if (*hashSize < kHashSize)
        throw InvalidArgumentException("Insufficient hash size passed.");
    uint8_t digest[CryptoPP::SHA1::DIGESTSIZE];
    CryptoPP::SHA1().CalculateDigest(digest, static_cast<const CryptoPP::byte*>(descriptor), size);
    uint32_t folded = 0;
    // The 20-byte digest is read as five little-endian 32-bit words, which are XORed together.
    for (size_t word = 0; word < sizeof digest / 4; ++word)
        folded ^= static_cast<uint32_t>(digest[4 * word]) | static_cast<uint32_t>(digest[4 * word + 1]) << 8 |
                  static_cast<uint32_t>(digest[4 * word + 2]) << 16 | static_cast<uint32_t>(digest[4 * word + 3]) << 24;
    *hash = folded;
    *hashSize = kHashSize;
}

// The control channel computes the same size from the camera's 32-bit register values
// without a decompressor at hand (DecompressedPayloadSize.h); both follow one layout.
static_assert(DecompressedTrailerSize == kDecompressedImageChunkBytes, "one payload layout");

// Image, padding from GetPaddingToFour, the 48-byte trailer and extra chunk data are summed. Each
// addition is overflow-checked, so an oversized total throws instead of wrapping.
size_t CDecompressor::ComputeDecompressedPayloadSize(size_t imageSize, size_t extraChunkDataSize) {
    size_t size = 0;
    if (__builtin_add_overflow(imageSize, GetPaddingToFour(imageSize), &size) ||
        __builtin_add_overflow(size, DecompressedTrailerSize, &size) ||
        __builtin_add_overflow(size, extraChunkDataSize, &size))
        throw InvalidArgumentException("Invalid payload size passed.");
    return size;
}

// Reads only the payload, so no descriptor or lock is involved.
bool CDecompressor::GetCompressedImageInfo(CompressedImageInfo* info, const void* payload, size_t payloadSize,
                                           uint32_t endianness) {
    return ReadCompressedImageInfo(info, payload, payloadSize, endianness);
}

void CDecompressor::GetCompressedImageDescriptorHash(void* buffer, size_t* size, const void* payload,
                                                     size_t payloadSize, uint32_t endianness) {
    ReadCompressedImageDescriptorHash(buffer, size, payload, payloadSize, endianness);
}

}  // namespace Compression
