/*
 * Tests PayloadBuilder, which hands out each part's place in a caller's buffer and then fills a
 * part table and a GenDC descriptor. It also tests GenDCDescriptorBuilder, which lays out that
 * descriptor on its own. The builder's states run Idle, then PartsSet after setParts, then
 * Building after begin, then Complete once nextPart has handed out every part; finish then copies
 * out the table and descriptor. Results are read back through testing_gendc::readContainer and
 * compared field by field, while GuardedBuffer catches writes outside the payload. For GenDC the
 * descriptor sits in the buffer in front of the pixel data; for MultiPart it is only copied out.
 */
#include "host/PayloadBuilder.h"
#include "host/PixelFormats.h"

#include "GenDCReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ProducerHost;

namespace {

// Fill value for the whole backing store, so any changed byte in a guard was written by the
// builder.
constexpr uint8_t kGuardByte = 0xA5;
constexpr size_t kGuardSize = 64;

// A consumer buffer with guard regions on both sides, so that a write past either end
// shows after the fact.
class GuardedBuffer {
public:
    // Backing store is the requested size plus kGuardSize bytes at each end, all set to
    // kGuardByte; data() points just past the front guard.
    explicit GuardedBuffer(size_t size) : bytes_(kGuardSize + size + kGuardSize, kGuardByte), size_(size) {}
    uint8_t* data() { return bytes_.data() + kGuardSize; }
    size_t size() const { return size_; }
    // Only the two guard regions are checked, so the payload itself may be written freely.
    bool guardsIntact() const {
        const auto isGuard = [](uint8_t b) { return b == kGuardByte; };
        return std::all_of(bytes_.begin(), bytes_.begin() + kGuardSize, isGuard) &&
               std::all_of(bytes_.end() - kGuardSize, bytes_.end(), isGuard);
    }
    // Checks every byte, payload included, for cases where the builder must not have written at
    // all.
    bool untouched() const {
        return std::all_of(bytes_.begin(), bytes_.end(), [](uint8_t b) { return b == kGuardByte; });
    }
    // offset is counted from data(), not from the front guard; the caller keeps offset + count
    // within size().
    bool holds(size_t offset, size_t count, uint8_t value) const {
        return std::all_of(bytes_.begin() + kGuardSize + offset, bytes_.begin() + kGuardSize + offset + count,
                           [value](uint8_t b) { return b == value; });
    }

private:
    std::vector<uint8_t> bytes_;
    size_t size_;
};

// Builds a PartDescriptor field by field. paddingY is not set here, and the part headers are
// expected to carry paddingY 0 for every part.
PartDescriptor part(uint64_t componentId, uint32_t pixelFormat, uint32_t width, uint32_t height, uint32_t offsetX = 0,
                    uint32_t offsetY = 0, uint16_t paddingX = 0) {
    PartDescriptor descriptor;
    descriptor.componentId = componentId;
    descriptor.pixelFormat = pixelFormat;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.offsetX = offsetX;
    descriptor.offsetY = offsetY;
    descriptor.paddingX = paddingX;
    return descriptor;
}

// The payload controller's three parts at the sensor's full size.
std::vector<PartDescriptor> threeFullSizeParts() {
    // Sizes are 640 * 480 * 12 = 3686400 bytes for the 96-bit part and 640 * 480 * 2 = 614400 for
    // each 16-bit part.
    return {part(ComponentId::Range, PixelFormat::Coord3D_ABC32f, 640, 480),
            part(ComponentId::Intensity, PixelFormat::Mono16, 640, 480),
            part(ComponentId::Confidence, PixelFormat::Confidence16, 640, 480)};
}

// Compares exactly the fields part() sets, so a descriptor handed out by nextPart can be matched
// with the configured one.
bool sameDescriptor(const PartDescriptor& a, const PartDescriptor& b) {
    return a.componentId == b.componentId && a.pixelFormat == b.pixelFormat && a.width == b.width &&
           a.height == b.height && a.offsetX == b.offsetX && a.offsetY == b.offsetY && a.paddingX == b.paddingX;
}

// Gives the data type each part table record must carry: component id 1 maps to 1, id 4 maps to 5,
// and any other id maps to 9.
int32_t expectedDataType(uint64_t componentId) {
    return componentId == 1 ? 1 : componentId == 4 ? 5 : 9;
}

// Describes one layout to build. gendcDescriptorSize is expected even for MultiPart, because
// finish still copies out a descriptor there.
struct LayoutCase {
    std::string name;
    std::vector<PartDescriptor> parts;
    PayloadFormat format;
    std::vector<uint64_t> sizes;    // each part's data size, worked out by hand
    uint64_t gendcDescriptorSize;   // the descriptor's size, also built for multi-part
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Checks every field of a descriptor against the parts it was built from, with the data
// laid out behind the descriptor in part order.
void expectDescriptor(const testing_gendc::Container& c, const LayoutCase& layout, uint64_t id, uint64_t timestamp) {
    const size_t n = layout.parts.size();
    const uint64_t totalData = std::accumulate(layout.sizes.begin(), layout.sizes.end(), uint64_t{0});
    EXPECT_EQ(c.signature, "GNDC");
    EXPECT_EQ(c.versionMajor, 1);
    EXPECT_EQ(c.versionMinor, 1);
    EXPECT_EQ(c.versionSubMinor, 0);
    EXPECT_EQ(c.reserved7, 0);
    EXPECT_EQ(c.headerType, 0x1000);
    EXPECT_EQ(c.flags, 1);
    // The offset table keeps one 8-byte slot even with no components, so an empty container's
    // header is 56 + 8 = 64 bytes.
    EXPECT_EQ(c.headerSize, 56 + 8 * std::max<size_t>(n, 1));
    EXPECT_EQ(c.id, id);
    EXPECT_EQ(c.variableFields, 0u);
    EXPECT_EQ(c.dataSize, totalData);
    EXPECT_EQ(c.descriptorSize, layout.gendcDescriptorSize);
    if (n > 0) {
        // With no components there is no data, so the data offset is not checked.
        EXPECT_EQ(c.dataOffset, layout.gendcDescriptorSize);
    }
    EXPECT_EQ(c.componentCount, n);
    ASSERT_EQ(c.components.size(), n);

    // Headers follow each other: the container's, then per part a component header
    // with one part slot and its part header.
    uint64_t header = c.headerSize;
    // Data starts right behind the descriptor, and each part follows the previous one.
    uint64_t data = layout.gendcDescriptorSize;
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE("component " + std::to_string(i));
        const PartDescriptor& p = layout.parts[i];
        const testing_gendc::ComponentHeader& component = c.components[i];
        EXPECT_EQ(c.componentOffsets[i], header);
        EXPECT_EQ(component.headerType, 0x2000);
        EXPECT_EQ(component.flags, 0);
        EXPECT_EQ(component.headerSize, 56u);
        EXPECT_EQ(component.reserved8, 0);
        EXPECT_EQ(component.groupId, 0);
        EXPECT_EQ(component.sourceId, 0);
        EXPECT_EQ(component.regionId, 0);
        EXPECT_EQ(component.regionOffsetX, p.offsetX);
        EXPECT_EQ(component.regionOffsetY, p.offsetY);
        EXPECT_EQ(component.timestamp, timestamp);
        EXPECT_EQ(component.typeId, p.componentId);
        EXPECT_EQ(component.format, p.pixelFormat);
        EXPECT_EQ(component.reserved44, 0);
        ASSERT_EQ(component.partCount, 1);
        // A one-part component header is 48 + 8 = 56 bytes, so its part header starts 56 bytes
        // after it.
        EXPECT_EQ(component.partOffsets[0], header + 56);

        const testing_gendc::Part2DHeader& part2d = component.parts[0];
        EXPECT_EQ(part2d.headerType, 0x4200);
        EXPECT_EQ(part2d.flags, 0);
        EXPECT_EQ(part2d.headerSize, 56u);
        EXPECT_EQ(part2d.format, p.pixelFormat);
        EXPECT_EQ(part2d.reserved12, 0);
        EXPECT_EQ(part2d.flowId, 0);
        // The flow offset is expected to equal the data offset for every part.
        EXPECT_EQ(part2d.flowOffset, data);
        EXPECT_EQ(part2d.dataSize, layout.sizes[i]);
        EXPECT_EQ(part2d.dataOffset, data);
        EXPECT_EQ(part2d.sizeX, p.width);
        EXPECT_EQ(part2d.sizeY, p.height);
        EXPECT_EQ(part2d.paddingX, p.paddingX);
        EXPECT_EQ(part2d.paddingY, 0);
        EXPECT_EQ(part2d.reserved52, 0u);
        // Steps past this component header and its part header. After the last part, this must
        // land exactly on the descriptor size.
        header += 56 + 56;
        data += layout.sizes[i];
    }
    EXPECT_EQ(header, layout.gendcDescriptorSize);
}

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesEveryPartAndDescribesIt) {
    const LayoutCase& layout = GetParam();
    const bool gendc = layout.format == PayloadFormat::GenDC;
    const uint64_t totalData = std::accumulate(layout.sizes.begin(), layout.sizes.end(), uint64_t{0});
    // Only GenDC puts the descriptor in the buffer, so MultiPart parts start at offset 0.
    const uint64_t descriptorInBuffer = gendc ? layout.gendcDescriptorSize : 0;

    PayloadBuilder builder;
    builder.setParts(layout.parts, layout.format);
    EXPECT_EQ(builder.state(), PayloadBuilder::State::PartsSet);
    EXPECT_EQ(builder.descriptorSize(), descriptorInBuffer);
    ASSERT_EQ(builder.requiredSize(), descriptorInBuffer + totalData);

    GuardedBuffer buffer(builder.requiredSize());
    builder.begin(buffer.size(), buffer.data());
    uint64_t place = descriptorInBuffer;
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        EXPECT_EQ(builder.state(), PayloadBuilder::State::Building);
        PartDescriptor handedOut;
        const gsl::span<uint8_t> span = builder.nextPart(&handedOut);
        EXPECT_TRUE(sameDescriptor(handedOut, layout.parts[i]));
        EXPECT_EQ(span.data(), buffer.data() + place);
        ASSERT_EQ(span.size(), layout.sizes[i]);
        // Fills each part with its index plus one, so later checks can tell the parts apart and
        // see that finish did not overwrite them.
        std::memset(span.data(), static_cast<int>(i + 1), span.size());
        place += span.size();
    }
    EXPECT_EQ(builder.state(), PayloadBuilder::State::Complete);
    // Asking past the last part returns an empty, null span and leaves the state Complete rather
    // than throwing.
    const gsl::span<uint8_t> none = builder.nextPart();
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(builder.state(), PayloadBuilder::State::Complete);

    const uint64_t id = 0x1122334455667788;
    const uint64_t timestamp = 0x0102030405060708;
    BufferPartTable table;
    table.records[9].width = 12345;  // every record is copied, the unused ones included
    std::vector<uint8_t> descriptor;
    // false asks for a normal finish, which needs Complete; ForcedFinishCopiesThePartsSoFar covers
    // true.
    builder.finish(id, timestamp, &table, &descriptor, false);

    ASSERT_EQ(table.count, layout.parts.size());
    place = descriptorInBuffer;
    // Records beyond the configured parts must come out zeroed, including record 9, which held
    // 12345 before finish.
    for (size_t i = 0; i < BufferPartTable::kMaxParts; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const BufferPartRecord& record = table.records[i];
        if (i >= layout.parts.size()) {
            EXPECT_EQ(record.base, nullptr);
            EXPECT_EQ(record.dataSize, 0u);
            EXPECT_EQ(record.dataType, 0);
            EXPECT_EQ(record.width, 0u);
            continue;
        }
        const PartDescriptor& p = layout.parts[i];
        EXPECT_EQ(record.base, buffer.data() + place);
        EXPECT_EQ(record.dataSize, layout.sizes[i]);
        EXPECT_EQ(record.dataType, expectedDataType(p.componentId));
        EXPECT_EQ(record.sourceId, 0u);
        EXPECT_EQ(record.dataFormat, p.pixelFormat);
        EXPECT_EQ(record.dataPurposeId, p.componentId);
        EXPECT_EQ(record.width, p.width);
        EXPECT_EQ(record.height, p.height);
        EXPECT_EQ(record.xOffset, p.offsetX);
        EXPECT_EQ(record.yOffset, p.offsetY);
        EXPECT_EQ(record.xPadding, p.paddingX);
        place += layout.sizes[i];
    }

    testing_gendc::Container copied;
    // An empty string from readContainer means the bytes parsed as a container.
    ASSERT_EQ(testing_gendc::readContainer(descriptor.data(), descriptor.size(), copied), "");
    EXPECT_EQ(descriptor.size(), layout.gendcDescriptorSize);
    expectDescriptor(copied, layout, id, timestamp);

    // The pixels stay where the parts were handed out; for GenDC the descriptor is in
    // front of them and equals the copy.
    place = descriptorInBuffer;
    // The fill values must still be in place, so neither finish nor the descriptor write touched
    // the pixel data.
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        EXPECT_TRUE(buffer.holds(place, layout.sizes[i], static_cast<uint8_t>(i + 1))) << "part " << i;
        place += layout.sizes[i];
    }
    if (gendc) {
        testing_gendc::Container inBuffer;
        ASSERT_EQ(testing_gendc::readContainer(buffer.data(), buffer.size(), inBuffer), "");
        expectDescriptor(inBuffer, layout, id, timestamp);
        // The descriptor in the buffer must match the copied-out one byte for byte.
        EXPECT_EQ(std::memcmp(buffer.data(), descriptor.data(), descriptor.size()), 0);
    }
    EXPECT_TRUE(buffer.guardsIntact());
}

// Sizes: (width * bits * height) / 8 without line padding, else height * (width * bits / 8
// + padding); descriptor: 56 + 8 * max(n, 1) + n * (48 + 8) + n * 56.
INSTANTIATE_TEST_SUITE_P(
    Parts, Layout,
    testing::Values(
        LayoutCase{"ThreeFullSizeMultiPart", threeFullSizeParts(), PayloadFormat::MultiPart, {3686400, 614400, 614400}, 416},
        LayoutCase{"ThreeFullSizeGenDC", threeFullSizeParts(), PayloadFormat::GenDC, {3686400, 614400, 614400}, 416},
        LayoutCase{"OneGenDC", {part(ComponentId::Intensity, PixelFormat::Mono16, 4, 3, 2, 1)}, PayloadFormat::GenDC, {24}, 176},
        LayoutCase{"OnePaddedMultiPart",
                   {part(ComponentId::Confidence, PixelFormat::Confidence8, 4, 3, 0, 0, 2)},
                   PayloadFormat::MultiPart,
                   {18},
                   176},
        LayoutCase{"TwoGenDC",
                   {part(ComponentId::Range, PixelFormat::Coord3D_C16, 7, 5, 16, 8),
                    part(ComponentId::Confidence, PixelFormat::Confidence8, 7, 5, 16, 8, 3)},
                   PayloadFormat::GenDC,
                   {70, 50},
                   296},
        LayoutCase{"TwoMultiPart",
                   {part(ComponentId::Intensity, PixelFormat::RGBa8, 5, 2),
                    part(ComponentId::Confidence, PixelFormat::Mono10, 3, 3, 0, 0, 1)},
                   PayloadFormat::MultiPart,
                   {40, 21},
                   296},
        LayoutCase{"ThreeOddSizesGenDC",
                   {part(ComponentId::Range, PixelFormat::Coord3D_ABC32f, 3, 1, 1, 2),
                    part(ComponentId::Intensity, PixelFormat::RGB8, 3, 3, 3, 4, 1),
                    part(ComponentId::Confidence, PixelFormat::Mono8, 5, 1, 5, 6)},
                   PayloadFormat::GenDC,
                   {36, 30, 5},
                   416},
        LayoutCase{"ThreeOddSizesMultiPart",
                   {part(ComponentId::Range, PixelFormat::Coord3D_ABC32f, 3, 1, 1, 2),
                    part(ComponentId::Intensity, PixelFormat::Mono12, 1, 1, 3, 4),
                    part(ComponentId::Confidence, PixelFormat::Confidence16, 1, 7, 5, 6, 5)},
                   PayloadFormat::MultiPart,
                   {36, 2, 49},
                   416},
        // An empty part still has its place, where the next part starts.
        LayoutCase{"EmptyMiddlePartMultiPart",
                   {part(ComponentId::Range, PixelFormat::Coord3D_C16, 2, 2),
                    part(ComponentId::Intensity, PixelFormat::Mono8, 0, 5),
                    part(ComponentId::Confidence, PixelFormat::Confidence8, 3, 1)},
                   PayloadFormat::MultiPart,
                   {8, 0, 3},
                   416}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// Pins the absolute offsets for the three full-size parts. The container header is 56 + 3 * 8 = 80
// bytes, and each component takes 56 + 56 = 112 bytes, so components start at 80, 192 and 304.
// Data starts at 416 and moves on by 3686400 and then 614400, for a total of 416 + 4915200 =
// 4915616.
TEST(PayloadBuilderLayout, FullSizeGenDCHasTheKnownOffsets) {
    PayloadBuilder builder;
    builder.setParts(threeFullSizeParts(), PayloadFormat::GenDC);
    EXPECT_EQ(builder.requiredSize(), 4915616u);
    EXPECT_EQ(builder.descriptorSize(), 416u);
    std::vector<uint8_t> descriptor;
    // writeDescriptor already works right after setParts, with no begin or finish.
    ASSERT_TRUE(builder.writeDescriptor(descriptor));
    testing_gendc::Container c;
    ASSERT_EQ(testing_gendc::readContainer(descriptor.data(), descriptor.size(), c), "");
    EXPECT_EQ(c.componentOffsets, (std::vector<uint64_t>{80, 192, 304}));
    ASSERT_EQ(c.components.size(), 3u);
    EXPECT_EQ(c.components[0].partOffsets[0], 136u);
    EXPECT_EQ(c.components[1].partOffsets[0], 248u);
    EXPECT_EQ(c.components[2].partOffsets[0], 360u);
    EXPECT_EQ(c.components[0].parts[0].dataOffset, 416u);
    EXPECT_EQ(c.components[1].parts[0].dataOffset, 3686816u);
    EXPECT_EQ(c.components[2].parts[0].dataOffset, 4301216u);

    // Reconfiguring from PartsSet is allowed, and MultiPart takes the descriptor out of the
    // required size.
    builder.setParts(threeFullSizeParts(), PayloadFormat::MultiPart);
    EXPECT_EQ(builder.requiredSize(), 4915200u);
    EXPECT_EQ(builder.descriptorSize(), 0u);
}

// With no parts, begin goes straight to Complete. The buffer then holds only a 64-byte descriptor:
// 56 bytes plus the one offset slot, which reads 0.
TEST(PayloadBuilderLayout, NoPartsIsCompleteAtOnce) {
    PayloadBuilder builder;
    builder.setParts({}, PayloadFormat::GenDC);
    EXPECT_EQ(builder.requiredSize(), 64u);
    GuardedBuffer buffer(64);
    builder.begin(buffer.size(), buffer.data());
    EXPECT_EQ(builder.state(), PayloadBuilder::State::Complete);
    EXPECT_EQ(builder.nextPart().size(), 0u);
    BufferPartTable table;
    // A null descriptor output is accepted; the descriptor still lands in the buffer, where it is
    // read back below.
    builder.finish(7, 9, &table, nullptr, false);
    EXPECT_EQ(table.count, 0u);

    testing_gendc::Container c;
    ASSERT_EQ(testing_gendc::readContainer(buffer.data(), buffer.size(), c), "");
    EXPECT_EQ(c.headerSize, 64u);
    EXPECT_EQ(c.descriptorSize, 64u);
    EXPECT_EQ(c.componentCount, 0u);
    EXPECT_EQ(c.componentOffsets, std::vector<uint64_t>{0});
    EXPECT_EQ(c.dataSize, 0u);
    EXPECT_EQ(c.id, 7u);
    EXPECT_TRUE(buffer.guardsIntact());
}

// --- configuration failures ---

template <typename Exception, typename Action>
void expectFailure(Action action, const std::string& message) {
    // Passes only if action throws Exception with exactly this message; an exception of another
    // type escapes and fails the test.
    try {
        action();
        ADD_FAILURE() << "no exception, expected \"" << message << "\"";
    } catch (const Exception& error) {
        EXPECT_EQ(error.what(), message);
    }
}

// Eleven parts are refused before anything changes, so the GenDC configuration stays usable; the
// refusals in RefusedConfiguration leave the builder Idle instead.
TEST(PayloadBuilderConfiguration, TooManyPartsKeepThePreviousConfiguration) {
    PayloadBuilder builder;
    builder.setParts(threeFullSizeParts(), PayloadFormat::GenDC);
    const std::vector<PartDescriptor> eleven(11, part(ComponentId::Intensity, PixelFormat::Mono8, 2, 2));
    expectFailure<std::runtime_error>([&] { builder.setParts(eleven, PayloadFormat::MultiPart); }, "Too many parts.");
    EXPECT_EQ(builder.state(), PayloadBuilder::State::PartsSet);
    EXPECT_EQ(builder.format(), PayloadFormat::GenDC);
    EXPECT_EQ(builder.requiredSize(), 4915616u);
    std::vector<uint8_t> descriptor;
    EXPECT_TRUE(builder.writeDescriptor(descriptor));
    EXPECT_EQ(descriptor.size(), 416u);

    // Ten is the most there is room for in the part table.
    const std::vector<PartDescriptor> ten(10, part(ComponentId::Intensity, PixelFormat::Mono8, 2, 2));
    // Ten Mono8 2x2 parts of 4 bytes each need 40 bytes, with no descriptor in the buffer for
    // MultiPart.
    builder.setParts(ten, PayloadFormat::MultiPart);
    EXPECT_EQ(builder.requiredSize(), 40u);
}

struct RefusedCase {
    std::string name;
    std::vector<PartDescriptor> parts;
    PayloadFormat format;
    bool logicError;  // else a runtime error
    std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedConfiguration : public testing::TestWithParam<RefusedCase> {};

// Starts from a good GenDC configuration to show that a refused one clears it.
TEST_P(RefusedConfiguration, LeavesTheBuilderIdle) {
    const RefusedCase& c = GetParam();
    PayloadBuilder builder;
    builder.setParts(threeFullSizeParts(), PayloadFormat::GenDC);
    if (c.logicError)
        expectFailure<std::logic_error>([&] { builder.setParts(c.parts, c.format); }, c.message);
    else
        expectFailure<std::runtime_error>([&] { builder.setParts(c.parts, c.format); }, c.message);
    EXPECT_EQ(builder.state(), PayloadBuilder::State::Idle);
    // A failed writeDescriptor also empties the vector instead of leaving its old bytes.
    std::vector<uint8_t> descriptor(3, 0xFF);
    EXPECT_FALSE(builder.writeDescriptor(descriptor));
    EXPECT_TRUE(descriptor.empty());
    // The buffer fits the old configuration, so begin's refusal comes from the Idle state, not
    // from the size.
    GuardedBuffer buffer(4915616);
    expectFailure<std::logic_error>(
        [&] { builder.begin(buffer.size(), buffer.data()); },
        "Invalid state transition requested. Payload builder either already building or no part descriptor set.");
    EXPECT_TRUE(buffer.untouched());
}

// Component id 2 and payload format 2 are logic errors; an unknown pixel format, a height of
// 0x80000000 and sizes past 64 bits are runtime errors. In SumBeyond64Bits, each Mono8 part of
// 0xFFFFFFFF * 0x7FFFFFFF bytes fits on its own, but three of them overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedConfiguration,
    testing::Values(
        RefusedCase{"ComponentTwo", {part(2, PixelFormat::Mono8, 4, 4)}, PayloadFormat::MultiPart, true, "Unsupported component ID"},
        RefusedCase{"ComponentTwoAfterAGoodOne",
                    {part(ComponentId::Range, PixelFormat::Coord3D_C16, 4, 4), part(2, PixelFormat::Mono8, 4, 4)},
                    PayloadFormat::GenDC,
                    true,
                    "Unsupported component ID"},
        RefusedCase{"FormatTwo", {part(ComponentId::Range, PixelFormat::Coord3D_C16, 4, 4)}, static_cast<PayloadFormat>(2),
                    true, "Unsupported output buffer payload format."},
        RefusedCase{"UnknownPixelFormat", {part(ComponentId::Intensity, 0x01080002, 4, 4)}, PayloadFormat::GenDC, false,
                    "Pixel format is not yet supported."},
        RefusedCase{"NegativeHeight", {part(ComponentId::Intensity, PixelFormat::Mono8, 4, 0x80000000u)}, PayloadFormat::GenDC,
                    false,
                    "The unsigned height parameter value exceeds the maximum allowed value. Probably a negative value has "
                    "been passed."},
        RefusedCase{"PartBeyond64Bits",
                    {part(ComponentId::Range, PixelFormat::Coord3D_ABC32f, 0xFFFFFFFFu, 0x7FFFFFFFu)},
                    PayloadFormat::MultiPart, false, "Part data size exceeds the 64-bit range."},
        RefusedCase{"SumBeyond64Bits",
                    std::vector<PartDescriptor>(3, part(ComponentId::Intensity, PixelFormat::Mono8, 0xFFFFFFFFu, 0x7FFFFFFFu)),
                    PayloadFormat::MultiPart, false, "Payload size exceeds the 64-bit range."}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// --- buffers and states ---

class ShortBuffer : public testing::TestWithParam<PayloadFormat> {};

TEST_P(ShortBuffer, IsRefusedWithoutAWriteAndKeepsThePayloadInProgress) {
    PayloadBuilder builder;
    builder.setParts(threeFullSizeParts(), GetParam());
    const uint64_t required = builder.requiredSize();

    // A buffer just one byte short of requiredSize must already be refused.
    GuardedBuffer tooSmall(required - 1);
    expectFailure<std::runtime_error>([&] { builder.begin(tooSmall.size(), tooSmall.data()); },
                                      "Insufficient output buffer format");
    EXPECT_EQ(builder.state(), PayloadBuilder::State::PartsSet);

    // Refused in the middle of a payload, the payload goes on in its own buffer.
    GuardedBuffer buffer(required);
    // From here the payload is in progress in the full-size buffer.
    builder.begin(buffer.size(), buffer.data());
    const gsl::span<uint8_t> first = builder.nextPart();
    expectFailure<std::runtime_error>([&] { builder.begin(tooSmall.size(), tooSmall.data()); },
                                      "Insufficient output buffer format");
    EXPECT_EQ(builder.state(), PayloadBuilder::State::Building);
    const gsl::span<uint8_t> second = builder.nextPart();
    // The second part follows the first in the original buffer, so the refused begin neither
    // replaced the buffer nor restarted the payload.
    EXPECT_EQ(second.data(), first.data() + first.size());
    builder.nextPart();
    // finish accepts null table and descriptor outputs.
    builder.finish(1, 2, nullptr, nullptr, false);

    EXPECT_TRUE(tooSmall.untouched());
    EXPECT_TRUE(buffer.guardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Formats, ShortBuffer, testing::Values(PayloadFormat::MultiPart, PayloadFormat::GenDC),
                         [](const testing::TestParamInfo<PayloadFormat>& info) {
                             return info.param == PayloadFormat::GenDC ? "GenDC" : "MultiPart";
                         });

TEST(PayloadBuilderStates, RefuseStepsOutOfOrder) {
    const std::string cannotBuild =
        "Invalid state transition requested. Payload builder either already building or no part descriptor set.";
    const std::string notBuilding = "Invalid state transition requested. Payload builder not yet in 'building' state.";
    const std::string notComplete = "Cannot finish payload buffer, add all parts first.";
    GuardedBuffer buffer(4915616);

    PayloadBuilder builder;
    // From Idle, neither begin, nextPart nor finish is allowed.
    expectFailure<std::logic_error>([&] { builder.begin(buffer.size(), buffer.data()); }, cannotBuild);
    expectFailure<std::logic_error>([&] { builder.nextPart(); }, notBuilding);
    expectFailure<std::logic_error>([&] { builder.finish(0, 0, nullptr, nullptr, false); }, notComplete);

    builder.setParts(threeFullSizeParts(), PayloadFormat::GenDC);
    expectFailure<std::logic_error>([&] { builder.nextPart(); }, notBuilding);
    expectFailure<std::logic_error>([&] { builder.finish(0, 0, nullptr, nullptr, false); }, notComplete);

    builder.begin(buffer.size(), buffer.data());
    builder.nextPart();
    // Finishing before all parts are out is refused, and the payload stays Building.
    expectFailure<std::logic_error>([&] { builder.finish(0, 0, nullptr, nullptr, false); }, notComplete);
    EXPECT_EQ(builder.state(), PayloadBuilder::State::Building);

    // A new begin restarts the payload from the first part.
    builder.begin(buffer.size(), buffer.data());
    // 416 is the GenDC descriptor size, so the first part is handed out again.
    EXPECT_EQ(builder.nextPart().data(), buffer.data() + 416);
    builder.nextPart();
    builder.nextPart();
    builder.finish(0, 0, nullptr, nullptr, false);
    EXPECT_EQ(builder.state(), PayloadBuilder::State::Complete);

    // The next payload starts from Complete.
    builder.begin(buffer.size(), buffer.data());
    // begin is accepted from Complete as well as from PartsSet.
    EXPECT_EQ(builder.state(), PayloadBuilder::State::Building);

    // reset returns to Idle and drops the configuration, so requiredSize reads 0.
    builder.reset();
    EXPECT_EQ(builder.state(), PayloadBuilder::State::Idle);
    EXPECT_EQ(builder.requiredSize(), 0u);
    expectFailure<std::logic_error>([&] { builder.nextPart(); }, notBuilding);
    EXPECT_TRUE(buffer.guardsIntact());
}

TEST(PayloadBuilderStates, ForcedFinishCopiesThePartsSoFar) {
    PayloadBuilder builder;
    builder.setParts(threeFullSizeParts(), PayloadFormat::GenDC);
    GuardedBuffer buffer(builder.requiredSize());
    builder.begin(buffer.size(), buffer.data());
    builder.nextPart();

    BufferPartTable table;
    std::vector<uint8_t> descriptor;
    // A forced finish (last argument true) copies out the table and descriptor for the parts so
    // far, but does not end the payload: the state stays Building.
    builder.finish(5, 6, &table, &descriptor, true);
    EXPECT_EQ(builder.state(), PayloadBuilder::State::Building);
    EXPECT_EQ(table.count, 3u);
    // Part 0 sits behind the 416-byte descriptor with its full 640 * 480 * 12 = 3686400 bytes.
    EXPECT_EQ(table.records[0].base, buffer.data() + 416);
    EXPECT_EQ(table.records[0].dataSize, 3686400u);
    // Parts not handed out have their description but no place yet.
    EXPECT_EQ(table.records[1].base, nullptr);
    EXPECT_EQ(table.records[1].dataSize, 0u);
    EXPECT_EQ(table.records[1].dataType, 1);
    EXPECT_EQ(table.records[2].dataPurposeId, 6u);
    EXPECT_EQ(descriptor.size(), 416u);
    testing_gendc::Container c;
    ASSERT_EQ(testing_gendc::readContainer(buffer.data(), buffer.size(), c), "");
    // The forced finish also wrote the descriptor into the buffer, with this frame's id and
    // timestamp.
    EXPECT_EQ(c.id, 5u);
    EXPECT_EQ(c.components[2].timestamp, 6u);

    // The next frame stops after its first part too: the parts it never reached have
    // no place, not the previous frame's.
    builder.nextPart();
    // Handing out the remaining parts lets a normal finish complete the first frame.
    builder.nextPart();
    builder.finish(7, 8, &table, nullptr, false);
    GuardedBuffer next(builder.requiredSize());
    builder.begin(next.size(), next.data());
    builder.nextPart();
    // The forced finish after one part of the new buffer must not reuse the places from the
    // earlier frame.
    builder.finish(9, 10, &table, nullptr, true);
    EXPECT_EQ(table.records[0].base, next.data() + 416);
    EXPECT_EQ(table.records[1].base, nullptr);
    EXPECT_EQ(table.records[1].dataSize, 0u);
    EXPECT_EQ(table.records[2].base, nullptr);
    EXPECT_EQ(table.records[2].dataSize, 0u);
    EXPECT_TRUE(buffer.guardsIntact());
    EXPECT_TRUE(next.guardsIntact());
}

// The span library would end the process on these; the builder must throw instead.
TEST(PayloadBuilderStates, BrokenBuffersThrowInsteadOfEndingTheProcess) {
    PayloadBuilder builder;
    builder.setParts(threeFullSizeParts(), PayloadFormat::GenDC);
    // A null buffer of the right size passes begin; the failure shows only when nextPart would
    // hand out a span over it.
    builder.begin(builder.requiredSize(), nullptr);
    EXPECT_THROW(builder.nextPart(), std::logic_error);
    EXPECT_EQ(builder.state(), PayloadBuilder::State::Building);
    // A forced finish over a null buffer also throws logic_error.
    EXPECT_THROW(builder.finish(0, 0, nullptr, nullptr, true), std::logic_error);

    // Forced before any buffer was given, or after a reset that emptied the descriptor.
    builder.setParts(threeFullSizeParts(), PayloadFormat::GenDC);
    // setParts from Building goes back to PartsSet; forcing a finish there, before any buffer,
    // throws.
    EXPECT_THROW(builder.finish(0, 0, nullptr, nullptr, true), std::logic_error);
    builder.reset();
    std::vector<uint8_t> descriptor;
    // After reset the descriptor is empty, so copying it out throws std::out_of_range.
    EXPECT_THROW(builder.finish(0, 0, nullptr, &descriptor, true), std::out_of_range);
    BufferPartTable table;
    table.count = 99;
    // With a table output, the forced finish throws logic_error and leaves the table's count at 0,
    // not the stale 99.
    EXPECT_THROW(builder.finish(0, 0, &table, nullptr, true), std::logic_error);
    EXPECT_EQ(table.count, 0u);
}

// writeDescriptor serves a descriptor with id 0 and timestamps 0, whatever finish last wrote.
// Before setParts, it returns false and empties its vector.
TEST(PayloadBuilderDescriptorRegister, ServesTheDescriptorWithoutFrameValues) {
    PayloadBuilder builder;
    std::vector<uint8_t> descriptor(416, 0xFF);
    EXPECT_FALSE(builder.writeDescriptor(descriptor));
    EXPECT_TRUE(descriptor.empty());

    for (PayloadFormat format : {PayloadFormat::MultiPart, PayloadFormat::GenDC}) {
        builder.setParts(threeFullSizeParts(), format);
        GuardedBuffer buffer(builder.requiredSize());
        builder.begin(buffer.size(), buffer.data());
        builder.nextPart();
        builder.nextPart();
        builder.nextPart();
        std::vector<uint8_t> perFrame;
        // finish's descriptor copy carries id 0xABCDEF and timestamp 0x123456, for MultiPart as
        // well as GenDC.
        builder.finish(0xABCDEF, 0x123456, nullptr, &perFrame, false);

        // The frame's values went into the copies only.
        ASSERT_TRUE(builder.writeDescriptor(descriptor));
        testing_gendc::Container c;
        ASSERT_EQ(testing_gendc::readContainer(descriptor.data(), descriptor.size(), c), "");
        const LayoutCase layout{"", threeFullSizeParts(), format, {3686400, 614400, 614400}, 416};
        // Frame values stay 0 in the copy that writeDescriptor serves.
        expectDescriptor(c, layout, 0, 0);
        EXPECT_NE(perFrame, descriptor);
    }
}

// --- the descriptor builder on its own ---

TEST(GenDCDescriptorBuilder, LaysOutComponentsWithSeveralParts) {
    // beginContainer fixes the component count, addComponent opens a component, and each addPart
    // adds a part to the open one; a component header grows by 8 bytes per part.
    GenDCDescriptorBuilder builder;
    builder.beginContainer(2);
    builder.addComponent(2, PixelFormat::Mono8, 1, 10, 20);
    // addPart's arguments are read back below as format, width, height, line padding, and padding
    // added once after the image.
    builder.addPart(PixelFormat::Mono8, 4, 2, 0, 0);
    builder.addPart(PixelFormat::Mono16, 4, 2, 0, 3);
    builder.addComponent(1, PixelFormat::Coord3D_C16, 4, 30, 40);
    builder.addPart(PixelFormat::Coord3D_C16, 2, 2, 1, 0);

    // 56 + 2 * 8, components of 48 + 16 and 48 + 8 bytes, three part headers.
    const uint64_t descriptorSize = 72 + 64 + 56 + 56 + 56 + 56;
    ASSERT_EQ(builder.descriptorSize(), descriptorSize);
    // Part sizes: Mono8 at 4x2 is 8; Mono16 at 4x2 with paddingY 3 is 16 + 3 = 19; Coord3D_C16 at
    // 2x2 with paddingX 1 is 2 * (4 + 1) = 10.
    EXPECT_EQ(builder.dataSize(), 8u + 19 + 10);
    EXPECT_EQ(builder.partDataSize(0, 1), 19u);
    EXPECT_EQ(builder.partDataOffset(0, 0), descriptorSize);
    EXPECT_EQ(builder.partDataOffset(0, 1), descriptorSize + 8);
    // Data follows the 360-byte descriptor in part order, at 360, 368 and 387.
    EXPECT_EQ(builder.partDataOffset(1, 0), descriptorSize + 27);
    std::vector<uint8_t> buffer(descriptorSize + builder.dataSize());
    EXPECT_EQ(builder.partDataPointer(1, 0, buffer.data()), buffer.data() + descriptorSize + 27);
    // A null base gives a null pointer rather than an offset from null.
    EXPECT_EQ(builder.partDataPointer(1, 0, nullptr), nullptr);
    // Asking for a part or component that was not added throws std::out_of_range.
    EXPECT_THROW(builder.partDataSize(1, 1), std::out_of_range);
    EXPECT_THROW(builder.partDataSize(2, 0), std::out_of_range);

    std::vector<uint8_t> out(descriptorSize);
    // write takes id 3 and timestamp 4. With false as the last argument, the container flags read
    // 0, while descriptors from PayloadBuilder carry 1.
    builder.write(out, 3, 4, false);
    testing_gendc::Container c;
    ASSERT_EQ(testing_gendc::readContainer(out.data(), out.size(), c), "");
    EXPECT_EQ(c.flags, 0);
    EXPECT_EQ(c.headerSize, 72u);
    ASSERT_EQ(c.components.size(), 2u);
    // Component 1 starts after the container header, component 0's 64-byte header and its two
    // 56-byte part headers: 72 + 64 + 112 = 248.
    EXPECT_EQ(c.componentOffsets, (std::vector<uint64_t>{72, 248}));
    EXPECT_EQ(c.components[0].headerSize, 64u);
    EXPECT_EQ(c.components[0].partOffsets, (std::vector<uint64_t>{136, 192}));
    EXPECT_EQ(c.components[1].partOffsets, (std::vector<uint64_t>{304}));
    EXPECT_EQ(c.components[0].parts[1].paddingY, 3);
    EXPECT_EQ(c.components[0].parts[1].dataOffset, descriptorSize + 8);
    EXPECT_EQ(c.components[1].parts[0].dataOffset, descriptorSize + 27);
    // The flow offset equals the data offset here too.
    EXPECT_EQ(c.components[1].parts[0].flowOffset, descriptorSize + 27);
    EXPECT_EQ(c.components[1].regionOffsetY, 40u);
    EXPECT_EQ(c.components[0].timestamp, 4u);
    EXPECT_EQ(c.components[1].timestamp, 4u);
}

TEST(GenDCDescriptorBuilder, RefusesMisuseAndShortDestinations) {
    GenDCDescriptorBuilder builder;
    std::vector<uint8_t> out(64, 0xEE);
    // An empty builder has nothing to write and throws std::out_of_range.
    EXPECT_THROW(builder.write(out, 0, 0, true), std::out_of_range);

    builder.beginContainer(1);
    // A part needs an open component, and a component beyond the count given to beginContainer is
    // refused.
    EXPECT_THROW(builder.addPart(PixelFormat::Mono8, 1, 1, 0, 0), std::logic_error);
    builder.addComponent(1, PixelFormat::Mono8, 1, 0, 0);
    EXPECT_THROW(builder.addComponent(1, PixelFormat::Mono8, 1, 0, 0), std::logic_error);
    builder.addPart(PixelFormat::Mono8, 1, 1, 0, 0);
    // A second part for this component is refused here.
    EXPECT_THROW(builder.addPart(PixelFormat::Mono8, 1, 1, 0, 0), std::logic_error);
    ASSERT_EQ(builder.descriptorSize(), 176u);

    GuardedBuffer tooShort(175);
    // One byte short of 176 is refused before any byte is written.
    EXPECT_THROW(builder.write(gsl::span<uint8_t>(tooShort.data(), tooShort.size()), 0, 0, true), std::out_of_range);
    EXPECT_TRUE(tooShort.untouched());

    // A failed part keeps its appended header bytes, as the layout says.
    builder.beginContainer(1);
    builder.addComponent(1, 0x12345678, 1, 0, 0);
    EXPECT_THROW(builder.addPart(0x12345678, 1, 1, 0, 0), std::runtime_error);
    // 176 = 56 + 8 + 56 + 56, the same size as a complete one-part container.
    EXPECT_EQ(builder.descriptorSize(), 176u);

    // reset clears both the descriptor size and the data size.
    builder.reset();
    EXPECT_EQ(builder.descriptorSize(), 0u);
    EXPECT_EQ(builder.dataSize(), 0u);
}

}  // namespace
