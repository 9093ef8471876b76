// The viewer's pixel buffer: a size, a pixel layout and a byte block shared between
// copies. Copying an image copies the description and takes another reference on the
// block, so a prepared image can move from a worker thread to the GUI thread or into a
// file writer without copying pixels. Rows start on 4-byte boundaries; every reader
// addresses rows through the stride.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

class Image {
public:
    enum PixelType : uint32_t {
        RGB8 = 0,     // red, green, blue
        RGBA8 = 1,    // red, green, blue, alpha
        Mono8 = 2,    // grey
        Mono16 = 3,   // grey, host byte order
        Undefined = 4 // the type of an empty image; counts one byte per pixel
    };

    // Empty: no buffer, size 0, type Undefined.
    Image() = default;
    // A black image (every byte 0). Undefined with a size of 0 x 0 stays empty; any other
    // combination gets a buffer, also of 0 bytes, so that its data is not null.
    Image(PixelType pixelType, uint64_t width, uint64_t height);

    Image(const Image&) = default;
    Image& operator=(const Image&) = default;
    // A moved-from image is empty.
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    ~Image() = default;

    // Gives the image a new block of uninitialised pixels for another type or size; copies
    // made earlier keep the old block. With the current type and size nothing changes,
    // not even when the block is shared.
    void create(PixelType pixelType, uint64_t width, uint64_t height);

    // 3, 4, 1, 1 for RGB8, RGBA8, Mono8, Mono16; 1 for Undefined and any other value.
    static uint32_t channelCount(PixelType pixelType) {
        return pixelType == RGB8 ? 3 : pixelType == RGBA8 ? 4 : 1;
    }
    // 16 for Mono16, else 8.
    static uint32_t bitsPerChannel(PixelType pixelType) { return pixelType == Mono16 ? 16 : 8; }
    static uint32_t bytesPerPixel(PixelType pixelType) {
        return channelCount(pixelType) * bitsPerChannel(pixelType) / 8;
    }
    // Row bytes rounded up to a multiple of 4. Throws std::bad_array_new_length when the
    // row or the block (with `height` rows) cannot be addressed.
    static uint64_t strideFor(PixelType pixelType, uint64_t width);

    uint64_t getWidth() const { return width; }
    uint64_t getHeight() const { return height; }
    uint64_t getStride() const { return stride; }
    PixelType getPixelType() const { return pixelType; }
    // First byte of row 0; null when the image has no buffer, which every user takes to
    // mean that there is no image.
    uint8_t* getData() const { return buffer.get(); }
    const boost::shared_ptr<uint8_t[]>& getBuffer() const { return buffer; }
    uint64_t byteCount() const { return stride * height; }

private:
    void describe(PixelType type, uint64_t width, uint64_t height);

    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t stride = 0;
    PixelType pixelType = Undefined;
    boost::shared_ptr<uint8_t[]> buffer;
};
