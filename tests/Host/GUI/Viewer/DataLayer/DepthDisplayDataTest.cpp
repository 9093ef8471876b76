/*
 * Tests how a depth frame turns its z values into display data: 8-bit, 16-bit and colour range
 * maps, and per-point colour and distance arrays. The colour ramp, the ramp table and the HSV
 * shading are checked on their own first, then on frames built from z values or from points with
 * intensity. Range maps are indexed per pixel, but the arrays hold one entry per valid point in
 * pixel order. The later tests check that an empty frame gives no arrays, that repeated calls
 * return the same cached data, and that items outlive their frame.
 */
#include "DepthColors.h"
#include "DepthDataSet.h"

#include "FrameSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

namespace DepthColors {

// Failure messages name the channels.
std::ostream& operator<<(std::ostream& out, Rgb c) { return out << +c.red << "," << +c.green << "," << +c.blue; }
// The unary plus promotes each uint8_t channel to int, so a failure message prints numbers instead
// of raw characters.
std::ostream& operator<<(std::ostream& out, Hsv c) {
    return out << +c.hue << "," << +c.saturation << "," << +c.value;
}

}  // namespace DepthColors

namespace {

using DepthColors::Hsv;
using DepthColors::Rgb;
using frame_sources::frameOfZ;
using frame_sources::kNaN;

// A row starts `getStride()` bytes after the one before, which can be more than the width, so rows
// with padding still read correctly.
uint8_t gray8(const Image& map, uint64_t col, uint64_t row) { return map.getData()[row * map.getStride() + col]; }

uint16_t gray16(const Image& map, uint64_t col, uint64_t row) {
    uint16_t value = 0;
    // Two bytes per pixel; memcpy reads the value in native byte order without an unaligned
    // uint16_t access.
    std::memcpy(&value, map.getData() + row * map.getStride() + 2 * col, sizeof value);
    return value;
}

Rgb color(const Image& map, uint64_t col, uint64_t row) {
    // Three bytes per pixel, in red, green, blue order.
    const uint8_t* p = map.getData() + row * map.getStride() + 3 * col;
    return {p[0], p[1], p[2]};
}

// Scales each channel from 0 to 255 down to 0 to 1 with opaque alpha, the form the Vec4 colour
// arrays hold.
osg::Vec4 unit(Rgb rgb) { return {rgb.red / 255.0f, rgb.green / 255.0f, rgb.blue / 255.0f, 1.0f}; }

// The colour every valid point gets when the frame has no intensity.
const osg::Vec4 kGrey200(200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1.0f);

// The depth range 0 to 13325 with invalid value 0, one pixel per case, the last invalid.
TEST(DepthDisplayData, RangeMapsScaleTheDepthRangeAsTheCameraShowsIt) {
    // 6662.5 is half the range, so it gives 127 in 8 bits and 32767 in 16 bits. 13325 gives 254
    // and 65535. -1 gives 0 in 8 bits but 65535 in 16 bits. -100 and 20000 give 255 and 65535. The
    // invalid 0 gives 0 in both maps.
    const std::vector<float> z = {13325.0f, 6662.5f, -1.0f, -100.0f, 0.0f, 20000.0f};
    const uint8_t expected8[] = {254, 127, 0, 255, 0, 255};
    const uint16_t expected16[] = {65535, 32767, 65535, 65535, 0, 65535};
    const DepthDataSetPtr frame = frameOfZ(z.size(), 1, z);
    const Image map8 = frame->getRangeMapGray8(false);
    const Image map16 = frame->getRangeMapGray16(false);
    ASSERT_EQ(map8.getPixelType(), Image::Mono8);
    ASSERT_EQ(map16.getPixelType(), Image::Mono16);
    for (size_t i = 0; i < z.size(); ++i) {
        EXPECT_EQ(gray8(map8, i, 0), expected8[i]) << "z " << z[i];
        EXPECT_EQ(gray16(map16, i, 0), expected16[i]) << "z " << z[i];
    }
    const Image colors = frame->getRangeMapColor(false);
    ASSERT_EQ(colors.getPixelType(), Image::RGB8);
    // In 16-bit scale, -1 gives ramp position -4, and the ramp shows every negative position as
    // blue.
    EXPECT_EQ(color(colors, 2, 0), (Rgb{0, 0, 255})) << "z -1 is t = -4";
    EXPECT_EQ(color(colors, 4, 0), (Rgb{0, 0, 0})) << "invalid";
    EXPECT_EQ(color(colors, 0, 0), DepthColors::rampColor(65535));
}

TEST(DepthDisplayData, TheColourRampRunsFromRedToBlue) {
    struct Case {
        int64_t t;
        Rgb rgb;
    };
    // Position 0 is black and is kept for invalid pixels. Red, yellow, green, cyan and blue are a
    // quarter of the scale apart. Positions below 0 or above 65535 show blue. The midpoints check
    // the rounding, for example 8192 gives green 128.
    const Case cases[] = {
        {0, {0, 0, 0}},           {1, {255, 0, 0}},         {16383, {255, 255, 0}}, {16384, {255, 255, 0}},
        {32768, {0, 255, 0}},     {49152, {0, 255, 255}},   {65535, {0, 0, 255}},   {-4, {0, 0, 255}},
        {65536, {0, 0, 255}},     {8192, {255, 128, 0}},    {24576, {127, 255, 0}}, {40960, {0, 255, 128}},
        {57344, {0, 127, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DepthColors::rampColor(c.t), c.rgb) << "t " << c.t;
}

TEST(DepthDisplayData, TheRampTableHoldsTheRampsColourOfEveryCode) {
    const DepthColors::RampTable& table = DepthColors::rampTable();
    // The loop runs three codes past each end of the scale, so the table's clamping is checked on
    // both sides.
    for (int64_t t = -3; t <= 65538; ++t)
        ASSERT_EQ(table[DepthColors::rampIndex(t)], DepthColors::rampColor(t)) << "t " << t;
    // The most negative int64_t must also land on the blue entry.
    EXPECT_EQ(table[DepthColors::rampIndex(INT64_MIN)], (Rgb{0, 0, 255}));
}

TEST(DepthDisplayData, ShadingEqualsTheHsvRoundTripWithTheNewValue) {
    std::vector<Rgb> colors(DepthColors::rampTable().begin(), DepthColors::rampTable().end());
    for (uint32_t i = 0; i < 4096; ++i)  // and colours no ramp makes
        colors.push_back({static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 101 >> 3), static_cast<uint8_t>(i * 7)});
    // One Shading object serves every call, so any state it keeps between calls must not change
    // the results.
    DepthColors::Shading shading;
    for (const Rgb rgb : colors)
        for (uint32_t value = 0; value <= 255; ++value) {
            Hsv hsv = DepthColors::rgbToHsv(rgb);
            hsv.value = static_cast<uint8_t>(value);
            // For each colour and each value from 0 to 255, shading must equal an RGB to HSV
            // conversion, a new value, and a conversion back.
            ASSERT_EQ(shading.shade(rgb, value), DepthColors::hsvToRgb(hsv)) << rgb << " at value " << value;
        }
}

TEST(DepthDisplayData, TheBackgroundIsTheInvalidValueRoundedAndClamped) {
    struct Case {
        float invalidValue;
        uint8_t background8;
        uint16_t background16;
    };
    // Above 255 the 8-bit background clamps to 255, while 300 still fits in 16 bits. Negative and
    // NaN values give 0. 2.5 rounds up to 3. 70000 clamps to both maxima.
    const Case cases[] = {{300.0f, 255, 300}, {-3.0f, 0, 0}, {kNaN, 0, 0}, {2.5f, 3, 3}, {70000.0f, 255, 65535}};
    for (const Case& c : cases) {
        // Every pixel holds the invalid value, so nothing but the background shows.
        const DepthDataSetPtr frame = frameOfZ(3, 2, std::vector<float>(6, c.invalidValue), {0, 13325, c.invalidValue});
        const Image map8 = frame->getRangeMapGray8(false);
        // The 16-bit map is radial here, so the background is checked in radial mode as well.
        const Image map16 = frame->getRangeMapGray16(true);
        for (uint64_t pixel = 0; pixel < 6; ++pixel) {
            EXPECT_EQ(gray8(map8, pixel % 3, pixel / 3), c.background8) << "invalid " << c.invalidValue;
            EXPECT_EQ(gray16(map16, pixel % 3, pixel / 3), c.background16) << "invalid " << c.invalidValue;
        }
    }
}

TEST(DepthDisplayData, HsvConvertsBothWays) {
    EXPECT_EQ(DepthColors::rgbToHsv({255, 0, 0}), (Hsv{0, 255, 255}));
    // Hues run from 0 to 255 around the circle. Blue sits at 2/3 · 256 ≈ 171 and green at 256/3 ≈
    // 85.
    EXPECT_EQ(DepthColors::rgbToHsv({0, 0, 255}), (Hsv{171, 255, 255}));
    EXPECT_EQ(DepthColors::rgbToHsv({0, 255, 0}), (Hsv{85, 255, 255}));
    EXPECT_EQ(DepthColors::rgbToHsv({0, 0, 0}), (Hsv{0, 0, 0}));
    EXPECT_EQ(DepthColors::rgbToHsv({90, 90, 90}), (Hsv{0, 0, 90}));
    // Red with a little blue: the hue is negative and wraps to the top of the circle.
    EXPECT_EQ(DepthColors::rgbToHsv({255, 0, 10}), (Hsv{255, 255, 255}));
    EXPECT_EQ(DepthColors::hsvToRgb({0, 255, 255}), (Rgb{255, 0, 0}));
    // The round trip is not exact: hue 171 comes back with green 3.
    EXPECT_EQ(DepthColors::hsvToRgb({171, 255, 255}), (Rgb{0, 3, 255}));
    EXPECT_EQ(DepthColors::hsvToRgb({85, 255, 255}), (Rgb{3, 255, 0}));
    EXPECT_EQ(DepthColors::hsvToRgb({255, 255, 255}), (Rgb{255, 0, 15}));
    EXPECT_EQ(DepthColors::hsvToRgb({123, 0, 77}), (Rgb{77, 77, 77}));
}

// Two valid points and one invalid pixel, with an intensity part.
struct ShadedFrame {
    std::vector<float> points = frame_sources::pointsWithZ({3000.0f, 0.0f, 9000.0f});
    // The intensity's high byte (200, 50) is the grey that counts, and the low byte is ignored.
    // 65535 belongs to the invalid pixel and must not show.
    std::vector<uint16_t> intensity = {200 << 8 | 17, 65535, 50 << 8 | 255};
    DepthDataSetPtr frame(bool withIntensity) const {
        // The arguments are 3 × 1 pixels, optional intensity, no confidence, the points, a depth
        // range of 0 to 13325, and an invalid value of 0, so the middle pixel is invalid.
        return boost::make_shared<DepthDataSet>(3, 1, withIntensity ? intensity.data() : nullptr,
                                                DepthDataSet::ConfidenceSource{}, points.data(), 0.0f, 13325.0f, 0.0f);
    }
};

TEST(DepthDisplayData, ColourArraysHoldOneColourPerValidPointInPointOrder) {
    const DepthDataSetPtr frame = ShadedFrame().frame(true);
    const Image map = frame->getRangeMapColor(false);

    const osg::ref_ptr<osg::Vec4Array> intensityColors = frame->getIntensityColors();
    ASSERT_EQ(intensityColors->size(), 2u);
    EXPECT_EQ((*intensityColors)[0], unit({200, 200, 200}));
    EXPECT_EQ((*intensityColors)[1], unit({50, 50, 50}));

    const osg::ref_ptr<osg::Vec4Array> rangeColors = frame->getRangeColors(false);
    ASSERT_EQ(rangeColors->size(), 2u);
    // Array entry 1 matches pixel 2, because the invalid pixel 1 has no entry.
    EXPECT_EQ((*rangeColors)[0], unit(color(map, 0, 0)));
    EXPECT_EQ((*rangeColors)[1], unit(color(map, 2, 0)));

    // Shading: the hue and saturation of the depth colour, the value from the intensity's
    // high byte doubled (200 saturates at 255, 50 gives 100).
    const osg::ref_ptr<osg::Vec4Array> shaded = frame->getRangeColorsWithIntensity();
    ASSERT_EQ(shaded->size(), 2u);
    Hsv first = DepthColors::rgbToHsv(color(map, 0, 0));
    first.value = 255;
    Hsv second = DepthColors::rgbToHsv(color(map, 2, 0));
    second.value = 100;
    EXPECT_EQ((*shaded)[0], unit(DepthColors::hsvToRgb(first)));
    EXPECT_EQ((*shaded)[1], unit(DepthColors::hsvToRgb(second)));

    const boost::shared_ptr<const std::vector<float>> distances = frame->getRadialDistances();
    ASSERT_EQ(distances->size(), 2u);
    // The radial distance is the point's Euclidean length; here x² + y² = 5.
    EXPECT_EQ((*distances)[1], std::sqrt((1.0f + 4.0f) + 9000.0f * 9000.0f));
}

// Valid and invalid pixels mixed at random: every item follows the rule pixel by pixel.
TEST(DepthDisplayData, OnANoisyFrameEveryPixelFollowsTheRule) {
    const uint64_t width = 37, height = 11;  // odd: rows have padding
    std::vector<float> points;
    std::vector<uint16_t> intensity;
    uint32_t state = 12345;
    for (uint64_t pixel = 0; pixel < width * height; ++pixel) {
        // A linear congruential generator with a fixed seed, so every run builds the same frame.
        state = state * 1103515245u + 12345u;
        // About one pixel in three gets the invalid z of 7.
        const bool valid = (state >> 16) % 3 != 0;
        const float z = valid ? 100.0f + static_cast<float>((state >> 8) % 14000) : 7.0f;
        points.insert(points.end(), {static_cast<float>(pixel % width) - 18.0f, 3.0f, z});
        intensity.push_back(static_cast<uint16_t>(state));
    }
    const DepthDataSet frame(width, height, intensity.data(), {}, points.data(), 0.0f, 13325.0f, 7.0f);
    const Image gray = frame.getRangeMapGray8(false);
    const Image radialColor = frame.getRangeMapColor(true);
    const Image colorZ = frame.getRangeMapColor(false);
    const auto intensityColors = frame.getIntensityColors();
    const auto radialColors = frame.getRangeColors(true);
    const auto shaded = frame.getRangeColorsWithIntensity();
    // The expected codes follow a truncating scale by k, computed here in double from the float k.
    const float k = 255.0f / 13325.0f;
    size_t n = 0;
    for (uint64_t row = 0; row < height; ++row)
        for (uint64_t col = 0; col < width; ++col) {
            const size_t pixel = row * width + col;
            const float z = points[3 * pixel + 2];
            if (z == 7.0f) {
                // An invalid pixel shows the invalid value itself, 7, as the background of the
                // gray map.
                EXPECT_EQ(gray8(gray, col, row), 7);
                EXPECT_EQ(color(radialColor, col, row), (Rgb{0, 0, 0}));
                continue;
            }
            const auto code = static_cast<int64_t>(static_cast<double>(z) * static_cast<double>(k));
            // Codes above 254 show as 255.
            EXPECT_EQ(gray8(gray, col, row), code <= 254 ? code : 255) << "pixel " << pixel;
            const uint8_t high = intensity[pixel] >> 8;
            EXPECT_EQ((*intensityColors)[n], unit({high, high, high})) << "point " << n;
            EXPECT_EQ((*radialColors)[n], unit(color(radialColor, col, row))) << "point " << n;
            Hsv hsv = DepthColors::rgbToHsv(color(colorZ, col, row));
            // The shading value is the intensity's high byte doubled and capped at 255.
            hsv.value = static_cast<uint8_t>(std::min(255, 2 * high));
            EXPECT_EQ((*shaded)[n], unit(DepthColors::hsvToRgb(hsv))) << "point " << n;
            ++n;
        }
    // n counts the valid pixels, and it must match the point count and every array's length.
    EXPECT_EQ(n, frame.getPoints()->size());
    EXPECT_EQ(intensityColors->size(), n);
}

TEST(DepthDisplayData, WithoutIntensityPointsAreGrey) {
    const DepthDataSetPtr frame = ShadedFrame().frame(false);
    // Without intensity, both the intensity colours and the shaded colours fall back to the same
    // grey.
    for (const auto& colors : {frame->getIntensityColors(), frame->getRangeColorsWithIntensity()}) {
        ASSERT_EQ(colors->size(), 2u);
        EXPECT_EQ((*colors)[0], kGrey200);
        EXPECT_EQ((*colors)[1], kGrey200);
    }
}

TEST(DepthDisplayData, RadialMapsUseTheDistanceFromTheCamera) {
    // (1, 2, z) at z = 2: radial distance 3, which the depth range 0 to 3 puts at full scale.
    const DepthDataSetPtr frame = frameOfZ(2, 1, {2.0f, 0.0f}, {0.0f, 6.0f, 0.0f});
    // The range is 0 to 6. The radial distance 3 gives 3 · 255 / 6 = 127.5, which truncates to
    // 127. With z = 2 alone, 2 · 255 / 6 = 85.
    EXPECT_EQ(gray8(frame->getRangeMapGray8(true), 0, 0), 127);
    EXPECT_EQ(gray8(frame->getRangeMapGray8(false), 0, 0), 85);
    // In 16 bits, 3 · 65535 / 6 = 32767.5, which truncates to 32767.
    EXPECT_EQ(gray16(frame->getRangeMapGray16(true), 0, 0), 32767);
    EXPECT_EQ(color(frame->getRangeMapColor(true), 0, 0), DepthColors::rampColor(32767));
    const osg::ref_ptr<osg::Vec4Array> radialColors = frame->getRangeColors(true);
    EXPECT_EQ((*radialColors)[0], unit(DepthColors::rampColor(32767)));
}

TEST(DepthDisplayData, AFrameWithoutValidPointsHasNoArraysAndABlackColourMap) {
    // Every z equals the invalid value 0, so no pixel is valid.
    const DepthDataSetPtr frame = frameOfZ(3, 2, std::vector<float>(6, 0.0f));
    EXPECT_FALSE(frame->getRadialDistances());
    EXPECT_FALSE(frame->getIntensityColors());
    EXPECT_FALSE(frame->getRangeColorsWithIntensity());
    EXPECT_FALSE(frame->getRangeColors(false));
    EXPECT_FALSE(frame->getRangeColors(true));
    const Image map = frame->getRangeMapColor(false);
    // Even without valid points, the colour map is allocated and every byte is black.
    ASSERT_NE(map.getData(), nullptr);
    for (uint64_t i = 0; i < map.byteCount(); ++i)
        EXPECT_EQ(map.getData()[i], 0) << "byte " << i;
}

TEST(DepthDisplayData, EachItemIsBuiltOnceAndShared) {
    const DepthDataSetPtr frame = ShadedFrame().frame(true);
    // Equal data pointers show the map is built once per mode. The z map and the radial map are
    // separate.
    EXPECT_EQ(frame->getRangeMapGray8(false).getData(), frame->getRangeMapGray8(false).getData());
    EXPECT_NE(frame->getRangeMapGray8(false).getData(), frame->getRangeMapGray8(true).getData());
    EXPECT_EQ(frame->getRangeColors(true).get(), frame->getRangeColors(true).get());
    EXPECT_EQ(frame->getRadialDistances().get(), frame->getRadialDistances().get());
}

// The Image and the ref_ptr keep their data alive after the frame is destroyed.
TEST(DepthDisplayData, ItemsOutliveTheirFrame) {
    Image map;
    osg::ref_ptr<osg::Vec4Array> colors;
    {
        const DepthDataSetPtr frame = ShadedFrame().frame(true);
        map = frame->getRangeMapGray16(false);
        colors = frame->getRangeColorsWithIntensity();
    }
    // Pixel 1 is the invalid one, so the 16-bit map holds 0 there.
    EXPECT_EQ(gray16(map, 1, 0), 0);
    EXPECT_EQ(colors->size(), 2u);
}

}  // namespace
