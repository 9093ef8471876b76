// The entropy decoder of compressed images: interleaved rANS with 32-bit states, 16-bit
// renormalisation words and static frequency tables, decoding vertical differences.
// Built once per compression descriptor; immutable afterwards, so any number of threads
// decode with one decoder at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Compression {

struct CodingParameters {
    uint64_t symbolBits = 0;   // bits per sample: 8, 10 or 12
    uint64_t rangeBits = 0;    // every table's frequencies sum to 2^rangeBits
    uint64_t columns = 0;      // horizontal period of the region pattern
    uint64_t rows = 0;         // vertical period; also the prediction distance
    uint64_t multipliers = 0;  // interleaved states per region
    uint64_t tableCount = 0;
    // tableCount pointers, each to 2^symbolBits frequencies, symbol 0 first.
    const uint16_t* const* tables = nullptr;
};

struct DecodedImage {
    size_t size = 0;  // bytes; must be lineLength x height x sample size
    void* data = nullptr;
};

struct EncodedImage {
    size_t lineLength = 0;  // samples per line
    size_t height = 0;      // lines
    const uint64_t* mappingTable = nullptr;  // columns x rows table numbers, one per region
    size_t encodedSize = 0;                  // bytes of 16-bit little-endian words
    const void* encoded = nullptr;
    const void* codingStates = nullptr;  // rows x columns x multipliers 32-bit states
    const void* lastLines = nullptr;     // the last `rows` lines of the image, raw
};

class IDecoderCore {
public:
    virtual ~IDecoderCore() = default;
    // Writes the whole image or throws; a failure after the argument checks leaves the
    // output partly written.
    virtual void Decode(const DecodedImage& decoded, const EncodedImage& encoded) const = 0;
};

class CANSDecoder {
public:
    // Validates the parameters and tables and builds the fastest core that fits them.
    explicit CANSDecoder(const CodingParameters& parameters);
    // Always the generic core, to hold the specialised ones against.
    struct GenericCore {};
    CANSDecoder(const CodingParameters& parameters, GenericCore);
    ~CANSDecoder();
    CANSDecoder(const CANSDecoder&) = delete;
    CANSDecoder& operator=(const CANSDecoder&) = delete;

    void Decode(const DecodedImage& decoded, const EncodedImage& encoded) const;

    // Whether a compile-time specialised core was chosen (for tests and benchmarks).
    bool IsSpecialised() const;

private:
    struct Impl;
    CANSDecoder(const CodingParameters& parameters, bool genericOnly);
    std::unique_ptr<Impl> impl;
};

}  // namespace Compression
