/*
 * Allocates and resizes the shared pixel block of Image, with 4-byte-aligned strides and size
 * arithmetic checked for overflow. The constructor and create both set the fields through describe
 * and size the block through blockBytes. The constructor zero-fills the block; create leaves its
 * pixels uninitialised. Moves hand the block over and leave the source empty.
 */
#include "Image.h"

#include <boost/smart_ptr/make_shared_array.hpp>

#include <limits>
#include <new>
#include <utility>

namespace {

uint64_t blockBytes(uint64_t stride, uint64_t height) {
    // Capped at the largest ptrdiff_t so the byte count fits a signed size. A height of 0 skips
    // the division and gives 0 bytes.
    if (height != 0 && stride > std::numeric_limits<std::ptrdiff_t>::max() / height)
        throw std::bad_array_new_length();
    return stride * height;
}

}  // namespace

Image::Image(PixelType type, uint64_t width, uint64_t height) {
    // Only this exact combination keeps a null buffer.
    if (type == Undefined && width == 0 && height == 0)
        return;
    describe(type, width, height);
    buffer = boost::make_shared<uint8_t[]>(blockBytes(stride, height));
}

Image::Image(Image&& other) noexcept
    : width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)),
      stride(std::exchange(other.stride, 0)),
      pixelType(std::exchange(other.pixelType, Undefined)),
      buffer(std::move(other.buffer)) {}

Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        stride = std::exchange(other.stride, 0);
        pixelType = std::exchange(other.pixelType, Undefined);
        buffer = std::move(other.buffer);
    }
    return *this;
}

void Image::create(PixelType type, uint64_t newWidth, uint64_t newHeight) {
    if (type == pixelType && newWidth == width && newHeight == height)
        return;
    const uint64_t newStride = strideFor(type, newWidth);
    // Allocated before anything changes, so that a failure leaves the image as it was.
    boost::shared_ptr<uint8_t[]> block = boost::make_shared_noinit<uint8_t[]>(blockBytes(newStride, newHeight));
    describe(type, newWidth, newHeight);
    buffer = std::move(block);
}

void Image::describe(PixelType type, uint64_t newWidth, uint64_t newHeight) {
    stride = strideFor(type, newWidth);
    width = newWidth;
    height = newHeight;
    pixelType = type;
}

uint64_t Image::strideFor(PixelType type, uint64_t width) {
    const uint64_t pixelBytes = bytesPerPixel(type);
    if (width > (std::numeric_limits<uint64_t>::max() - 3) / pixelBytes)
        throw std::bad_array_new_length();
    // The width check keeps width * pixelBytes + 3 from wrapping. For RGB8 at width 5: 15 + 3 =
    // 18, masked down to 16.
    return (width * pixelBytes + 3) & ~uint64_t{3};
}
