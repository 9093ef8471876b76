// The grab thread builds every frame's payload; none of that may allocate. This binary
// counts every allocation of the process, so it holds only this check.
#include "host/PayloadBuilder.h"
#include "host/PixelFormats.h"

#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ProducerHost;

class PerFrameAllocations : public testing::TestWithParam<PayloadFormat> {};

TEST_P(PerFrameAllocations, AreNone) {
    PayloadBuilder builder;
    const std::vector<PartDescriptor> parts = {
        {ComponentId::Range, PixelFormat::Coord3D_ABC32f, 640, 480, 0, 0, 0},
        {ComponentId::Intensity, PixelFormat::Mono16, 640, 480, 0, 0, 0},
        {ComponentId::Confidence, PixelFormat::Confidence16, 640, 480, 0, 0, 0}};
    builder.setParts(parts, GetParam());
    std::vector<uint8_t> buffer(builder.requiredSize());
    BufferPartTable table;
    std::vector<uint8_t> descriptor;
    std::vector<uint8_t> registerValue;
    // The first frame may size the caller's vectors; every later one must not allocate.
    builder.begin(buffer.size(), buffer.data());
    while (builder.nextPart().size() != 0) {
    }
    builder.finish(0, 0, &table, &descriptor, false);
    builder.writeDescriptor(registerValue);

    const size_t before = test_support::Allocations();
    for (uint64_t frame = 1; frame <= 100; ++frame) {
        builder.begin(buffer.size(), buffer.data());
        PartDescriptor part;
        while (builder.nextPart(&part).size() != 0) {
        }
        builder.finish(frame, frame * 1000, &table, &descriptor, false);
        builder.writeDescriptor(registerValue);
    }
    EXPECT_EQ(test_support::Allocations() - before, 0u);

    // Reconfiguring reuses the descriptor's reserved bytes too.
    builder.reset();
    const size_t beforeReconfiguration = test_support::Allocations();
    builder.setParts(parts, GetParam());
    EXPECT_EQ(test_support::Allocations() - beforeReconfiguration, 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, PerFrameAllocations, testing::Values(PayloadFormat::MultiPart, PayloadFormat::GenDC),
                         [](const testing::TestParamInfo<PayloadFormat>& info) {
                             return info.param == PayloadFormat::GenDC ? "GenDC" : "MultiPart";
                         });

}  // namespace
