// Decompresses arbitrary payloads with fixed valid descriptors. Byte 0 picks the
// descriptor, byte 1 the output capacity and the chunk tag order of the static readers;
// the rest is the payload. Every outcome must be a result or a Compression exception,
// with no access outside the payload and the output buffer (sized exactly).
#include "FuzzDescriptors.h"

#include "compression/CompressionExceptions.h"
#include "compression/Decompressor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<Compression::CDecompressor>> MakeDecompressors() {
    std::vector<std::unique_ptr<Compression::CDecompressor>> all;
    for (const CompressionEncoder::Descriptor& d : compression_fuzz::FuzzDescriptors()) {
        const std::vector<uint8_t> bytes = d.Serialize();
        all.push_back(std::make_unique<Compression::CDecompressor>(bytes.data(), bytes.size()));
    }
    return all;
}

// Larger images add run time, not coverage: they fail the same checks the small ones do.
constexpr size_t kLargestOutput = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::unique_ptr<Compression::CDecompressor>> decompressors = MakeDecompressors();
    if (size < 3)
        return 0;
    const Compression::CDecompressor& decompressor = *decompressors[data[0] % decompressors.size()];
    const uint8_t control = data[1];
    // An exact copy, so a read one byte past the payload is caught.
    const std::vector<uint8_t> payload(data + 2, data + size);
    const uint32_t endianness = control % 4;

    Compression::CompressedImageInfo info;
    size_t capacity = kLargestOutput;
    try {
        if (Compression::CDecompressor::GetCompressedImageInfo(&info, payload.data(), payload.size(), endianness) &&
            info.decompressedPayloadSize > 0 && info.decompressedPayloadSize <= kLargestOutput)
            capacity = static_cast<size_t>(info.decompressedPayloadSize) - (control >> 7);
        uint8_t hash[4];
        size_t hashSize = sizeof hash;
        Compression::CDecompressor::GetCompressedImageDescriptorHash(hash, &hashSize, payload.data(), payload.size(),
                                                                     endianness);
    } catch (const Compression::Exception&) {
    }
    std::vector<uint8_t> output(capacity == 0 ? 1 : capacity);
    for (bool imageOnly : {false, true}) {
        size_t outputSize = capacity;
        try {
            const Compression::CompressedImageInfo result =
                imageOnly ? decompressor.DecompressImage(output.data(), &outputSize, payload.data(), payload.size())
                          : decompressor.Decompress(output.data(), &outputSize, payload.data(), payload.size());
            if (outputSize > capacity ||
                outputSize != (imageOnly ? result.decompressedImageSize : result.decompressedPayloadSize))
                __builtin_trap();
        } catch (const Compression::Exception&) {
        }
    }
    return 0;
}
