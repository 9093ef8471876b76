// The per-pixel kernels against answers worked out by hand: a flat wall in front of a
// pinhole camera, the gamma table, transforms, invalid points and confidence.
#include "host/DepthKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using namespace ProducerHost::depth;

TEST(DepthKernels, RangeStepsAreTheSinglePrecisionMillimetreScale) {
    // 65535 steps are exactly 10000 mm in float. 6554 steps give 1000.0763 mm, not 1000.
    EXPECT_EQ(65535.0f * RangeScale(), 10000.0f);
    EXPECT_EQ(6554.0f * RangeScale(), 1000.0762939453125f);
}

TEST(DepthKernels, AFlatWallLiesOnTheRaysAtItsDistance) {
    constexpr uint32_t kWidth = 640, kHeight = 480;
    // The ray tables give x = (column − 320) / 500 and y = (row − 240) / 500, so each point is the
    // ray times the range in millimetres.
    const RayTables rays = BuildRayTables(kWidth, kHeight, 320, 240, 500);
    std::vector<uint16_t> range(kWidth * kHeight, 6554);
    // A zero range marks no measurement, and the pixel gets the invalid point instead.
    range[5] = 0;  // no measurement
    std::vector<float> points(kWidth * kHeight * 3);
    const InvalidPoint invalid{-1, -2, -3};
    RangeToPointCloud(rays, kWidth, kHeight, range.data(), range.size(), points.data(), points.size(), invalid);
    const auto at = [&](uint32_t i, uint32_t j, int c) { return points[(i * kWidth + j) * 3 + c]; };
    EXPECT_EQ(at(240, 320, 0), 0.0f);
    EXPECT_EQ(at(240, 320, 1), 0.0f);
    // At the principal point both rays are 0, so only z carries the range.
    EXPECT_EQ(at(240, 320, 2), 1000.0762939453125f);
    EXPECT_EQ(rays.x[420], 0.2f);
    // 0.2 × 1000.0762939 = 200.0152588.
    EXPECT_EQ(at(240, 420, 0), 200.0152587890625f);
    for (uint32_t i : {0u, 100u, 479u})
        for (uint32_t j : {0u, 17u, 639u}) {
            if (i == 0 && j == 5)
                continue;
            const float z = at(i, j, 2);
            EXPECT_EQ(z, 1000.0762939453125f);
            EXPECT_NEAR(at(i, j, 0), (static_cast<float>(j) - 320) / 500 * z, 1e-3);
            EXPECT_NEAR(at(i, j, 1), (static_cast<float>(i) - 240) / 500 * z, 1e-3);
        }
    EXPECT_EQ(at(0, 5, 0), -1.0f);
    EXPECT_EQ(at(0, 5, 1), -2.0f);
    EXPECT_EQ(at(0, 5, 2), -3.0f);
}

// Each kernel checks its sizes and throws std::length_error instead of writing out of bounds. Here
// there are 47 floats for 16 points.
TEST(DepthKernels, KernelsNeverWritePastTheirParts) {
    const RayTables rays = BuildRayTables(4, 4, 2, 2, 100);
    std::vector<uint16_t> range(16, 100);
    std::vector<float> points(16 * 3 - 1);
    EXPECT_THROW(RangeToPointCloud(rays, 4, 4, range.data(), range.size(), points.data(), points.size(), {0, 0, 0}),
                 std::length_error);
    std::vector<float> enough(8 * 3 * 2);
    // The output is large enough, but the rays were built for width 4, so a width of 8 must be
    // refused.
    EXPECT_THROW(RangeToPointCloud(rays, 8, 2, range.data(), range.size(), enough.data(), enough.size(), {0, 0, 0}),
                 std::length_error)
        << "a width changed during acquisition outgrows the rays";
    // 15 output entries for 16 pixels.
    std::vector<uint16_t> out(15);
    EXPECT_THROW(CopyRange(range.data(), out.data(), 16, out.size(), 0), std::length_error);
    EXPECT_THROW(ComputeConfidence(16, range.data(), range.data(), out.data(), 16, out.size()), std::length_error);
    EXPECT_THROW(ApplyGamma(BuildGammaTable(), range.data(), out.data(), 16, out.size()), std::length_error);
}

TEST(DepthKernels, GammaTableAtHandComputedEntries) {
    const std::vector<uint16_t> gamma = BuildGammaTable();
    // One entry for each 16-bit intensity. The two top entries are both 65534.
    ASSERT_EQ(gamma.size(), 65536u);
    struct Entry {
        uint32_t index;
        uint16_t value;
    };
    for (const Entry& e : {Entry{0, 0}, Entry{1, 776}, Entry{2, 1024}, Entry{1000, 12299}, Entry{32768, 49666},
                           Entry{65534, 65534}, Entry{65535, 65534}})
        EXPECT_EQ(gamma[e.index], e.value) << e.index;
    std::vector<uint16_t> intensity{0, 1, 1000}, out(3);
    // ApplyGamma looks up each pixel in the table: 1 gives 776 and 1000 gives 12299.
    ApplyGamma(gamma, intensity.data(), out.data(), 3, out.size());
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 776, 12299}));
}

TEST(DepthKernels, TransformsRotateXThenYThenZThenTranslate) {
    const InvalidPoint invalid{0, 0, 0};
    std::vector<float> point{1, 0, 0};
    Transform aboutZ;
    // Angles are in degrees; 90 about Z turns (1,0,0) into (0,1,0).
    aboutZ.rotationZ = 90;
    TransformPoints(aboutZ, point.data(), 1, invalid);
    EXPECT_NEAR(point[0], 0, 1e-6);
    EXPECT_NEAR(point[1], 1, 1e-6);
    EXPECT_NEAR(point[2], 0, 1e-6);

    point = {0, 1, 0};
    Transform xThenLift;
    xThenLift.rotationX = 90;
    xThenLift.translationZ = 100;
    // 90 about X turns (0,1,0) into (0,0,1), and the translation then lifts z by 100, giving 101.
    TransformPoints(xThenLift, point.data(), 1, invalid);
    EXPECT_NEAR(point[0], 0, 1e-6);
    EXPECT_NEAR(point[1], 0, 1e-5);
    EXPECT_NEAR(point[2], 101, 1e-5);

    Transform lift;
    lift.translationZ = 5;
    // The invalid point stays; a valid point on the principal column (x = 0) moves.
    point = {0, 0, 0, 0, 2, 3};
    TransformPoints(lift, point.data(), 2, invalid);
    EXPECT_EQ(point, (std::vector<float>{0, 0, 0, 0, 2, 8}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    point = {nan, nan, nan};
    TransformPoints(lift, point.data(), 1, {nan, nan, nan});
    EXPECT_TRUE(std::isnan(point[2])) << "the NaN point is the invalid one";
}

TEST(DepthKernels, SixteenBitRangeReplacesZerosByTheRoundedInvalidValue) {
    struct Case {
        float invalid;
        uint16_t value;
    };
    // Rounds half up and clamps to 0..65535: 2.5 gives 3, 2.49 gives 2, 70000 gives 65535, −1
    // gives 0. NaN gives 0 and infinity gives 65535.
    for (const Case& c : {Case{70000, 65535}, Case{-1, 0}, Case{2.5f, 3}, Case{2.49f, 2},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0},
                          Case{std::numeric_limits<float>::infinity(), 65535}})
        EXPECT_EQ(RangeInvalidValue(c.invalid), c.value) << c.invalid;
    std::vector<uint16_t> range{0, 7, 0}, out(3);
    // Copies the range and puts the given value in place of each zero.
    CopyRange(range.data(), out.data(), 3, out.size(), 65535);
    EXPECT_EQ(out, (std::vector<uint16_t>{65535, 7, 65535}));
}

TEST(DepthKernels, ConfidenceFromIntensityWhereTheRangeIsValid) {
    std::vector<uint16_t> intensity{1000, 0, 1000, 65535}, range{5, 5, 0, 5}, out(4);
    // The confidence is intensity × 16 / scale where the range is nonzero and 0 elsewhere. With
    // scale 32: 1000 gives 500, and 65535 × 0.5 = 32767.5 rounds to 32768.
    ComputeConfidence(32, intensity.data(), range.data(), out.data(), 4, out.size());
    EXPECT_EQ(out, (std::vector<uint16_t>{500, 0, 0, 32768}));
    ComputeConfidence(1, intensity.data(), range.data(), out.data(), 4, out.size());
    EXPECT_EQ(out[3], 65535) << "saturated";
    // A scale of 0 sends every nonzero intensity to 65535; a zero intensity still gives 0.
    ComputeConfidence(0, intensity.data(), range.data(), out.data(), 4, out.size());
    EXPECT_EQ(out, (std::vector<uint16_t>{65535, 0, 0, 65535})) << "no scale: saturated, never infinity";
    // Without a range plane the intensity stands in for it.
    ComputeConfidence(32, intensity.data(), intensity.data(), out.data(), 4, out.size());
    EXPECT_EQ(out[1], 0);
}

// The rule itself, in double precision, against every intensity: the integer shortcut of the
// power-of-two scales and the general path must both give exactly its values.
TEST(DepthKernels, ConfidenceEqualsTheDoubleRuleForEveryIntensity) {
    // A range of 1 everywhere keeps every pixel valid, so only the intensity rule is tested.
    std::vector<uint16_t> intensity(65536), range(65536, 1), out(65536);
    for (uint32_t v = 0; v < 65536; ++v)
        intensity[v] = static_cast<uint16_t>(v);
    // Powers of two up to 1 << 31 take the integer shortcut; 3, 20, 33 and 1000 take the general
    // path.
    for (uint32_t scale : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 1024u, 1u << 20, 1u << 21, 1u << 31, 3u, 20u, 33u, 1000u}) {
        SCOPED_TRACE(scale);
        ComputeConfidence(scale, intensity.data(), range.data(), out.data(), out.size(), out.size());
        const double f = 16.0 / static_cast<double>(scale);
        int mismatches = 0;
        for (uint32_t v = 0; v < 65536; ++v) {
            // Adding the largest double below one half and truncating rounds half up, without
            // pushing values just under a half over the line.
            const double rounded = std::trunc(f * v + 0.49999999999999994);
            const uint16_t expected = static_cast<uint16_t>(std::min(rounded, 65535.0));
            mismatches += out[v] != expected;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// Runs `check` with the wide kernels where the processor has them, and with the baseline.
template <class Check>
void WithEveryInstructionSet(Check check) {
    // Widest instructions run first and baseline second. Afterwards the widest are restored, so
    // later tests are not left on the baseline.
    for (bool baseline : {false, true}) {
        SCOPED_TRACE(baseline ? "baseline instructions" : "widest instructions");
        UseBaselineInstructionsOnly(baseline);
        check();
    }
    UseBaselineInstructionsOnly(false);
}

TEST(DepthKernels, PointCloudLinesOfEveryWidthMatchThePerPixelRule) {
    // Widths around the four- and eight-pixel blocks, with invalid pixels among them.
    WithEveryInstructionSet([] {
    for (uint32_t width : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 13u, 17u}) {
        SCOPED_TRACE(width);
        const uint32_t height = 3;
        // Width and height of rays, principal point (1.5, 1), focal 7.
        const RayTables rays = BuildRayTables(width, height, 1.5f, 1, 7);
        std::vector<uint16_t> range(width * height);
        for (size_t k = 0; k < range.size(); ++k)
            range[k] = static_cast<uint16_t>(k % 3 == 1 ? 0 : 100 * k + 65000 * (k % 2));
        // One float of 42 lies past the size passed in; if a kernel writes past its part, the last
        // check catches it.
        std::vector<float> points(range.size() * 3 + 1, 42.0f);
        RangeToPointCloud(rays, width, height, range.data(), range.size(), points.data(), points.size() - 1,
                          {-1, -2, std::numeric_limits<float>::quiet_NaN()});
        for (uint32_t i = 0; i < height; ++i)
            for (uint32_t j = 0; j < width; ++j) {
                const size_t k = size_t{i} * width + j;
                const float z = static_cast<float>(range[k]) * RangeScale();
                if (range[k] == 0) {
                    EXPECT_EQ(points[3 * k], -1.0f);
                    EXPECT_EQ(points[3 * k + 1], -2.0f);
                    EXPECT_TRUE(std::isnan(points[3 * k + 2]));
                } else {
                    // Exact equality: each instruction set must give the same product as the
                    // per-pixel rule.
                    EXPECT_EQ(points[3 * k], rays.x[j] * z);
                    EXPECT_EQ(points[3 * k + 1], rays.y[i] * z);
                    EXPECT_EQ(points[3 * k + 2], z);
                }
            }
        EXPECT_EQ(points.back(), 42.0f);
    }
    });
}

TEST(DepthKernels, WideAndBaselineTransformsAgreeBitForBit) {
    // Valid points, points that share one or two coordinates with the invalid point, and the
    // invalid point itself, in a count that leaves a tail after the four-point blocks.
    const InvalidPoint invalid{0, 0, 0};
    std::vector<float> points;
    // Point k = 0 is (0,0,0), the invalid point itself. Other points share one or two zero
    // coordinates with it.
    for (int k = 0; k < 103; ++k) {
        const float x = k % 5 == 0 ? 0.0f : 0.37f * k - 11;
        const float y = k % 7 == 0 ? 0.0f : -0.11f * k;
        const float z = k % 3 == 0 ? 0.0f : 500.0f + k;
        points.insert(points.end(), {x, y, z});
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two points with a single NaN coordinate, which makes 105 points in all.
    points.insert(points.end(), {nan, 1, 2, 3, nan, 4});
    Transform t;
    t.rotationX = 12.5;
    t.rotationY = -31;
    t.rotationZ = 90;
    t.translationX = 1.25;
    t.translationZ = -100;
    const size_t count = points.size() / 3;
    std::vector<float> wide = points, baseline = points;
    TransformPoints(t, wide.data(), count, invalid);
    UseBaselineInstructionsOnly(true);
    TransformPoints(t, baseline.data(), count, invalid);
    UseBaselineInstructionsOnly(false);
    // Bitwise equality, so the wide and baseline kernels must round alike.
    EXPECT_EQ(std::memcmp(wide.data(), baseline.data(), wide.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(wide.data(), points.data(), 3 * sizeof(float)), 0) << "the invalid point stays";
    // Point 5 has x = 0 but nonzero y and z, so its z must change.
    EXPECT_NE(wide[3 * 5 + 2], points[3 * 5 + 2]) << "x = 0 alone does not make a point invalid";

    // With NaN as the invalid value, every point but the one of three NaN coordinates moves.
    std::vector<float> nanPoints = {nan, nan, nan, 1, 2, 3, nan, nan, 5, 0, 0, 0};
    const std::vector<float> before = nanPoints;
    WithEveryInstructionSet([&] {
        nanPoints = before;
        TransformPoints(t, nanPoints.data(), nanPoints.size() / 3, {nan, nan, nan});
        EXPECT_TRUE(std::isnan(nanPoints[0]) && std::isnan(nanPoints[1]) && std::isnan(nanPoints[2]));
        EXPECT_NE(nanPoints[5], 3.0f);
        EXPECT_NE(nanPoints[11], 0.0f);
    });
}

}  // namespace
