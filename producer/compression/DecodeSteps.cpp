#include "compression/DecodeSteps.h"

#include "compression/CompressionExceptions.h"

namespace Compression {

void CheckDecodeArguments(const DecodedImage& decoded, const EncodedImage& encoded, size_t sampleSize, uint64_t rows,
                          uint64_t regions, uint64_t tableCount) {
    size_t samples = 0;
    size_t bytes = 0;
    // Both products are overflow-checked, and the decoded size must match exactly. For example,
    // 640 samples by 480 lines of 2 bytes must be 614400 bytes. This runs before the null check,
    // so a null buffer with a wrong size is reported as a size error.
    if (__builtin_mul_overflow(encoded.lineLength, encoded.height, &samples) ||
        __builtin_mul_overflow(samples, sampleSize, &bytes) || bytes != decoded.size)
        throw InvalidArgumentException("Invalid decoded data size passed.");
    if (!decoded.data)
        throw InvalidArgumentException("No decoded data buffer passed.");
    if (encoded.lineLength == 0)
        throw InvalidArgumentException("Incompatible image width passed.");
    // Refusing a height below `rows` keeps `height - rows` in CopyLastLines from wrapping.
    if (encoded.height == 0 || encoded.height < rows)
        throw InvalidArgumentException("Incompatible image height passed.");
    if (!encoded.mappingTable)
        throw InvalidArgumentException("No mapping table passed.");
    // The word stream is read in 16-bit units, so its byte count must be even.
    if (encoded.encodedSize % 2 != 0)
        throw InvalidArgumentException("Invalid encoded data size passed.");
    if (!encoded.encoded)
        throw InvalidArgumentException("No encoded data passed.");
    if (!encoded.codingStates)
        throw InvalidArgumentException("No coding states passed.");
    if (!encoded.lastLines)
        throw InvalidArgumentException("No last lines passed.");
    const auto out = reinterpret_cast<uintptr_t>(decoded.data);
    const auto in = reinterpret_cast<uintptr_t>(encoded.encoded);
    // Two half-open ranges intersect exactly when each starts before the other ends. Buffers that
    // only touch pass.
    if (in < out + decoded.size && out < in + encoded.encodedSize)
        throw InvalidArgumentException("Encoding and decoding buffers are overlapping. Inplace decoding is not supported.");
    // Every region's table index is checked against the table count, so a bad index is refused
    // before any output is written.
    for (uint64_t region = 0; region < regions; ++region)
        if (encoded.mappingTable[region] >= tableCount)
            throw InvalidArgumentException("Invalid mapping table found.");
}

void CopyLastLines(const DecodedImage& decoded, const EncodedImage& encoded, size_t sampleSize, uint64_t rows) {
    // The raw lines go to the bottom of the image. For example, height 480, 2 rows and 1280 bytes
    // per line start at byte 610560 and copy 2560 bytes.
    const size_t lineBytes = encoded.lineLength * sampleSize;
    std::memmove(static_cast<uint8_t*>(decoded.data) + (encoded.height - rows) * lineBytes, encoded.lastLines,
                 rows * lineBytes);
}

void ThrowOutOfEncodedData() { throw RuntimeException("Out of encoded data. Encoded data seems to be corrupt."); }

// Leftover words or any state that differs from `rangeSize` means the stream was not consumed as
// it was encoded, so it is rejected as corrupt.
void CheckEndState(size_t wordsLeft, const uint32_t* states, size_t stateCount, uint32_t rangeSize) {
    if (wordsLeft != 0)
        throw RuntimeException("Not all encoded data was used. Encoded data seems to be corrupt.");
    for (size_t i = 0; i < stateCount; ++i)
        if (states[i] != rangeSize)
            throw RuntimeException("Initial encoding states are invalid. Encoded data seems to be corrupt.");
}

}  // namespace Compression
