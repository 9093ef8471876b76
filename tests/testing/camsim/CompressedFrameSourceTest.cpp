// Compressed transfer in the simulator: what the map shows and what the stream carries as
// the mode, the maker block's presence and the pixel format change.
#include <gtest/gtest.h>


#include "CameraFeatures.h"
#include "CameraModel.h"
#include "CompressedFrameSource.h"
#include "GvcpConstants.h"
#include "StreamPattern.h"

namespace camsim {
namespace {

// A small frame keeps the rendered payloads short.
constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 16;
// The tag that closes the compressed chunk, checked against the payload's trailer below.
constexpr std::uint32_t kCompressedChunkId = 0x2F909AEA;
const Peer kHost{0xA9FE0A01, 40000};

// Assembles a word low byte first: bytes 01 02 03 04 give 0x04030201. at() throws when fewer than
// four bytes remain.
std::uint32_t LittleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes.at(at)} | std::uint32_t{bytes.at(at + 1)} << 8 | std::uint32_t{bytes.at(at + 2)} << 16 |
           std::uint32_t{bytes.at(at + 3)} << 24;
}

// A big-endian word of the compression register map as a host reads it.
std::uint32_t MapWord(CameraModel& model, std::uint32_t offset) {
    // Each call reads the whole map and picks the big-endian word at a byte offset, unlike the
    // chunk trailer, which is little-endian.
    std::vector<std::uint8_t> map;
    EXPECT_EQ(model.ReadMemory(kHost, maker::kCompressionMapAddress, maker::kCompressionMapSize, map),
              gvcp::status::kSuccess);
    return std::uint32_t{map.at(offset)} << 24 | std::uint32_t{map.at(offset + 1)} << 16 |
           std::uint32_t{map.at(offset + 2)} << 8 | map.at(offset + 3);
}

// Only mode 1 or 2 with a maker block present and an 8-bit format compresses. Mode 3, an absent
// layout and Mono16 all send the plain image.
TEST(CamsimCompressedFrames, ModeMakerBlockAndPixelFormatDecideWhatTravels) {
    const std::vector<std::uint8_t> foreignDescriptor(40, 0x5A);
    const struct Case {
        const char* name;
        std::uint32_t mode;
        MakerLayout layout;
        std::uint32_t pixelFormat;
        std::vector<std::uint8_t> descriptor;  // the tester's, or none
        bool compressed;
    } cases[] = {
        {"off", 0, MakerLayout::BigEndian, kPixelFormatMono8, {}, false},
        {"mode 1", 1, MakerLayout::BigEndian, kPixelFormatMono8, {}, true},
        {"mode 2", 2, MakerLayout::BigEndian, kPixelFormatMono8, {}, true},
        {"mode 3 counts as off", 3, MakerLayout::BigEndian, kPixelFormatMono8, {}, false},
        {"no maker block", 1, MakerLayout::Absent, kPixelFormatMono8, {}, false},
        {"16-bit samples go plain", 1, MakerLayout::BigEndian, kPixelFormatMono16, {}, false},
        {"a tester's descriptor is advertised", 1, MakerLayout::BigEndian, kPixelFormatMono8, foreignDescriptor, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraSettings settings;
        settings.stream.width = kWidth;
        settings.stream.height = kHeight;
        settings.compression.mode = c.mode;
        settings.compression.layout = c.layout;
        settings.compression.descriptor = c.descriptor;
        CameraModel model(settings, CameraModel::Clock::now());
        // The pixel format is written before the payload size is read, so plainSize is the size
        // for the format under test (Mono16 doubles it).
        ASSERT_EQ(model.WriteRegister(kHost, device_register::kPixelFormat, c.pixelFormat), gvcp::status::kSuccess);
        const std::uint32_t plainSize = model.Peek(device_register::kPayloadSize);

        // Frame 7 is rendered, and a plain payload must match pattern 7 throughout.
        const FrameImage image = MakeFrameSource(model)->Render(model, 7);
        ASSERT_TRUE(image.payload);
        const std::vector<std::uint8_t>& payload = *image.payload;
        EXPECT_EQ(image.pixelFormat, c.pixelFormat);
        EXPECT_EQ(image.width, kWidth);
        EXPECT_EQ(image.height, kHeight);
        if (!c.compressed) {
            EXPECT_EQ(image.payloadType, gvsp::kPayloadTypeImage);
            ASSERT_EQ(payload.size(), plainSize);
            // FirstPatternMismatch returning the full size means no byte differs.
            EXPECT_EQ(pattern::FirstPatternMismatch(7, payload.data(), payload.size()), payload.size());
            continue;
        }
        EXPECT_EQ(image.payloadType, kPayloadTypeImageExtendedChunk);
        // One compressed chunk, its little-endian tag last.
        ASSERT_GE(payload.size(), 8u);
        // The last eight bytes are the trailer: the chunk tag, then a length equal to everything
        // before the trailer. A 100-byte payload has the tag at 92 and length 92.
        EXPECT_EQ(LittleEndian32(payload, payload.size() - 8), kCompressedChunkId);
        EXPECT_EQ(LittleEndian32(payload, payload.size() - 4), payload.size() - 8);
        // The map: a compressed size that holds the frame, the plain size decompressed, and
        // the descriptor the camera advertises.
        EXPECT_GE(MapWord(model, 32), payload.size());
        EXPECT_EQ(MapWord(model, 36), plainSize);
        // The camera advertises the tester's descriptor when one is given, otherwise its own.
        const std::vector<std::uint8_t>& advertised = c.descriptor.empty() ? OwnCompressionDescriptor() : c.descriptor;
        ASSERT_EQ(MapWord(model, 8), advertised.size());
        std::vector<std::uint8_t> descriptor;
        // Reads are rounded up to whole words: 40 bytes read 40, 41 would read 44. The resize then
        // drops the padding before comparing.
        ASSERT_EQ(model.ReadMemory(kHost, maker::kDescriptorAddress, (advertised.size() + 3) / 4 * 4, descriptor),
                  gvcp::status::kSuccess);
        descriptor.resize(advertised.size());
        EXPECT_EQ(descriptor, advertised);
    }
}

}  // namespace
}  // namespace camsim
