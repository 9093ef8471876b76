#include "SyntheticFrame.h"

#include "DepthFrameCheck.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace synthetic_frames;
namespace PartPurpose = gentl_grab::PartPurpose;

TEST(SyntheticFrames, WallsAndTiltedPlanesAreWhatTheProducerDeliversForTheScene) {
    for (FrameSpec spec : {FrameSpec::wall(1234), FrameSpec::tiltedPlane(800, 4000)}) {
        // A corner of the full frame: the rays still leave the principal point at (320, 240).
        spec.width = 160;
        spec.height = 120;
        spec.intensityPattern = IntensityPattern::Camera;
        spec.scene.invalidEvery = 7;
        for (const bool gamma : {false, true}) {
            spec.scene.gammaCorrection = gamma;
            const SyntheticFrame frame(spec);
            const gentl_grab::DepthFrameVerdict verdict = gentl_grab::CheckDepthFrame(
                frame.parts(), spec.scene, {PartPurpose::Range, PartPurpose::Intensity, PartPurpose::Confidence});
            EXPECT_TRUE(verdict.ok()) << verdict.fault;
        }
    }
}

TEST(SyntheticFrames, ABoxFaceStandsInFrontOfTheWallOnThePixelRays) {
    const SyntheticFrame frame(FrameSpec::boxInFrontOfWall(700, 3000));
    const BoxFace box = *frame.spec().box;
    EXPECT_EQ(box.left, 160u);
    EXPECT_EQ(box.top, 120u);
    EXPECT_NEAR(frame.pointAt(320, 240).z, 700.0, 0.1);
    EXPECT_NEAR(frame.pointAt(159, 240).z, 3000.0, 0.1);
    EXPECT_NEAR(frame.pointAt(160, 120).z, 700.0, 0.1);
    EXPECT_NEAR(frame.pointAt(479, 359).z, 700.0, 0.1);
    EXPECT_NEAR(frame.pointAt(480, 359).z, 3000.0, 0.1);
    const Point corner = frame.pointAt(0, 0);
    const auto& scene = frame.spec().scene;
    EXPECT_NEAR(corner.x / corner.z, (0 - scene.principalPointU) / scene.focalLength, 1e-6);
    EXPECT_NEAR(corner.y / corner.z, (0 - scene.principalPointV) / scene.focalLength, 1e-6);
    EXPECT_EQ(frame.measuredPixels(), 640u * 480u);
}

TEST(SyntheticFrames, PatternsLeavePixelsWithoutMeasurement) {
    struct Case {
        InvalidPattern pattern;
        float invalidValue;
        uint32_t lowest, highest;
    };
    const Case cases[] = {
        {{InvalidPattern::None}, 0.0f, 64 * 48, 64 * 48},
        {{InvalidPattern::All}, 0.0f, 0, 0},
        {{InvalidPattern::Checkerboard}, std::nanf(""), 64 * 24, 64 * 24},
        {{InvalidPattern::Random, 50, 3}, 0.0f, 64 * 48 * 45 / 100, 64 * 48 * 55 / 100},
        {{InvalidPattern::Random, 100, 3}, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        FrameSpec spec = FrameSpec::wall(2000).withInvalidValue(c.invalidValue);
        spec.width = 64;
        spec.height = 48;
        spec.invalid = c.pattern;
        const SyntheticFrame frame(spec);
        EXPECT_GE(frame.measuredPixels(), c.lowest) << "pattern " << c.pattern.kind;
        EXPECT_LE(frame.measuredPixels(), c.highest) << "pattern " << c.pattern.kind;
        const DepthDataSetPtr data = frame.dataSet();
        EXPECT_EQ(data->getPoints()->size(), frame.measuredPixels());
        for (uint32_t row = 0; row < 48; ++row)
            for (uint32_t col = 0; col < 64; ++col) {
                const Point p = frame.pointAt(col, row);
                if (frame.hasMeasurement(col, row)) {
                    EXPECT_EQ(data->getPoint(col, row), osg::Vec3f(p.x, p.y, p.z));
                } else {
                    EXPECT_EQ(data->getPoint(col, row), osg::Vec3f(0, 0, 0));
                    EXPECT_TRUE(std::isnan(c.invalidValue) ? std::isnan(p.z) : p.z == c.invalidValue);
                    EXPECT_EQ(data->getConfidence(col, row), 0);
                }
            }
    }
}

TEST(SyntheticFrames, IntensityAndConfidenceArePartsOfTheirOwn) {
    const SyntheticFrame frame(FrameSpec::wall(1500));
    // The ramp spans the whole 16-bit range; the confidence is half of it where measured.
    EXPECT_EQ(frame.intensityAt(0, 0), 0);
    EXPECT_EQ(frame.intensityAt(639, 479), 65535);
    EXPECT_EQ(frame.confidenceAt(639, 479), 32768);
    const DepthDataSetPtr data = frame.dataSet();
    EXPECT_EQ(data->getIntensity(100, 200), frame.intensityAt(100, 200));
    EXPECT_EQ(data->getConfidence(100, 200), frame.confidenceAt(100, 200));

    FrameSpec eight = FrameSpec::wall(1500);
    eight.confidence = ConfidencePart::Confidence8;
    const SyntheticFrame narrow(eight);
    EXPECT_EQ(narrow.parts().back().pixelFormat, kConfidence8);
    EXPECT_EQ(narrow.parts().back().size, 640u * 480u);
    EXPECT_EQ(narrow.dataSet()->getConfidence(639, 479), 128 * 257);
}

TEST(SyntheticFrames, OptionalPartsCanBeLeftOut) {
    FrameSpec spec = FrameSpec::tiltedPlane(500, 900);
    spec.intensity = false;
    spec.confidence = ConfidencePart::None;
    const SyntheticFrame frame(spec);
    ASSERT_EQ(frame.parts().size(), 1u);
    EXPECT_EQ(frame.parts()[0].purposeId, PartPurpose::Range);
    EXPECT_EQ(frame.parts()[0].size, 640u * 480u * 12u);
    const DepthDataSetPtr data = frame.dataSet();
    EXPECT_EQ(data->getIntensityImage().getData(), nullptr);
    EXPECT_EQ(data->getConfidenceImage().getData(), nullptr);
    EXPECT_EQ(data->getDepthMax(), 13325.0f);
}

}  // namespace
