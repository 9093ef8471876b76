/*
 * Tests a frame that keeps valid points in a compact array, with an index map from each pixel to
 * that array or to -1. Column and row lookups go through a linear index that is checked against
 * width times height, and sample reads go through each image's stride. Most frames come from
 * frameOfZ, whose points the expected values show as x 1 and y 2 with the given z. The others are
 * built directly from width, height, intensity, a confidence source, points, depth min, depth max
 * and invalid value. Missing parts answer with a null image, -1 or a zero point.
 */
#include "DepthDataSet.h"

#include "FrameSources.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using frame_sources::frameOfZ;
using frame_sources::kNaN;

// The 4 x 3 frame whose only valid pixels are 1 and 6 (z 0 is the invalid value).
DepthDataSetPtr twoPointFrame() {
    std::vector<float> z(12, 0.0f);
    // Pixel 1 is column 1, row 0, and pixel 6 is column 2, row 1, so the two points land at those
    // places.
    z[1] = 500.0f;
    z[6] = 600.0f;
    return frameOfZ(4, 3, z);
}

TEST(DepthDataSet, CompactsValidPointsAndMapsPixelsToThem) {
    const DepthDataSetPtr frame = twoPointFrame();
    // Pixels keep their row-major order: pixel 1 gets point 0 and pixel 6 gets point 1, and every
    // other pixel gets -1.
    EXPECT_EQ(*frame->getIndexMap(), (std::vector<int32_t>{-1, 0, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1}));
    ASSERT_EQ(frame->getPoints()->size(), 2u);
    EXPECT_EQ((*frame->getPoints())[0], osg::Vec3f(1.0f, 2.0f, 500.0f));
    EXPECT_EQ((*frame->getPoints())[1], osg::Vec3f(1.0f, 2.0f, 600.0f));
    EXPECT_EQ(frame->getPoint(1, 0), osg::Vec3f(1.0f, 2.0f, 500.0f));
    EXPECT_EQ(frame->getPoint(2, 1), osg::Vec3f(1.0f, 2.0f, 600.0f));
}

TEST(DepthDataSet, PixelAndPointIndicesConvertBothWays) {
    const DepthDataSetPtr frame = twoPointFrame();
    // getPixelIndex inverts the index map: it finds the pixel that holds a given point index.
    EXPECT_EQ(frame->getPixelIndex(0), 1);
    EXPECT_EQ(frame->getPixelIndex(1), 6);
    EXPECT_EQ(frame->getPixelIndex(2), -1);
    // A negative index names no point, not the first invalid pixel.
    EXPECT_EQ(frame->getPixelIndex(-1), -1);
    uint64_t col = 9, row = 9;
    // Pixel 6 in a frame of width 4 gives column 6 % 4 = 2 and row 6 / 4 = 1.
    EXPECT_TRUE(frame->getPixelPosition(6, col, row));
    EXPECT_EQ(col, 2u);
    EXPECT_EQ(row, 1u);
    // The row is not checked against the height.
    EXPECT_TRUE(frame->getPixelPosition(13, col, row));
    // 13 % 4 = 1 and 13 / 4 = 3, which is one row past the last.
    EXPECT_EQ(col, 1u);
    EXPECT_EQ(row, 3u);
}

TEST(DepthDataSet, LookUpsOutsideTheFrameGiveZeroOrThrowBeyondIt) {
    const DepthDataSetPtr frame = twoPointFrame();
    // Column outside, linear index 4 inside: no point.
    EXPECT_EQ(frame->getPoint(4, 0), osg::Vec3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(frame->getRadialDistance(4, 0), 0.0f);
    EXPECT_EQ(frame->getPoint(0, 0), osg::Vec3f(0.0f, 0.0f, 0.0f));
    // Linear index 12 and beyond, and indices that overflow, lie beyond the frame.
    EXPECT_THROW(frame->getPoint(0, 3), std::out_of_range);
    EXPECT_THROW(frame->getRadialDistance(0, 3), std::out_of_range);
    // Wrapped modulo 2^64, ~0 + 1 * 4 gives 3, which is inside the frame, so the throw shows that
    // the overflow itself is caught.
    EXPECT_THROW(frame->getPoint(~uint64_t{0}, 1), std::out_of_range);
    // 2^62 * 4 wraps to 0, so this is also caught as an overflow rather than read as pixel 0.
    EXPECT_THROW(frame->getPoint(0, uint64_t{1} << 62), std::out_of_range);
}

TEST(DepthDataSet, RadialDistanceIsComputedInDoublePrecision) {
    const std::vector<float> points = {3.0f, 4.0f, 12.0f, 0.1f, 0.2f, 0.3f};
    const DepthDataSet frame(2, 1, nullptr, {}, points.data(), 0.0f, 100.0f, 0.0f);
    // sqrt(9 + 16 + 144) = sqrt(169) = 13, which is exact.
    EXPECT_EQ(frame.getRadialDistance(0, 0), 13.0f);
    const double x = 0.1f, y = 0.2f, z = 0.3f;
    // The float components are widened to double before squaring, and only the root is rounded
    // back to float.
    EXPECT_EQ(frame.getRadialDistance(1, 0), static_cast<float>(std::sqrt(x * x + y * y + z * z)));
}

TEST(DepthDataSet, APointIsValidWhenItsZIsANumberOtherThanTheInvalidValue) {
    struct Case {
        float z, invalidValue;
        bool valid;
    };
    // NaN z is never valid, and a NaN invalid value matches no z. -0.0 compares equal to 0.0, and
    // infinity equals infinity.
    const Case cases[] = {
        {0.0f, 0.0f, false},   {1.0f, 0.0f, true},  {kNaN, 0.0f, false}, {kNaN, kNaN, false},
        {0.0f, kNaN, true},    {300.0f, 300.0f, false}, {0.0f, 300.0f, true}, {-0.0f, 0.0f, false},
        {INFINITY, 0.0f, true}, {INFINITY, INFINITY, false},
    };
    for (const Case& c : cases) {
        const DepthDataSetPtr frame = frameOfZ(1, 1, {c.z}, {0.0f, 13325.0f, c.invalidValue});
        EXPECT_EQ(frame->getPoints()->size(), c.valid ? 1u : 0u) << "z " << c.z << ", invalid " << c.invalidValue;
        EXPECT_EQ((*frame->getIndexMap())[0], c.valid ? 0 : -1);
    }
}

TEST(DepthDataSet, AFrameWithoutValidPointsHasAnEmptyArrayAndNoMappedPixel) {
    const DepthDataSetPtr frame = frameOfZ(3, 2, std::vector<float>(6, 0.0f));
    EXPECT_TRUE(frame->getPoints()->empty());
    EXPECT_EQ(*frame->getIndexMap(), std::vector<int32_t>(6, -1));
    for (uint64_t row = 0; row < 2; ++row)
        for (uint64_t col = 0; col < 3; ++col)
            EXPECT_EQ(frame->getPoint(col, row), osg::Vec3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(frame->getPixelIndex(0), -1);
}

TEST(DepthDataSet, AFrameWithoutPointsAnswersAsIfEveryPixelWereInvalid) {
    const std::vector<uint16_t> intensity(6, 1000);
    const DepthDataSet frame(3, 2, intensity.data(), {}, nullptr, 0.0f, 13325.0f, 0.0f);
    // Without points there is no array and no index map, not even empty ones.
    EXPECT_FALSE(frame.getPoints());
    EXPECT_FALSE(frame.getIndexMap());
    EXPECT_EQ(frame.getPoint(2, 1), osg::Vec3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(frame.getRadialDistance(2, 1), 0.0f);
    // Row 2 gives linear index 6, which equals width times height, so the bounds check still
    // applies.
    EXPECT_THROW(frame.getPoint(0, 2), std::out_of_range);
    EXPECT_EQ(frame.getPixelIndex(0), -1);
    EXPECT_EQ(frame.getIntensity(2, 1), 1000);
}

TEST(DepthDataSet, SamplesAreReadThroughTheStride) {
    // Three pixels wide: rows of 6 bytes stored 8 bytes apart.
    const std::vector<uint16_t> intensity = {10, 11, 12, 20, 21, 65535};
    const std::vector<uint16_t> confidence = {1, 2, 3, 4, 5, 6};
    const std::vector<float> points = frame_sources::pointsWithZ(std::vector<float>(6, 100.0f));
    const DepthDataSet frame(3, 2, intensity.data(), {confidence.data()}, points.data(), 0.0f, 13325.0f, 0.0f);
    const Image image = frame.getIntensityImage();
    // Each row holds 3 * 2 = 6 bytes, and rows are stored 8 bytes apart.
    ASSERT_EQ(image.getStride(), 8u);
    EXPECT_EQ(image.getPixelType(), Image::Mono16);
    uint16_t stored = 0;
    // Column 2 of row 1 sits at byte 1 * 8 + 2 * 2 = 12.
    std::memcpy(&stored, image.getData() + 1 * 8 + 2 * 2, sizeof stored);
    EXPECT_EQ(stored, 65535);
    EXPECT_EQ(frame.getIntensity(2, 1), 65535);
    EXPECT_EQ(frame.getIntensity(0, 1), 20);
    EXPECT_EQ(frame.getConfidence(1, 1), 5);
    EXPECT_EQ(frame.getConfidence(2, 0), 3);
    // Padding bytes carry no pixel, and are zero.
    EXPECT_EQ(image.getData()[6], 0);
    EXPECT_EQ(image.getData()[7], 0);
    // Outside the frame.
    EXPECT_EQ(frame.getIntensity(3, 0), -1);
    // Row 2 is past the height of 2, so -1 is returned instead of an exception.
    EXPECT_EQ(frame.getConfidence(0, 2), -1);
}

TEST(DepthDataSet, AnEvenWidthFrameIsCopiedAsOneBlock) {
    std::vector<uint16_t> intensity(4 * 3);
    for (size_t i = 0; i < intensity.size(); ++i)
        intensity[i] = static_cast<uint16_t>(1000 + i);
    const DepthDataSet frame(4, 3, intensity.data(), {}, nullptr, 0.0f, 13325.0f, 0.0f);
    const Image image = frame.getIntensityImage();
    // 4 * 2 = 8 bytes per row needs no padding, so all 24 bytes match the source one to one.
    ASSERT_EQ(image.getStride(), 8u);
    EXPECT_EQ(std::memcmp(image.getData(), intensity.data(), 24), 0);
}

TEST(DepthDataSet, MissingPartsGiveNoImageAndMinusOne) {
    const DepthDataSetPtr frame = twoPointFrame();
    EXPECT_EQ(frame->getIntensityImage().getData(), nullptr);
    EXPECT_EQ(frame->getConfidenceImage().getData(), nullptr);
    EXPECT_EQ(frame->getIntensity(1, 0), -1);
    EXPECT_EQ(frame->getConfidence(1, 0), -1);
}

TEST(DepthDataSet, EightBitConfidenceIsWidenedSoItsHighByteIsTheValue) {
    const std::vector<uint8_t> confidence = {0, 1, 128, 255, 7, 200};
    const DepthDataSet frame(3, 2, nullptr, {confidence.data(), DepthDataSet::ConfidenceSource::SampleBits::Eight},
                             nullptr, 0.0f, 13325.0f, 0.0f);
    // Each byte v becomes v * 257, which puts v in both bytes: 128 gives 32896 and 255 gives
    // 65535.
    const int expected[] = {0, 257, 32896, 65535, 7 * 257, 200 * 257};
    for (uint64_t pixel = 0; pixel < 6; ++pixel)
        EXPECT_EQ(frame.getConfidence(pixel % 3, pixel / 3), expected[pixel]) << "pixel " << pixel;
    EXPECT_EQ(frame.getConfidenceImage().getPixelType(), Image::Mono16);
}

TEST(DepthDataSet, GetPixelPositionOfAFrameOfWidthZeroFails) {
    const DepthDataSet frame(0, 0, nullptr, {}, nullptr, 0.0f, 13325.0f, 0.0f);
    uint64_t col = 5, row = 5;
    // With width zero there is no column or row to divide into, and the outputs are set to zero.
    EXPECT_FALSE(frame.getPixelPosition(3, col, row));
    EXPECT_EQ(col, 0u);
    EXPECT_EQ(row, 0u);
}

TEST(DepthDataSet, KeepsItsScalarsAndRefusesAFrameTooLargeToIndex) {
    const DepthDataSetPtr frame = frameOfZ(1, 1, {5.0f}, {100.0f, 2000.0f, -1.0f});
    EXPECT_EQ(frame->getWidth(), 1u);
    EXPECT_EQ(frame->getHeight(), 1u);
    EXPECT_EQ(frame->getDepthMin(), 100.0f);
    EXPECT_EQ(frame->getDepthMax(), 2000.0f);
    EXPECT_EQ(frame->getInvalidValue(), -1.0f);
    // Point indices are 32-bit: more pixels than that cannot be a frame.
    EXPECT_THROW(DepthDataSet(uint64_t{1} << 16, uint64_t{1} << 16, nullptr, {}, nullptr, 0, 1, 0), std::bad_alloc);
    // ~0 * 2 overflows 64 bits, and this is refused in the same way.
    EXPECT_THROW(DepthDataSet(~uint64_t{0}, 2, nullptr, {}, nullptr, 0, 1, 0), std::bad_alloc);
}

TEST(DepthDataSet, TravelsInAQtVariantUnderItsRegisteredName) {
    const int id = registerDepthDataSetPtrMetaType();
    // The id returned at registration matches the id looked up by name, so queued signals can
    // carry the pointer.
    EXPECT_EQ(QMetaType::type("DepthDataSetPtr"), id);
    const DepthDataSetPtr frame = twoPointFrame();
    const QVariant variant = QVariant::fromValue(frame);
    EXPECT_EQ(variant.userType(), id);
    EXPECT_EQ(variant.value<DepthDataSetPtr>(), frame);
}

}  // namespace
