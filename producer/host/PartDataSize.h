// How many bytes one part of a payload takes: the bits per pixel of its format and the
// line and image padding.
#pragma once

#include <cstdint>

namespace ProducerHost {

// Bits per pixel of a format the host layer can deliver; any other format throws
// std::runtime_error "Pixel format is not yet supported.".
uint32_t bitsPerPixel(uint32_t pixelFormat);

// Without line padding the bytes are (width * bits * height) / 8, rounded down once
// after the whole product; with it, every line takes (width * bits) / 8 + paddingX
// bytes. paddingY is added once at the end. A size that does not fit into 64 bits
// throws std::runtime_error rather than wrapping to a small one.
uint64_t partDataSize(uint32_t pixelFormat, uint32_t width, uint32_t height, uint16_t paddingX, uint16_t paddingY);

}  // namespace ProducerHost
