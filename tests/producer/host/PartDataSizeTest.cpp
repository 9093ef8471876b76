/*
 * Checks bitsPerPixel and partDataSize against sizes worked out by hand for each supported pixel
 * format. It also checks that unknown formats, and sizes past 64 bits, throw std::runtime_error.
 * Each SizeCase row feeds one parameterized test that checks both functions.
 */
#include "host/PartDataSize.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

using namespace ProducerHost;

namespace {

// One table row holds a format's expected bits per pixel and the byte size expected for the given
// width, height and paddings. Sizes follow height * (width * bits / 8 + paddingX) + paddingY; for
// example, Mono12 at 3x2 with paddings 1 and 5 gives 2 * (6 + 1) + 5 = 19.
struct SizeCase {
    uint32_t pixelFormat;
    uint32_t bits;
    uint32_t width;
    uint32_t height;
    uint16_t paddingX;
    uint16_t paddingY;
    uint64_t size;
};

// Lets GoogleTest name a failing row by its format, dimensions and paddings instead of dumping the
// struct's raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << std::hex << "0x" << c.pixelFormat << std::dec << " " << c.width << "x" << c.height << " padding " << c.paddingX
        << "/" << c.paddingY;
}

class PartSize : public testing::TestWithParam<SizeCase> {};

TEST_P(PartSize, FollowsBitsAndPadding) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(bitsPerPixel(c.pixelFormat), c.bits);
    EXPECT_EQ(partDataSize(c.pixelFormat, c.width, c.height, c.paddingX, c.paddingY), c.size);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PartSize,
    testing::Values(SizeCase{0x01080001, 8, 640, 480, 0, 0, 307200},        // Mono8
                    SizeCase{0x010800C6, 8, 4, 3, 2, 0, 18},               // Confidence8, line padding
                    SizeCase{0x01100003, 16, 3, 2, 0, 0, 12},              // Mono10 in 16 bits
                    SizeCase{0x01100005, 16, 3, 2, 1, 5, 2 * 7 + 5},       // Mono12, both paddings
                    SizeCase{0x01100007, 16, 640, 480, 0, 0, 614400},      // Mono16
                    SizeCase{0x011000B8, 16, 1, 1, 0, 1, 3},               // Coord3D_C16, image padding once
                    SizeCase{0x011000C7, 16, 640, 480, 0, 0, 614400},      // Confidence16
                    SizeCase{0x02180014, 24, 3, 3, 1, 0, 30},              // RGB8
                    SizeCase{0x02200016, 32, 5, 2, 0, 0, 40},              // RGBa8
                    SizeCase{0x026000C0, 96, 640, 480, 0, 0, 3686400},     // Coord3D_ABC32f
                    SizeCase{0x01080001, 8, 0, 480, 0, 0, 0},              // empty
                    SizeCase{0x01080001, 8, 0, 4, 3, 0, 12},               // only padding
                    // The largest a part can be: 0xFFFFFFFF * 0x7FFFFFFF bytes fits 64 bits.
                    SizeCase{0x01080001, 8, 0xFFFFFFFFu, 0x7FFFFFFFu, 0, 0xFFFF,
                             0xFFFFFFFFull * 0x7FFFFFFFull + 0xFFFF}));

TEST(PartSize, RefusesUnknownFormatsAndSizesBeyond64Bits) {
    // Each listed format must throw with exactly this message; returning any size counts as a
    // failure.
    for (uint32_t format : {0u, 0x01080002u, 0x01100001u, 0x02180015u}) {
        try {
            (void)partDataSize(format, 1, 1, 0, 0);
            ADD_FAILURE() << std::hex << format << " accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Pixel format is not yet supported.");
        }
    }
    // 12 bytes per pixel over 2^62 pixels: a 64-bit product would wrap to a small size.
    EXPECT_THROW((void)partDataSize(0x026000C0, 0x80000000u, 0x80000000u, 0, 0), std::runtime_error);
    // Every dimension and padding at its maximum must be refused too, rather than wrapped.
    EXPECT_THROW((void)partDataSize(0x026000C0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFF, 0xFFFF), std::runtime_error);
}

}  // namespace
