// The decompressor of one camera's compressed images, built from the camera's
// compression descriptor. A data stream holds it by shared pointer and every buffer it
// queues keeps the one it was given; decompressions hold the shared lock, so several run
// at once, and a descriptor change waits for them.
#pragma once

#include "compression/ChunkTags.h"
#include "compression/CompressedImageInfo.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Compression {

class CDecompressor {
public:
    CDecompressor();
    // Throws what SetCompressionDescriptor throws; no half-built decompressor remains.
    CDecompressor(const void* descriptor, size_t size);
    CDecompressor(const CDecompressor& other);
    CDecompressor& operator=(const CDecompressor& other);
    virtual ~CDecompressor();

    // Equal when both hold byte-identical descriptors (or both none).
    bool operator==(const CDecompressor& other) const;
    bool operator!=(const CDecompressor& other) const { return !(*this == other); }

    // Validates everything first: a refused descriptor leaves the decompressor as it was.
    void SetCompressionDescriptor(const void* descriptor, size_t size);
    void Reset();
    bool HasCompressionDescriptor() const;
    // Size queries: a null buffer only reports the size needed.
    void GetCompressionDescriptor(void* buffer, size_t* size) const;
    void GetCompressionDescriptorHash(void* buffer, size_t* size) const;

    // The whole payload the camera would have sent uncompressed: the image, its padding to
    // four bytes, an image chunk tag, the 32-byte info chunk and the payload's other
    // chunks. `outputSize`: the capacity in, the bytes written out.
    virtual CompressedImageInfo Decompress(void* output, size_t* outputSize, const void* payload,
                                           size_t payloadSize) const;
    // The image bytes alone.
    CompressedImageInfo DecompressImage(void* output, size_t* outputSize, const void* payload,
                                        size_t payloadSize) const;

    // A 32-bit content identifier of any byte block: SHA-1, its five little-endian words
    // combined by exclusive or.
    static void ComputeDescriptorHash(uint32_t* hash, size_t* hashSize, const void* descriptor, size_t size);
    // Image, its padding to a multiple of 4, the image chunk tag, the info chunk with its
    // tag, and the other chunks (with their tags) as the camera announces them.
    static size_t ComputeDecompressedPayloadSize(size_t imageSize, size_t extraChunkDataSize);
    // Read a compressed payload without a descriptor and without decoding it.
    static bool GetCompressedImageInfo(CompressedImageInfo* info, const void* payload, size_t payloadSize,
                                       uint32_t endianness);
    static void GetCompressedImageDescriptorHash(void* buffer, size_t* size, const void* payload,
                                                 size_t payloadSize, uint32_t endianness);

private:
    struct State;
    CompressedImageInfo Run(void* output, size_t* outputSize, const void* payload, size_t payloadSize,
                            bool imageOnly) const;
    std::unique_ptr<State> state;
};

}  // namespace Compression
