/*
 * Pins down how Image behaves: an empty default, rows padded to four-byte boundaries in a zeroed
 * buffer, channel and bit helpers per pixel type, and one pixel block shared by copies. create
 * keeps the shared block when type and size are unchanged; otherwise it gives the image a new
 * block while earlier copies keep the old one. A size that cannot be allocated throws
 * std::bad_alloc and leaves the image as it was. The block is freed only when its last copy lets
 * go of it, on whichever thread that happens.
 */
#include "Image.h"

#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <new>
#include <thread>

namespace {

// Reads every byte up to byteCount, row padding included, so stray bytes at the end of a row fail
// the check as well.
bool allZero(const Image& image) {
    return std::all_of(image.getData(), image.getData() + image.byteCount(), [](uint8_t b) { return b == 0; });
}

TEST(Image, DefaultIsEmpty) {
    const Image image;
    EXPECT_EQ(image.getData(), nullptr);
    EXPECT_EQ(image.getPixelType(), Image::Undefined);
    EXPECT_EQ(image.getWidth(), 0u);
    EXPECT_EQ(image.getHeight(), 0u);
    EXPECT_EQ(image.getStride(), 0u);
}

TEST(Image, RowsStartOnFourByteBoundariesInABlackBuffer) {
    struct Case {
        Image::PixelType type;
        uint64_t width, height, stride;
    };
    // Stride is width times bytes per pixel, rounded up to a multiple of four: Mono8 641 wide
    // gives 641, then 644; Mono16 641 gives 1282, then 1284; RGB8 5 gives 15, then 16. Undefined
    // counts as one 8-bit channel, so 5 wide gives 5, then 8.
    const Case cases[] = {
        {Image::Mono8, 640, 480, 640}, {Image::Mono8, 641, 1, 644},   {Image::RGB8, 5, 2, 16},
        {Image::Mono16, 3, 3, 8},      {Image::RGBA8, 3, 1, 12},      {Image::Undefined, 5, 1, 8},
        {Image::RGB8, 640, 480, 1920}, {Image::Mono16, 641, 2, 1284},
    };
    for (const Case& c : cases) {
        const Image image(c.type, c.width, c.height);
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.width << " x " << c.height);
        EXPECT_EQ(image.getPixelType(), c.type);
        EXPECT_EQ(image.getStride(), c.stride);
        EXPECT_EQ(image.byteCount(), c.stride * c.height);
        // ASSERT ends the whole test here, before allZero reads through a null pointer.
        ASSERT_NE(image.getData(), nullptr);
        EXPECT_TRUE(allZero(image));
    }
}

// getData alone cannot tell whether an image holds pixels, since a defined type of zero size still
// gets a non-null block of zero bytes.
TEST(Image, UndefinedWithoutSizeHasNoBufferButADefinedTypeAlwaysHasOne) {
    EXPECT_EQ(Image(Image::Undefined, 0, 0).getData(), nullptr);
    const Image empty(Image::Mono8, 0, 0);
    EXPECT_NE(empty.getData(), nullptr);
    EXPECT_EQ(empty.byteCount(), 0u);
}

TEST(Image, HelpersGiveChannelsAndBitsOfEveryType) {
    EXPECT_EQ(Image::channelCount(Image::RGB8), 3u);
    EXPECT_EQ(Image::channelCount(Image::RGBA8), 4u);
    EXPECT_EQ(Image::channelCount(Image::Mono8), 1u);
    EXPECT_EQ(Image::channelCount(Image::Mono16), 1u);
    EXPECT_EQ(Image::channelCount(Image::Undefined), 1u);
    // A value outside the enumeration falls back to one channel, like Undefined.
    EXPECT_EQ(Image::channelCount(static_cast<Image::PixelType>(9)), 1u);
    EXPECT_EQ(Image::bitsPerChannel(Image::Mono16), 16u);
    for (const auto type : {Image::RGB8, Image::RGBA8, Image::Mono8, Image::Undefined})
        EXPECT_EQ(Image::bitsPerChannel(type), 8u);
}

// With the same type and size, create keeps the block the copy shares, so a write through the
// image shows in the copy.
TEST(Image, CreateWithTheSameLayoutKeepsTheSharedPixels) {
    Image image(Image::Mono16, 3, 3);
    const Image copy = image;
    image.create(Image::Mono16, 3, 3);
    EXPECT_EQ(image.getData(), copy.getData());
    image.getData()[0] = 7;
    EXPECT_EQ(copy.getData()[0], 7);
}

TEST(Image, CreateWithAnotherLayoutLeavesEarlierCopiesTheOldPixels) {
    Image image(Image::Mono8, 4, 2);
    image.getData()[5] = 42;
    const Image copy = image;
    // A new width is a new layout, so the image gets a new block and the copy keeps the old one
    // with its byte 5.
    image.create(Image::Mono8, 8, 2);
    EXPECT_NE(image.getData(), copy.getData());
    EXPECT_EQ(image.getWidth(), 8u);
    EXPECT_EQ(image.getStride(), 8u);
    EXPECT_EQ(copy.getWidth(), 4u);
    EXPECT_EQ(copy.getData()[5], 42);
    // Another type of the same size is another layout too.
    const Image before = image;
    image.create(Image::RGB8, 8, 2);
    EXPECT_NE(image.getData(), before.getData());
    // 8 RGB pixels are 24 bytes, already a multiple of four, so there is no padding.
    EXPECT_EQ(image.getStride(), 24u);
}

// The byte counts must not wrap: 2^62 Mono16 pixels are 2^63 bytes a row, and two rows overflow 64
// bits. 2^40 by 2^40 bytes overflows too, and the image keeps its buffer and width.
TEST(Image, AnUnaddressableSizeIsAnAllocationFailureThatLeavesTheImageAsItWas) {
    EXPECT_THROW(Image(Image::Mono16, uint64_t{1} << 62, 2), std::bad_alloc);
    EXPECT_THROW(Image(Image::RGB8, ~uint64_t{0} / 2, 1), std::bad_alloc);
    Image image(Image::Mono8, 2, 2);
    uint8_t* const data = image.getData();
    EXPECT_THROW(image.create(Image::Mono8, uint64_t{1} << 40, uint64_t{1} << 40), std::bad_alloc);
    EXPECT_EQ(image.getData(), data);
    EXPECT_EQ(image.getWidth(), 2u);
}

TEST(Image, AMovedFromImageIsEmpty) {
    Image image(Image::Mono8, 2, 2);
    const Image moved = std::move(image);
    EXPECT_NE(moved.getData(), nullptr);
    EXPECT_EQ(image.getData(), nullptr);  // NOLINT(bugprone-use-after-move): checked on purpose
    EXPECT_EQ(image.getWidth(), 0u);
    EXPECT_EQ(image.getPixelType(), Image::Undefined);
}

// The weak pointer watches the block without holding it. Dropping the original leaves the copy
// holding it, and the copy is released last on another thread.
TEST(Image, TheBlockLivesUntilTheLastCopyGoesOnAnyThread) {
    boost::weak_ptr<uint8_t[]> block;
    {
        Image image(Image::Mono8, 16, 16);
        block = image.getBuffer();
        Image copy = image;
        image = Image();
        EXPECT_FALSE(block.expired());
        std::thread([held = std::move(copy)]() mutable { held = Image(); }).join();
    }
    EXPECT_TRUE(block.expired());
}

}  // namespace
