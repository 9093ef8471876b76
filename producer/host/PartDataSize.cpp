/*
 * Sizes one payload part in bytes. bitsPerPixel maps each supported PFNC format to its bit width
 * and throws for any other. partDataSize combines that width with the region and the padding in
 * 128-bit arithmetic.
 */
#include "host/PartDataSize.h"

#include "host/PixelFormats.h"

#include <limits>
#include <stdexcept>

namespace ProducerHost {

uint32_t bitsPerPixel(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case PixelFormat::Mono8:
    case PixelFormat::Confidence8:
        return 8;
    case PixelFormat::Mono10:
    case PixelFormat::Mono12:
    case PixelFormat::Mono16:
    case PixelFormat::Coord3D_C16:
    case PixelFormat::Confidence16:
        return 16;
    case PixelFormat::RGB8:
        return 24;
    case PixelFormat::RGBa8:
        return 32;
    case PixelFormat::Coord3D_ABC32f:
        return 96;
    default:
        throw std::runtime_error("Pixel format is not yet supported.");
    }
}

uint64_t partDataSize(uint32_t pixelFormat, uint32_t width, uint32_t height, uint16_t paddingX, uint16_t paddingY) {
    // Width, height and bits are at most 32, 32 and 7 bits wide, so every product fits
    // into 128 bits and only the result needs checking.
    using Wide = unsigned __int128;
    const Wide lineBits = Wide{width} * bitsPerPixel(pixelFormat);
    // Example with Coord3D_ABC32f (96 bits), width 4, height 2: lineBits is 384. Without line
    // padding the size is 384*2/8 = 96 bytes. With paddingX 4 it is 2*(48+4) = 104 bytes, and
    // paddingY 8 then makes 112.
    const Wide image = paddingX == 0 ? lineBits * height / 8 : Wide{height} * (lineBits / 8 + paddingX);
    const Wide size = image + paddingY;
    if (size > std::numeric_limits<uint64_t>::max())
        throw std::runtime_error("Part data size exceeds the 64-bit range.");
    return static_cast<uint64_t>(size);
}

}  // namespace ProducerHost
