// The maker register block as a host reads it: the directory at 0xE0000000, the
// compression register map that its entry 3 points at, and the blocks the map points at,
// in both byte orders. The expected bytes are written out by hand, not made by the code
// under test.
#include <gtest/gtest.h>

#include "BootstrapRegisters.h"
#include "CameraCommands.h"
#include "CameraFeatures.h"
#include "CameraModel.h"
#include "GvcpConstants.h"
#include "MakerRegisters.h"

namespace camsim {
namespace {

using namespace gvcp::status;
using Bytes = std::vector<std::uint8_t>;
using Clock = CameraModel::Clock;

// Requester passed to every read and write the tests make.
const Peer kHost{0xA9FE0A01, 40000};
constexpr std::uint32_t kDirectory = 0xE0000000;

// Field readers in a given byte order, independent of the encoder.
std::uint64_t Field(const Bytes& bytes, std::size_t offset, int width, bool bigEndian) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::uint64_t byte = bytes.at(offset + static_cast<std::size_t>(i));
        value |= byte << (8 * (bigEndian ? width - 1 - i : i));
    }
    return value;
}

class CamsimMakerRegistersTest : public ::testing::Test {
protected:
    // Checks the returned status against the expected one, naming the address in hex on failure,
    // and returns the bytes whatever the status.
    Bytes Read(CameraModel& model, std::uint32_t address, std::size_t count, std::uint16_t expected = kSuccess) {
        Bytes bytes;
        EXPECT_EQ(model.ReadMemory(kHost, address, count, bytes), expected) << std::hex << address;
        return bytes;
    }
    // Default settings with only the maker layout changed.
    static CameraSettings With(MakerLayout layout) {
        CameraSettings settings;
        settings.compression.layout = layout;
        return settings;
    }
};

TEST_F(CamsimMakerRegistersTest, DirectoryHoldsTheTagAndPointsEntry3AtTheCompressionMap) {
    // The 40 bytes are the tag, the value 4, then four 8-byte fields. Fields 0..2 are zero and the
    // last (entry 3) holds 0xE0000100; the little-endian form reverses each field as a whole.
    const Bytes bigEndian{0x4B, 0x5F, 0x23, 0x93, 0, 0, 0, 4,                           //
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                          0, 0, 0, 0, 0xE0, 0x00, 0x01, 0x00};
    const Bytes littleEndian{0x93, 0x23, 0x5F, 0x4B, 4, 0, 0, 0,                        //
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                             0x00, 0x01, 0x00, 0xE0, 0, 0, 0, 0};
    const std::pair<MakerLayout, const Bytes*> cases[] = {{MakerLayout::BigEndian, &bigEndian},
                                                          {MakerLayout::LittleEndian, &littleEndian}};
    for (auto [layout, expected] : cases) {
        CameraModel model(With(layout), Clock::now());
        EXPECT_EQ(Read(model, kDirectory, 40), *expected);
    }
}

TEST_F(CamsimMakerRegistersTest, CompressionMapFieldsInEitherByteOrder) {
    for (MakerLayout layout : {MakerLayout::BigEndian, MakerLayout::LittleEndian}) {
        const bool bigEndian = layout == MakerLayout::BigEndian;
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        CameraSettings settings = With(layout);
        settings.compression.mode = 2;
        settings.compression.payloadSize = 123456;
        settings.compression.extraChunkSize = 64;
        settings.compression.identification = {1, 2, 3, 4, 5};
        settings.compression.descriptor = Bytes(10, 0xAB);
        CameraModel model(settings, Clock::now());

        const Bytes directory = Read(model, kDirectory, 40);
        // Entry 3 is the 8-byte field at 8 + 3 * 8 = 32.
        const auto mapAddress = static_cast<std::uint32_t>(Field(directory, 8 + 3 * 8, 8, bigEndian));
        const Bytes map = Read(model, mapAddress, 44);
        const std::tuple<const char*, std::size_t, int, std::uint64_t> fields[] = {
            {"version", 0, 4, 1},
            {"mode", 4, 4, 2},
            {"descriptor length", 8, 4, 10},
            {"descriptor address", 12, 8, maker::kDescriptorAddress},
            {"identification length", 20, 4, 5},
            {"identification address", 24, 8, maker::kIdentificationAddress},
            {"payload size", 32, 4, 123456},
            {"decompressed size", 36, 4, 640 * 480 * 2},
            {"extra chunk size", 40, 4, 64},
        };
        for (const auto& [name, offset, width, value] : fields) {
            EXPECT_EQ(Field(map, offset, width, bigEndian), value) << name;
        }
        EXPECT_EQ(Read(model, maker::kIdentificationAddress, 5), (Bytes{1, 2, 3, 4, 5}));
        // Reading 8 bytes of the 5-byte identification pads it with zeros.
        EXPECT_EQ(Read(model, maker::kIdentificationAddress, 8), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}))
            << "a read rounded up to whole words succeeds";
        EXPECT_EQ(Read(model, maker::kDescriptorAddress, 10), Bytes(10, 0xAB));
    }
}

TEST_F(CamsimMakerRegistersTest, AbsentBlockIsAnUnknownAddress) {
    CameraModel model(With(MakerLayout::Absent), Clock::now());
    // With the layout Absent, both the directory and the map address answer kInvalidAddress.
    Read(model, kDirectory, 40, kInvalidAddress);
    Read(model, maker::kCompressionMapAddress, 44, kInvalidAddress);
}

TEST_F(CamsimMakerRegistersTest, MapIsReadAfreshEveryTime) {
    CameraModel model(With(MakerLayout::BigEndian), Clock::now());
    const auto payloadSize = [&] { return Field(Read(model, maker::kCompressionMapAddress, 44), 32, 4, true); };
    EXPECT_EQ(payloadSize(), 640u * 480 * 2);
    ASSERT_EQ(model.WriteRegister(kHost, device_register::kWidth, 320), kSuccess);
    // After the width is halved, the derived payload size becomes 320 * 480 * 2 = 307200.
    EXPECT_EQ(payloadSize(), 320u * 480 * 2) << "sizes left unset follow PayloadSize";

    // Sets the mode and payload size and a 2-byte identification, so the map's identification
    // length reads 2.
    EXPECT_EQ(ApplyCameraCommand(model, "compression mode=1,payload-size=1000,id=0a0b"), "");
    const Bytes map = Read(model, maker::kCompressionMapAddress, 44);
    EXPECT_EQ(Field(map, 4, 4, true), 1u);
    EXPECT_EQ(Field(map, 32, 4, true), 1000u);
    EXPECT_EQ(Field(map, 20, 4, true), 2u);
    EXPECT_EQ(Read(model, maker::kIdentificationAddress, 2), (Bytes{0x0A, 0x0B}));

    // The layout can be changed while the model runs; the new byte order or absence shows at the
    // next read.
    EXPECT_EQ(ApplyCameraCommand(model, "maker-registers little-endian"), "");
    EXPECT_EQ(Read(model, kDirectory, 4), (Bytes{0x93, 0x23, 0x5F, 0x4B}));
    EXPECT_EQ(ApplyCameraCommand(model, "maker-registers absent"), "");
    Read(model, kDirectory, 40, kInvalidAddress);
}

TEST_F(CamsimMakerRegistersTest, MapIsReadOnly) {
    CameraModel model(With(MakerLayout::BigEndian), Clock::now());
    EXPECT_EQ(model.WriteMemory(kHost, maker::kCompressionMapAddress, {0, 0, 0, 1}), kWriteProtect);
    EXPECT_EQ(model.WriteMemory(kHost, kDirectory, {0, 0, 0, 1}), kWriteProtect);
}

TEST(CamsimCompressionList, AcceptsTheFieldsAndRefusesTheRest) {
    CompressionSettings settings;
    std::string error;
    // version, mode and the sizes take numbers; id takes hex byte pairs. payload-size=auto clears
    // the optional, and an empty id empties the identification.
    ASSERT_TRUE(ApplyCompressionList("version=3,mode=1,payload-size=77,decompressed-size=88,extra-chunk-size=9,id=ff",
                                     settings, error))
        << error;
    EXPECT_EQ(settings.version, 3u);
    EXPECT_EQ(settings.decompressedSize, 88u);
    EXPECT_EQ(settings.identification, Bytes{0xFF});
    ASSERT_TRUE(ApplyCompressionList("payload-size=auto,id=", settings, error)) << error;
    EXPECT_FALSE(settings.payloadSize);
    EXPECT_TRUE(settings.identification.empty());

    const CompressionSettings before = settings;
    // These cover a missing value, a non-number, an unknown key, an odd number of hex digits,
    // non-hex digits and a negative version. In "mode=1,id=0" the valid mode is not applied
    // either, because the whole list is refused together.
    for (const char* bad : {"mode", "mode=x", "colour=1", "id=abc", "id=zz", "version=-1", "mode=1,id=0"}) {
        EXPECT_FALSE(ApplyCompressionList(bad, settings, error)) << bad;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(settings.mode, before.mode) << "a refused list changes nothing: " << bad;
    }
    // 512 hex digits make 256 bytes, one more than the 255 allowed.
    EXPECT_FALSE(ApplyCompressionList("id=" + std::string(2 * 256, 'a'), settings, error)) << "over 255 bytes";
}

}  // namespace
}  // namespace camsim
