// The maker's register directory and the compression description, as devices store them
// in either byte order.
#include "gx/CompressionRegisterMap.h"
#include "gx/QrmDirectory.h"

#include "compression/DecompressedPayloadSize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace GxImp;

// Writes the low `width` bytes of `value` with the least significant byte first.
void PutLittle(uint8_t* at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Writes the low `width` bytes of `value` with the most significant byte first.
void PutBig(uint8_t* at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

// One directory record to encode: `entry3` is written to entry index 3, and `expectedEntry3` is
// what QrmEntry should return for that index.
struct DirectoryCase {
    const char* name;
    bool bigEndian;
    uint32_t tag;
    uint32_t count;
    uint64_t entry3;
    bool valid;
    uint64_t expectedEntry3;
};

TEST(QrmDirectoryTest, DecodesEitherByteOrderAndFindsTheCompressionEntry) {
    // With a count of 3, index 3 lies outside the directory and reads 0; records with a wrong tag
    // or all zeros are invalid and also read 0.
    const std::vector<DirectoryCase> cases = {
        {"host order", false, kQrmDirectoryTag, 4, 0x1000, true, 0x1000},
        {"big-endian", true, kQrmDirectoryTag, 4, 0x1000, true, 0x1000},
        {"big-endian, 64-bit address", true, kQrmDirectoryTag, 4, 0x1122334455667788, true, 0x1122334455667788},
        {"three entries only", true, kQrmDirectoryTag, 3, 0x1000, true, 0},
        {"more entries than used", false, kQrmDirectoryTag, 9, 0x2000, true, 0x2000},
        {"other tag", false, 0x12345678, 4, 0x1000, false, 0},
        {"zero record", false, 0, 0, 0, false, 0},
    };
    for (const DirectoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroed, so every entry that is not written reads 0.
        uint8_t bytes[kQrmDirectorySize] = {};
        auto put = c.bigEndian ? PutBig : PutLittle;
        put(bytes, c.tag, 4);
        put(bytes + 4, c.count, 4);
        // Entries start at byte 8 and are 8 bytes each: entry 0 holds the marker 0xAAAA, and entry
        // 3 sits at byte 32.
        put(bytes + 8, 0xAAAA, 8);
        put(bytes + 8 + 8 * 3, c.entry3, 8);
        const QrmDirectory directory = DecodeQrmDirectory(bytes);
        EXPECT_EQ(IsValid(directory), c.valid);
        if (c.valid) {
            EXPECT_EQ(directory.tag, kQrmDirectoryTag);
            EXPECT_EQ(directory.count, c.count);
            EXPECT_EQ(QrmEntry(directory, 0), 0xAAAAu);
        }
        EXPECT_EQ(QrmEntry(directory, 3), c.expectedEntry3);
        // Entry 4 is never written, so it reads 0 in every case, whether it lies inside the count
        // or beyond it.
        EXPECT_EQ(QrmEntry(directory, 4), 0u);
    }
}

// Lays the fields out at fixed offsets: version at 0, mode at 4, a 64-bit address at 12,
// identification length at 20, 307201 at 36 and 64 at 40; the 64 is checked below as
// extraChunkDataSize.
std::vector<uint8_t> MapBytes(bool bigEndian, uint32_t version, uint32_t mode, uint32_t identificationLength) {
    std::vector<uint8_t> bytes(kCompressionRegisterMapSize);
    auto put = bigEndian ? PutBig : PutLittle;
    put(&bytes[0], version, 4);
    put(&bytes[4], mode, 4);
    put(&bytes[8], 300, 4);
    put(&bytes[12], 0x0000000100002000, 8);
    put(&bytes[20], identificationLength, 4);
    put(&bytes[24], 0x3000, 8);
    put(&bytes[32], 100000, 4);
    put(&bytes[36], 307201, 4);
    put(&bytes[40], 64, 4);
    return bytes;
}

CompressionRegisterMap Decode(const std::vector<uint8_t>& bytes) {
    // The vector from MapBytes is exactly kCompressionRegisterMapSize bytes, so this copy fills
    // the array.
    uint8_t raw[kCompressionRegisterMapSize];
    std::memcpy(raw, bytes.data(), sizeof raw);
    return DecodeCompressionRegisterMap(raw);
}

TEST(CompressionRegisterMapTest, TellsTheByteOrderFromVersionAndIdentificationLength) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int order;
    };
    // -1 means host order, 1 means big-endian and 0 means the order could not be told; in these
    // cases only versions 1 and 15 with identification lengths from 32 to 255 are accepted.
    const std::vector<Case> cases = {
        {"host order", MapBytes(false, 1, 1, 32), -1},
        {"big-endian", MapBytes(true, 1, 1, 32), 1},
        {"version 15, identification 255", MapBytes(false, 15, 0, 255), -1},
        {"version 0x11", MapBytes(false, 0x11, 1, 32), 0},
        {"version 0", MapBytes(false, 0, 1, 32), 0},
        {"identification length 256", MapBytes(false, 1, 1, 256), 0},
        {"identification length 0", MapBytes(false, 1, 1, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompressionRegisterMapByteOrder(Decode(c.bytes)), c.order);
    }
}

TEST(CompressionRegisterMapTest, ConvertsTheBigEndianFormFieldByField) {
    CompressionRegisterMap map = Decode(MapBytes(true, 1, 2, 32));
    // Before conversion the big-endian fields read byte-swapped, as these checks expect on a
    // little-endian host: 1 reads as 0x01000000 and 32 as 0x20000000.
    EXPECT_EQ(map.version, 0x01000000u);
    EXPECT_EQ(map.identificationLength, 0x20000000u);
    ConvertCompressionRegisterMap(map);
    const CompressionRegisterMap host = Decode(MapBytes(false, 1, 2, 32));
    // After conversion the whole structure matches the host-order decode byte for byte.
    EXPECT_EQ(std::memcmp(&map, &host, sizeof map), 0);
    EXPECT_EQ(map.version, 1u);
    EXPECT_EQ(map.identificationLength, 32u);
    EXPECT_EQ(uint64_t{map.descriptorAddress}, 0x0000000100002000u);
    EXPECT_EQ(map.extraChunkDataSize, 64u);
    // Mode 2 counts as an active compressed transfer; mode 3 does not.
    EXPECT_TRUE(IsCompressedTransferActive(map));
    map.mode = 3;
    EXPECT_FALSE(IsCompressedTransferActive(map));
    ResetCompressionRegisterMap(map);
    EXPECT_FALSE(CheckCompressionRegisterMap(map));
}

TEST(CompressionRegisterMapTest, DecompressedPayloadRoundsTheImageToWordsAndAddsTheChunks) {
    // 307201 is rounded up to the multiple of four 307204, then 48 and the 64 chunk bytes are
    // added; at 0xFFFFFFFF the rounding reaches 0x100000000, so the sum needs 64 bits.
    EXPECT_EQ(Compression::ComputeDecompressedPayloadSize(307201, 64), 307204u + 48 + 64);
    EXPECT_EQ(Compression::ComputeDecompressedPayloadSize(0xFFFFFFFF, 0xFFFFFFFF), 0x100000000u + 48 + 0xFFFFFFFFu);
}

}  // namespace
