// Frames that once made the frame model read past a part or convert a float to an
// integer it cannot hold. The sanitizer tree runs these with AddressSanitizer and with
// -fsanitize=float-cast-overflow on the frame model, so either fault fails the run.
#include "DepthColors.h"
#include "DepthDataSet.h"
#include "SyntheticFrame.h"

#include "FrameSources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

using frame_sources::frameOfZ;
using frame_sources::kInfinity;
using synthetic_frames::ConfidencePart;
using synthetic_frames::FrameSpec;
using synthetic_frames::SyntheticFrame;

uint16_t gray16(const Image& map, uint64_t col, uint64_t row) {
    uint16_t value = 0;
    std::memcpy(&value, map.getData() + row * map.getStride() + 2 * col, sizeof value);
    return value;
}

DepthColors::Rgb color(const Image& map, uint64_t col, uint64_t row) {
    const uint8_t* p = map.getData() + row * map.getStride() + 3 * col;
    return {p[0], p[1], p[2]};
}

void expectOutOfRange(const DepthDataSetPtr& frame, uint64_t col, uint64_t row, bool radial) {
    EXPECT_EQ(frame->getRangeMapGray8(radial).getData()[row * frame->getRangeMapGray8(radial).getStride() + col], 255);
    EXPECT_EQ(gray16(frame->getRangeMapGray16(radial), col, row), 65535);
    const DepthColors::Rgb blue = color(frame->getRangeMapColor(radial), col, row);
    EXPECT_EQ(blue.red, 0);
    EXPECT_EQ(blue.green, 0);
    EXPECT_EQ(blue.blue, 255);
}

TEST(DepthDataSetMended, EightBitConfidencePartsAreReadByteByByteAndWidened) {
    for (const ConfidencePart part : {ConfidencePart::Confidence8, ConfidencePart::Mono8}) {
        FrameSpec spec = FrameSpec::wall(1500);
        spec.confidence = part;
        const SyntheticFrame frame(spec);
        // The part is exactly one byte per pixel: a 16-bit read would run past its end.
        ASSERT_EQ(frame.confidencePart().size(), size_t{640} * 480);
        const DepthDataSetPtr data = frame.dataSet();
        const std::pair<unsigned, unsigned> pixels[] = {{0, 0}, {320, 240}, {639, 479}, {17, 400}};
        for (const auto& [col, row] : pixels)
            EXPECT_EQ(data->getConfidence(col, row), frame.confidencePart()[row * 640 + col] * 257);
    }
    // An odd width: rows of 3 bytes widen into rows of 8.
    const std::vector<uint8_t> confidence = {255, 0, 9, 1, 2, 3};
    const DepthDataSet data(3, 2, nullptr, {confidence.data(), DepthDataSet::ConfidenceSource::SampleBits::Eight},
                            nullptr, 0.0f, 13325.0f, 0.0f);
    EXPECT_EQ(data.getConfidence(0, 0), 65535);
    EXPECT_EQ(data.getConfidence(2, 1), 3 * 257);
}

// A depth range of zero width has no depth inside it: every valid point shows as out of
// range, white in the grey maps and blue in colour, also a point at exactly that depth.
TEST(DepthDataSetMended, AZeroWidthDepthRangeShowsEveryPointOutOfRange) {
    const DepthDataSetPtr frame = frameOfZ(4, 1, {999.0f, 1000.0f, 1001.0f, 0.0f}, {1000.0f, 1000.0f, 0.0f});
    for (const bool radial : {false, true})
        for (uint64_t col = 0; col < 3; ++col)
            expectOutOfRange(frame, col, 0, radial);
    EXPECT_EQ(frame->getRangeMapGray8(false).getData()[3], 0) << "the invalid pixel keeps the background";
    const osg::ref_ptr<osg::Vec4Array> colors = frame->getRangeColors(false);
    EXPECT_EQ((*colors)[1], osg::Vec4(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(frame->getRangeColorsWithIntensity()->size(), 3u);
}

TEST(DepthDataSetMended, InfiniteAndHugeDepthsAreOutOfRange) {
    const DepthDataSetPtr frame = frameOfZ(4, 1, {kInfinity, -kInfinity, 3e38f, -3e38f});
    for (const bool radial : {false, true})
        for (uint64_t col = 0; col < 4; ++col)
            expectOutOfRange(frame, col, 0, radial);
    EXPECT_EQ(frame->getRadialDistances()->at(0), kInfinity);
    // Infinite coordinates besides z, and depth ranges at the ends of the float range.
    const std::vector<float> points = {kInfinity, 0.0f, 5.0f, frame_sources::kNaN, 0.0f, 5.0f};
    const DepthDataSet sideways(2, 1, nullptr, {}, points.data(), -3e38f, 3e38f, 0.0f);
    EXPECT_EQ(sideways.getRangeMapGray8(true).getData()[0], 255);
    EXPECT_EQ(sideways.getRangeMapGray8(true).getData()[1], 255);
    EXPECT_EQ(sideways.getRangeMapGray16(false).getData()[0], 0);
    const DepthDataSet inverted(2, 1, nullptr, {}, points.data(), 3e38f, -3e38f, 0.0f);
    EXPECT_NE(inverted.getRangeMapColor(false).getData(), nullptr);
    const DepthDataSet unknownRange(2, 1, nullptr, {}, points.data(), frame_sources::kNaN, 100.0f, 0.0f);
    EXPECT_EQ(gray16(unknownRange.getRangeMapGray16(false), 0, 0), 65535);
}

TEST(DepthDataSetMended, AnInfiniteInvalidValueClampsTheBackground) {
    struct Case {
        float invalidValue;
        uint8_t background8;
        uint16_t background16;
    };
    for (const Case& c : {Case{kInfinity, 255, 65535}, Case{-kInfinity, 0, 0}, Case{3e38f, 255, 65535}}) {
        // The pixel at the invalid value has no point; the other one does.
        const DepthDataSetPtr frame = frameOfZ(2, 1, {c.invalidValue, 500.0f}, {0.0f, 13325.0f, c.invalidValue});
        EXPECT_EQ(frame->getPoints()->size(), 1u);
        EXPECT_EQ(frame->getRangeMapGray8(false).getData()[0], c.background8);
        EXPECT_EQ(gray16(frame->getRangeMapGray16(false), 0, 0), c.background16);
        EXPECT_EQ(frame->getRangeMapGray8(false).getData()[1], 9);
    }
}

}  // namespace
