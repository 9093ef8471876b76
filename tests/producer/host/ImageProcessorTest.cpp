// The processing of whole frames: a flat wall in front of a pinhole camera with chosen
// intrinsics, through camera and consumer stream buffers and the payload builder, with the
// payload controller's settings played by a test double.
#include "host/ImageProcessor.h"

#include "FakeProcessingSettings.h"
#include "api/GenTLTrace.h"
#include "host/PixelFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace ProducerHost;

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr size_t kPixels = size_t{kWidth} * kHeight;
constexpr uint16_t kWall = 6554;  // 1000.0762939453125 mm
// The z the processor makes of the raw kWall, written out exactly so the tests can compare floats
// with EXPECT_EQ.
constexpr float kWallZ = 1000.0762939453125f;
constexpr uint16_t kIntensity = 1000;
// Every consumer byte starts as this value, so untouchedFrom finds any byte the processor wrote.
constexpr uint8_t kCanary = 0xA5;

using Settings = FakeProcessingSettings;

// Parts default to the full frame size; APartSmallerThanTheFrameIsNotWrittenPast passes a smaller
// one.
PartDescriptor Part(uint64_t component, uint32_t format, uint32_t width = kWidth, uint32_t height = kHeight) {
    return ProcessingPart(component, format, width, height);
}

class ImageProcessorTest : public testing::Test {
protected:
    void SetUp() override {
        // The global trace flags are cleared for each test and put back in TearDown, so other
        // tests see them as they were.
        savedFlags_ = g_traceFlags;
        g_traceFlags = 0;
        // Principal point at column 320, row 240 and focal length 500, as the expected points
        // show: the pixel at (240, 320) maps to x = y = 0.
        registers_ = PinholeCameraRegisters(320, 240, 500, kWidth, kHeight);
        // The consumer layout the accessors below rely on: three floats (12 bytes) per pixel of
        // points, then 2 bytes of intensity, then 2 of confidence.
        settings_->builder->setParts({Part(ComponentId::Range, PixelFormat::Coord3D_ABC32f),
                                      Part(ComponentId::Intensity, PixelFormat::Mono16),
                                      Part(ComponentId::Confidence, PixelFormat::Confidence16)},
                                     PayloadFormat::MultiPart);
        processor_.setup(registers_, settings_);

        // The wall, and one pixel without a measurement.
        range_.assign(kPixels, kWall);
        // A raw range of 0 stands for no measurement; pixel (10, 20) is the one the tests check
        // for the invalid point.
        range_[at(10, 20)] = 0;
        intensity_.assign(kPixels, kIntensity);
    }
    void TearDown() override { g_traceFlags = savedFlags_; }

    // Row-major index, for example at(10, 20) = 10 × 640 + 20 = 6420.
    static size_t at(uint32_t i, uint32_t j) { return size_t{i} * kWidth + j; }

    // The camera buffer as the grabber leaves it: the planes the settings say, back to back.
    // `memory` bytes of buffer (default: the planes and a spare pixel).
    void fillCamera(uint64_t width, uint64_t height, bool incomplete = false, uint64_t filled = UINT64_MAX,
                    size_t memory = SIZE_MAX) {
        // Only the planes the settings say the camera sends are stacked, range before intensity,
        // so a range-only camera has half the height.
        std::vector<uint16_t> image;
        if (settings_->cameraRange)
            image.insert(image.end(), range_.begin(), range_.end());
        if (settings_->cameraIntensity)
            image.insert(image.end(), intensity_.begin(), intensity_.end());
        // With both planes the default is 640 × 480 × 2 × 2 = 1228800 bytes, plus 2 for the spare
        // 16-bit pixel.
        if (memory == SIZE_MAX)
            memory = image.size() * 2 + 2;
        ASSERT_EQ(GC_ERR_SUCCESS, camera_.Announce(memory, nullptr, nullptr));
        // Copies no more than the announced memory holds, so a case with less memory than the
        // planes gets a truncated image.
        std::memcpy(camera_.GetMemory(), image.data(), std::min(memory, image.size() * 2));
        const uint64_t bytes = filled != UINT64_MAX ? filled : image.size() * 2;
        camera_.WriteFill([&](BufferFillState& fill) {
            fill.width = width;
            fill.height = height;
            fill.filledSize = bytes;
            fill.incomplete = incomplete;
            fill.frameId = 77;
            fill.timestamp = 123456;
            fill.newData = true;
        });
    }
    // A consumer buffer `extra` bytes beyond what the builder needs, all of it the canary.
    void announceConsumer(int64_t extra = 64) {
        // Signed arithmetic, so a negative extra, as in the one-byte-short case, yields a buffer
        // smaller than required.
        consumerSize_ = static_cast<size_t>(static_cast<int64_t>(settings_->builder->requiredSize()) + extra);
        ASSERT_EQ(GC_ERR_SUCCESS, consumer_.Announce(consumerSize_, nullptr, nullptr));
        std::memset(consumer_.GetMemory(), kCanary, consumerSize_);
    }
    const uint8_t* consumerBytes() { return static_cast<const uint8_t*>(consumer_.GetMemory()); }
    const float* points() { return reinterpret_cast<const float*>(consumerBytes()); }
    // Intensity starts after the point cloud at 12 bytes per pixel; confidence comes after that,
    // at 12 + 2 = 14 bytes per pixel.
    const uint16_t* intensityPart() { return reinterpret_cast<const uint16_t*>(consumerBytes() + kPixels * 12); }
    const uint16_t* confidencePart() {
        return reinterpret_cast<const uint16_t*>(consumerBytes() + kPixels * 14);
    }
    // Scans from offset to the end of the announced consumer buffer, including the extra bytes
    // beyond what the builder needs.
    bool untouchedFrom(size_t offset) {
        for (size_t k = offset; k < consumerSize_; ++k)
            if (consumerBytes()[k] != kCanary)
                return false;
        return true;
    }

    std::shared_ptr<NivraRegisters> registers_;
    std::shared_ptr<Settings> settings_ = std::make_shared<Settings>();
    ImageProcessor processor_;
    std::vector<uint16_t> range_, intensity_;
    CDefaultStreamBuffer camera_{0, 0};
    CDefaultStreamBuffer consumer_{1, 0};
    size_t consumerSize_ = 0;
    int32_t savedFlags_ = 0;
};

TEST_F(ImageProcessorTest, AFlatWallBecomesPointsOnTheRaysWithIntensityAndConfidence) {
    // The camera height is twice kHeight because the range and intensity planes are stacked.
    fillCamera(kWidth, kHeight * 2);
    announceConsumer();
    ASSERT_TRUE(processor_.process(camera_, consumer_));

    const auto point = [&](uint32_t i, uint32_t j, int c) { return points()[at(i, j) * 3 + c]; };
    EXPECT_EQ(point(240, 320, 0), 0.0f);
    EXPECT_EQ(point(240, 320, 1), 0.0f);
    EXPECT_EQ(point(240, 320, 2), kWallZ);
    // (420 − 320) / 500 × kWallZ = 0.2 × 1000.0762939453125 = 200.0152587890625, compared exactly.
    EXPECT_EQ(point(240, 420, 0), 200.0152587890625f);
    EXPECT_EQ(point(479, 639, 2), kWallZ);
    // Row 0 is 240 rows above the principal point, so y = −240 / 500 × z ≈ −480.04.
    EXPECT_NEAR(point(0, 0, 1), -240.0f / 500 * kWallZ, 1e-3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(point(10, 20, c), 0.0f) << "no measurement: the invalid point";

    EXPECT_EQ(intensityPart()[at(5, 5)], 12299) << "gamma table entry of 1000";
    EXPECT_EQ(confidencePart()[at(5, 5)], 500);
    EXPECT_EQ(confidencePart()[at(10, 20)], 0);
    // Nothing beyond the three parts is written; the 64 spare bytes keep the canary.
    EXPECT_TRUE(untouchedFrom(settings_->builder->requiredSize()));

    const BufferFillState fill = consumer_.ReadFill();
    EXPECT_EQ(fill.filledSize, settings_->builder->requiredSize());
    EXPECT_EQ(fill.dataSize, fill.filledSize);
    EXPECT_EQ(fill.payloadType, 0xAu);
    // The frame id and timestamp are the ones fillCamera put on the camera buffer, carried over to
    // the consumer.
    EXPECT_EQ(fill.frameId, 77u);
    EXPECT_EQ(fill.timestamp, 123456u);
    EXPECT_TRUE(fill.newData);
    EXPECT_FALSE(fill.incomplete);
    EXPECT_FALSE(fill.imagePresent);
    EXPECT_EQ(fill.pixelEndianness, 1);
    ASSERT_EQ(fill.partCount, 3u);
    EXPECT_EQ(fill.parts[0].dataPurposeId, ComponentId::Range);
    // Confidence takes 16 bits per pixel: 307200 × 2 = 614400 bytes.
    EXPECT_EQ(fill.parts[2].dataSize, kPixels * 2);
}

TEST_F(ImageProcessorTest, WithoutGammaTheIntensityIsCopied) {
    // With gamma off, the raw 1000 arrives unchanged instead of its table entry.
    settings_->gamma = false;
    fillCamera(kWidth, kHeight * 2);
    announceConsumer();
    ASSERT_TRUE(processor_.process(camera_, consumer_));
    EXPECT_EQ(intensityPart()[at(5, 5)], kIntensity);
    EXPECT_EQ(intensityPart()[kPixels - 1], kIntensity);
}

TEST_F(ImageProcessorTest, TheTransformMovesEveryValidPointAndNoInvalidOne) {
    settings_->transformed = true;
    settings_->transform[2] = 90;   // RotationZ
    settings_->transform[5] = 100;  // TranslationZ
    fillCamera(kWidth, kHeight * 2);
    announceConsumer();
    ASSERT_TRUE(processor_.process(camera_, consumer_));

    const auto point = [&](uint32_t i, uint32_t j, int c) { return points()[at(i, j) * 3 + c]; };
    // On the principal column x is exactly 0, which is also the invalid value of x: the
    // point is valid all the same, and is rotated (x, y) -> (-y, x) and moved by 100.
    const float y = (100.0f - 240.0f) * (1.0f / 500.0f) * kWallZ;
    EXPECT_NEAR(point(100, 320, 0), -y, 1e-3);
    EXPECT_NEAR(point(100, 320, 1), 0.0f, 1e-3);
    EXPECT_NEAR(point(100, 320, 2), kWallZ + 100, 1e-3);
    // The principal pixel, at x = y = 0, is only moved by the translation.
    EXPECT_NEAR(point(240, 320, 2), kWallZ + 100, 1e-3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(point(10, 20, c), 0.0f) << "the invalid point stays where it is";
}

TEST_F(ImageProcessorTest, SixteenBitRangeReplacesMissingMeasurementsByTheInvalidValue) {
    struct Case {
        float invalid;
        uint16_t expected;
    };
    // For 16-bit output the float invalid value is brought into range: above 65535 it saturates,
    // below 0 and NaN give 0, and fractions round, so 1234.5 becomes 1235.
    const Case cases[] = {{70000, 65535}, {-1, 0}, {1234.5f, 1235}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    // With only a range part, the output is one uint16 per pixel from offset 0.
    settings_->builder->setParts({Part(ComponentId::Range, PixelFormat::Coord3D_C16)}, PayloadFormat::MultiPart);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.invalid);
        settings_->invalid[2] = c.invalid;
        fillCamera(kWidth, kHeight * 2);
        announceConsumer();
        ASSERT_TRUE(processor_.process(camera_, consumer_));
        const auto* out = reinterpret_cast<const uint16_t*>(consumerBytes());
        EXPECT_EQ(out[at(10, 20)], c.expected);
        // A measured pixel keeps its raw value in the C16 output.
        EXPECT_EQ(out[at(10, 21)], kWall);
    }
}

TEST_F(ImageProcessorTest, AnIncompleteFrameGivesZeroPartsAndItsFlag) {
    // A height of 3 and 17 filled bytes fit no part, yet an incomplete frame is accepted, unlike
    // the refused cases below.
    fillCamera(kWidth, 3, true, 17);  // whatever the grabber got of it
    announceConsumer();
    ASSERT_TRUE(processor_.process(camera_, consumer_));
    const size_t required = settings_->builder->requiredSize();
    // Every byte up to the required size is zero.
    EXPECT_EQ(std::count(consumerBytes(), consumerBytes() + required, 0), static_cast<long>(required));
    EXPECT_TRUE(untouchedFrom(required));
    EXPECT_TRUE(consumer_.ReadFill().incomplete);
}

TEST_F(ImageProcessorTest, FramesAndBuffersThatDoNotFitAreRefusedWithoutWritingAByte) {
    struct Case {
        const char* what;
        uint64_t width, height;
        int64_t consumerExtra;
        uint64_t filled;  // UINT64_MAX: what the planes hold
        size_t memory;    // SIZE_MAX: room for the planes
    };
    // Each case changes one thing in a frame that fits; the width (1 << 32) + 640 becomes 640 if
    // cut to 32 bits, so it must be refused all the same.
    const Case cases[] = {
        {"consumer buffer one byte short", kWidth, kHeight * 2, -1, UINT64_MAX, SIZE_MAX},
        {"width grown during acquisition", 800, kHeight * 2, 64, UINT64_MAX, SIZE_MAX},
        {"width that wraps in 32 bits", (uint64_t{1} << 32) + kWidth, kHeight * 2, 64, UINT64_MAX, SIZE_MAX},
        {"filled size of another frame", kWidth, kHeight * 2, 64, kPixels * 4 - 2, SIZE_MAX},
        {"camera buffer smaller than its filled size", kWidth, kHeight * 2, 64, kPixels * 4, kPixels * 4 - 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fillCamera(c.width, c.height, false, c.filled, c.memory);
        announceConsumer(c.consumerExtra);
        EXPECT_FALSE(processor_.process(camera_, consumer_));
        // A refusal leaves the whole consumer buffer, from byte 0, as the canary.
        EXPECT_TRUE(untouchedFrom(0));
    }
}

TEST_F(ImageProcessorTest, APartSmallerThanTheFrameIsNotWrittenPast) {
    // The parts were laid out for a smaller region than the frame the camera sends.
    settings_->builder->setParts({Part(ComponentId::Intensity, PixelFormat::Mono16, 320, 240),
                                  Part(ComponentId::Range, PixelFormat::Coord3D_ABC32f, 320, 240)},
                                 PayloadFormat::MultiPart);
    fillCamera(kWidth, kHeight * 2);
    announceConsumer();
    // The parts are 320 × 240 while the camera sends 640 × 480, so the call fails; only the bytes
    // after the parts are checked.
    EXPECT_FALSE(processor_.process(camera_, consumer_));
    EXPECT_TRUE(untouchedFrom(settings_->builder->requiredSize()));
}

TEST_F(ImageProcessorTest, BothPlanesOfAnOddCameraHeightHaveItsHalfRoundedDown) {
    // A height of 961 gives 480 rows per plane after rounding down, which matches the parts, so
    // the call succeeds.
    fillCamera(kWidth, kHeight * 2 + 1);
    announceConsumer();
    EXPECT_TRUE(processor_.process(camera_, consumer_));
}

TEST_F(ImageProcessorTest, APartWhosePlaneTheCameraDoesNotSendFailsAndTheOthersAreMade) {
    settings_->cameraIntensity = false;
    // Only the range plane is sent, hence a height of kHeight.
    fillCamera(kWidth, kHeight);
    announceConsumer();
    // The intensity part has no plane to come from, so process fails, yet the point cloud is still
    // written and counted.
    EXPECT_FALSE(processor_.process(camera_, consumer_));
    EXPECT_EQ(points()[at(240, 320) * 3 + 2], kWallZ);
    const BufferFillState fill = consumer_.ReadFill();
    EXPECT_EQ(fill.filledSize, kPixels * 12) << "only the point cloud counts";
}

TEST_F(ImageProcessorTest, GammaTableAtHandComputedEntries) {
    const auto& gamma = processor_.gammaTable();
    // One entry for each 16-bit input value.
    ASSERT_EQ(gamma.size(), 65536u);
    EXPECT_EQ(gamma[0], 0);
    EXPECT_EQ(gamma[1], 776);
    EXPECT_EQ(gamma[2], 1024);
    EXPECT_EQ(gamma[1000], 12299);
    EXPECT_EQ(gamma[32768], 49666);
    EXPECT_EQ(gamma[65534], 65534);
    EXPECT_EQ(gamma[65535], 65534);
}

TEST(ImageProcessorWithoutSetup, RefusesToProcess) {
    ImageProcessor processor;
    CDefaultStreamBuffer camera(0, 0), consumer(1, 0);
    // Without setup, process refuses even buffers that have no memory announced.
    EXPECT_FALSE(processor.process(camera, consumer));
}

}  // namespace
