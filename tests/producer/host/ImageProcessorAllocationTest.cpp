// The grab thread processes every frame; none of that may allocate. This binary counts every
// allocation of the process, so it holds only this check.
#include "host/ImageProcessor.h"

#include "FakeProcessingSettings.h"
#include "host/PixelFormats.h"

#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

namespace {

using namespace ProducerHost;

// A small frame keeps twenty processed frames quick, because the check counts allocations and not
// pixels.
constexpr uint32_t kWidth = 64, kHeight = 48;

class ProcessingAllocations : public testing::TestWithParam<PayloadFormat> {};

TEST_P(ProcessingAllocations, AreNonePerFrame) {
    // Transformed output with a nonzero transform entry, so the per-frame path includes the point
    // transform as well.
    auto settings = std::make_shared<FakeProcessingSettings>();
    settings->transformed = true;
    settings->transform[0] = 10;
    settings->builder->setParts({ProcessingPart(ComponentId::Range, PixelFormat::Coord3D_ABC32f, kWidth, kHeight),
                                 ProcessingPart(ComponentId::Intensity, PixelFormat::Mono16, kWidth, kHeight),
                                 ProcessingPart(ComponentId::Confidence, PixelFormat::Confidence16, kWidth, kHeight)},
                                GetParam());
    ImageProcessor processor;
    processor.setup(PinholeCameraRegisters(32, 24, 50, kWidth, kHeight), settings);

    CDefaultStreamBuffer camera(0, 0), consumer(1, 0);
    // Two stacked 16-bit planes, range then intensity: 64 × 48 × 2 planes × 2 bytes = 12288 bytes,
    // which matches fill.height = kHeight * 2 below.
    const uint64_t rawBytes = uint64_t{kWidth} * kHeight * 2 * 2;
    ASSERT_EQ(GC_ERR_SUCCESS, camera.Announce(rawBytes, nullptr, nullptr));
    ASSERT_EQ(GC_ERR_SUCCESS, consumer.Announce(settings->builder->requiredSize(), nullptr, nullptr));
    auto* raw = static_cast<uint16_t*>(camera.GetMemory());
    // Every fifth sample is 0, a pixel without a measurement, so the invalid-point path runs too;
    // the other samples count up from 1000 and wrap in 16 bits.
    for (uint64_t k = 0; k < rawBytes / 2; ++k)
        raw[k] = static_cast<uint16_t>(k % 5 == 0 ? 0 : 1000 + k);

    // Read only after setup and both Announce calls, so their allocations are not counted against
    // the frames.
    const size_t before = test_support::Allocations();
    for (uint64_t frame = 1; frame <= 20; ++frame) {
        camera.WriteFill([&](BufferFillState& fill) {
            fill.width = kWidth;
            fill.height = kHeight * 2;
            fill.filledSize = rawBytes;
            fill.frameId = frame;
            // Every fourth frame is marked incomplete, which sends it down the zero-filling path;
            // both paths must stay free of allocations.
            fill.incomplete = frame % 4 == 0;
        });
        ASSERT_TRUE(processor.process(camera, consumer));
    }
    EXPECT_EQ(test_support::Allocations() - before, 0u);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, ProcessingAllocations,
                         testing::Values(PayloadFormat::MultiPart, PayloadFormat::GenDC));

}  // namespace
