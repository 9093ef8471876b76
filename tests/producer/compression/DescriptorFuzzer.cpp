// Builds decompressors from arbitrary descriptor bytes: every outcome must be a
// decompressor or a Compression exception, with no access outside the descriptor.
#include "compression/CompressionExceptions.h"
#include "compression/Decompressor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> descriptor(data, data + size);
    Compression::CDecompressor decompressor;
    try {
        decompressor.SetCompressionDescriptor(descriptor.empty() ? nullptr : descriptor.data(), descriptor.size());
    } catch (const Compression::Exception&) {
        if (decompressor.HasCompressionDescriptor())
            __builtin_trap();
        return 0;
    }
    std::vector<uint8_t> copy(descriptor.size());
    size_t copySize = copy.size();
    decompressor.GetCompressionDescriptor(copy.data(), &copySize);
    if (copy != descriptor)
        __builtin_trap();
    uint8_t hash[4];
    size_t hashSize = sizeof hash;
    decompressor.GetCompressionDescriptorHash(hash, &hashSize);
    return 0;
}
