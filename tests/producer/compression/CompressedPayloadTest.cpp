/*
 * Tests CDecompressor on payloads made by the test encoder. They cover the exact byte layout
 * Decompress writes and the exception type and message for each kind of corrupt payload. They also
 * cover the output capacity check and the static readers that work without a descriptor. Each case
 * builds an EncodedImageCase, wraps its compressed chunk with PayloadOf or BuildChunkPayload, and
 * fills the output with 0xCC so that any byte written outside the expected range shows.
 */
#include "CompressionTestImages.h"

#include "compression/ByteOrder.h"
#include "compression/CompressionExceptions.h"
#include "compression/Decompressor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace compression_test;
using Compression::CDecompressor;
using Compression::CompressedImageInfo;
using Compression::CompressionStatus;

constexpr uint32_t kMono8 = 0x01080001, kMono10 = 0x01100003;
const CoderShape kShape{8, 10, 2, 2, 4};

// Builds the expected 8-byte tag: the id, then the length. Big-endian takes each word's bytes from
// the top down, otherwise from the bottom up, so id 0x11 little-endian gives 11 00 00 00.
std::vector<uint8_t> Tag(uint32_t id, uint32_t length, bool bigEndian) {
    std::vector<uint8_t> tag;
    for (uint32_t word : {id, length})
        for (int i = 0; i < 4; ++i)
            tag.push_back(static_cast<uint8_t>(word >> (bigEndian ? 24 - 8 * i : 8 * i)));
    return tag;
}

// Copies bytes [offset, offset + length); callers keep that range inside `bytes`.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t offset, size_t length) {
    return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + length);
}

// One layout expectation: image size, the tag order used by both descriptor and payload, and the
// ordinary chunks that follow the compressed one.
struct LayoutCase {
    const char* name;
    uint32_t width, height;
    bool bigEndian;
    std::vector<Chunk> after;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class DecompressedLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DecompressedLayout, IsImagePaddingImageTagInfoChunkAndTheOtherChunks) {
    const LayoutCase& p = GetParam();
    EncodedImageCase c = EncodeCase(kShape, kMono8, p.width, p.height, 3, 5, p.bigEndian);
    c.chunk.status = 0x00000300;  // compression type 1, data present
    const std::vector<uint8_t> payload = PayloadOf(c.chunk, p.bigEndian, p.after);
    const CDecompressor decompressor(c.descriptorBytes.data(), c.descriptorBytes.size());

    // Mono8 is one byte per pixel, so the image takes width * height bytes, rounded up to four
    // before the image tag. For example, 3 x 2 = 6 bytes pads to 8.
    const size_t imageSize = size_t{p.width} * p.height;
    const size_t padded = (imageSize + 3) / 4 * 4;
    size_t others = 0;
    for (const Chunk& k : p.after)
        others += k.data.size() + 8;
    // The layout is the padded image, the 8-byte image tag, the 32-byte info record, the 8-byte
    // compressed chunk tag, then each other chunk with its tag. For 640 x 480 that is 307200 + 48
    // = 307248.
    const size_t total = padded + 48 + others;
    // The 16 extra bytes must still read 0xCC afterwards.
    std::vector<uint8_t> out(total + 16, 0xCC);
    size_t size = out.size();
    const CompressedImageInfo info = decompressor.Decompress(out.data(), &size, payload.data(), payload.size());

    EXPECT_EQ(total, size);
    EXPECT_EQ(CDecompressor::ComputeDecompressedPayloadSize(imageSize, others), size);
    EXPECT_EQ(total, info.decompressedPayloadSize);
    EXPECT_EQ(imageSize, info.decompressedImageSize);
    EXPECT_TRUE(info.hasCompressedData);
    EXPECT_EQ(CompressionStatus::Ok, info.status);
    EXPECT_TRUE(info.compressionType);
    EXPECT_EQ(kMono8, info.pixelFormat);
    EXPECT_EQ(p.width, info.width);
    EXPECT_EQ(p.height, info.height);
    EXPECT_EQ(16u, info.offsetX);
    EXPECT_EQ(8u, info.offsetY);

    EXPECT_EQ(c.image.bytes, Slice(out, 0, imageSize));
    EXPECT_EQ(std::vector<uint8_t>(padded - imageSize, 0xCC), Slice(out, imageSize, padded - imageSize))
        << "pad bytes are left as they were";
    EXPECT_EQ(Tag(ImageChunkId, static_cast<uint32_t>(padded), p.bigEndian), Slice(out, padded, 8));
    const std::vector<uint8_t> chunkData = c.chunk.Serialize();
    // The decompressed info record is the last 32 bytes of the serialized compressed chunk, with
    // only the status byte changed.
    std::vector<uint8_t> infoBytes(chunkData.end() - 32, chunkData.end());
    infoBytes[29] = 0x01;  // status 0x300 loses "data present": 0x100
    EXPECT_EQ(infoBytes, Slice(out, padded + 8, 32));
    EXPECT_EQ(Tag(CompressedChunkId, 32, p.bigEndian), Slice(out, padded + 40, 8));
    size_t offset = padded + 48;
    for (const Chunk& k : p.after) {
        EXPECT_EQ(k.data, Slice(out, offset, k.data.size()));
        EXPECT_EQ(Tag(k.id, static_cast<uint32_t>(k.data.size()), p.bigEndian), Slice(out, offset + k.data.size(), 8));
        offset += k.data.size() + 8;
    }
    EXPECT_EQ(std::vector<uint8_t>(16, 0xCC), Slice(out, total, 16)) << "written beyond the payload";

    CompressedImageInfo read;
    // The same sizes must be readable from the compressed payload alone, with the tag order
    // detected.
    ASSERT_TRUE(CDecompressor::GetCompressedImageInfo(&read, payload.data(), payload.size(), Compression::ChunkTagDetect));
    EXPECT_EQ(total, read.decompressedPayloadSize);
    EXPECT_EQ(imageSize, read.decompressedImageSize);
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, DecompressedLayout,
    ::testing::Values(LayoutCase{"Mono8_640x480", 640, 480, false, {}},
                      LayoutCase{"ThreeByOneLeavesOnePadByte", 3, 2, false, {}},
                      LayoutCase{"OrdinaryChunkAfterIt", 30, 7, false, {{0x4C11, std::vector<uint8_t>(12, 0x77)}}},
                      LayoutCase{"BigEndianTags", 13, 5, true, {{0x4C11, {1, 2, 3}}, {0x4C12, {}}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(DecompressedLayout, ThreeByOneImageHasItsTagAtFour) {
    // 3 x 1 = 3 image bytes pad to 4, so the image tag sits at offset 4. The whole payload fills
    // exactly 4 + 48 = 52 bytes.
    EncodedImageCase c = EncodeCase({8, 10, 2, 1, 4}, kMono8, 3, 1, 1);
    const CDecompressor decompressor(c.descriptorBytes.data(), c.descriptorBytes.size());
    const std::vector<uint8_t> payload = PayloadOf(c.chunk);
    std::vector<uint8_t> out(52);
    size_t size = out.size();
    decompressor.Decompress(out.data(), &size, payload.data(), payload.size());
    EXPECT_EQ(52u, size);
    EXPECT_EQ(Tag(ImageChunkId, 4, false), Slice(out, 4, 8));
}

// Says which exception class a corrupt case must raise.
enum class Kind { Argument, Runtime };

struct CorruptCase {
    const char* name;
    // Builds the payload from a freshly encoded case and may change that case first.
    std::function<std::vector<uint8_t>(EncodedImageCase&)> payload;
    Kind kind;
    const char* text;
};

void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

// Applies a field change to the chunk, then wraps the chunk alone as a little-endian payload. The
// caller's case is changed as well.
std::vector<uint8_t> Corrupted(EncodedImageCase& c, const std::function<void(CompressedChunk&)>& change) {
    change(c.chunk);
    return PayloadOf(c.chunk);
}

// Edits the serialized chunk bytes directly, for damage that CompressedChunk fields cannot
// express.
std::vector<uint8_t> ChunkData(EncodedImageCase& c, const std::function<void(std::vector<uint8_t>&)>& change) {
    std::vector<uint8_t> data = c.chunk.Serialize();
    change(data);
    return BuildChunkPayload({Chunk{CompressedChunkId, data}}, false);
}

class CorruptPayload : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptPayload, IsRefusedWithItsOwnExceptionAndNothingWrittenOutside) {
    EncodedImageCase c = EncodeCase(kShape, kMono8, 24, 9, 4);
    const CDecompressor decompressor(c.descriptorBytes.data(), c.descriptorBytes.size());
    const std::vector<uint8_t> payload = GetParam().payload(c);
    // The buffer holds 216 image bytes, 48 bytes of tags and info, 64 spare bytes, and 32 trailing
    // guard bytes that the reported capacity leaves out.
    std::vector<uint8_t> out(24 * 9 + 48 + 64 + 32, 0xCC);
    size_t size = out.size() - 32;
    try {
        // Any other exception type ends the test as an error. A refusal of the wrong class lands
        // in the other handler and fails its Kind check.
        decompressor.Decompress(out.data(), &size, payload.data(), payload.size());
        FAIL() << "accepted";
    } catch (const Compression::InvalidArgumentException& e) {
        EXPECT_EQ(Kind::Argument, GetParam().kind);
        EXPECT_STREQ(GetParam().text, e.what());
    } catch (const Compression::RuntimeException& e) {
        EXPECT_EQ(Kind::Runtime, GetParam().kind);
        EXPECT_STREQ(GetParam().text, e.what());
    }
    // Whatever the refusal, the guard bytes beyond the passed capacity stay untouched.
    EXPECT_EQ(std::vector<uint8_t>(32, 0xCC), Slice(out, out.size() - 32, 32));
}

// The big-endian case fails because EncodeCase wrote the descriptor with flags 0.
// HeightBeyondAnyBuffer, HeightBelowTheRows, MappingToAMissingTable and OddWordStream are argument
// errors; the rest are runtime errors. The mapping case points region 2 at table 4, while the case
// has only tables 0 to 3.
INSTANTIATE_TEST_SUITE_P(
    Payloads, CorruptPayload,
    ::testing::Values(
        CorruptCase{"UnexplainedBytesInFront",
                    [](EncodedImageCase& c) {
                        std::vector<uint8_t> p = PayloadOf(c.chunk);
                        p.insert(p.begin(), 3, 0);
                        return p;
                    },
                    Kind::Runtime, "Could not parse chunk data."},
        CorruptCase{"BigEndianTagsForALittleEndianDescriptor",
                    [](EncodedImageCase& c) { return PayloadOf(c.chunk, true); }, Kind::Runtime,
                    "Could not parse chunk data."},
        CorruptCase{"NoCompressedChunk",
                    [](EncodedImageCase&) { return BuildChunkPayload({{0x11, {1, 2, 3, 4}}}, false); }, Kind::Runtime,
                    "No compressed data is present in this image."},
        CorruptCase{"CompressedChunkSecond",
                    [](EncodedImageCase& c) {
                        // The compressed chunk must come first even when its own data is intact.
                        return BuildChunkPayload({{0x11, {1, 2, 3, 4}}, {CompressedChunkId, c.chunk.Serialize()}},
                                                 false);
                    },
                    Kind::Runtime, "Compressed chunk is not the first chunk. Compressed image seems to be corrupt."},
        CorruptCase{"TwoCompressedChunks",
                    [](EncodedImageCase& c) {
                        return BuildChunkPayload(
                            {{CompressedChunkId, c.chunk.Serialize()}, {CompressedChunkId, c.chunk.Serialize()}}, false);
                    },
                    Kind::Runtime, "Multiple compressed chunks found. Compressed image seems to be corrupt."},
        CorruptCase{"ChunkShorterThanTheInfo",
                    [](EncodedImageCase&) {
                        // 31 bytes is one short of the 32-byte info record.
                        return BuildChunkPayload({{CompressedChunkId, std::vector<uint8_t>(31)}}, false);
                    },
                    Kind::Runtime, "Compressed image seems to be corrupt."},
        CorruptCase{"OtherDescriptor", [](EncodedImageCase& c) { return Corrupted(c, [](auto& k) { k.descriptorHash ^= 1; }); },
                    Kind::Runtime, "Image was compressed with a different compression descriptor."},
        CorruptCase{"PaddedImage", [](EncodedImageCase& c) { return Corrupted(c, [](auto& k) { k.paddingY = 2; }); },
                    Kind::Runtime, "Decompression of padded images is not supported by the decompressor yet."},
        CorruptCase{"CompressionFailed", [](EncodedImageCase& c) { return Corrupted(c, [](auto& k) { k.status = 0x201; }); },
                    Kind::Runtime, "Image was not compressed successfully."},
        CorruptCase{"NoDataPresent", [](EncodedImageCase& c) { return Corrupted(c, [](auto& k) { k.status = 0x100; }); },
                    Kind::Runtime, "No compressed data is present in this image."},
        CorruptCase{"UnknownPixelFormat",
                    [](EncodedImageCase& c) { return Corrupted(c, [](auto& k) { k.pixelFormat = 0x01080002; }); },
                    Kind::Runtime, "Incompatible pixel format found in compressed image."},
        CorruptCase{"PixelFormatOfOtherWidth",
                    [](EncodedImageCase& c) { return Corrupted(c, [](auto& k) { k.pixelFormat = kMono10; }); },
                    Kind::Runtime, "Compression descriptor is not consistent with pixel format."},
        CorruptCase{"InfoWithoutLength",
                    [](EncodedImageCase& c) {
                        // Keeps only the last 34 bytes: the 32-byte info record and two more.
                        return ChunkData(c, [](std::vector<uint8_t>& d) { d.erase(d.begin(), d.end() - 34); });
                    },
                    Kind::Runtime, "Compressed image seems to be corrupt."},
        CorruptCase{"LengthBelowTheStates",
                    [](EncodedImageCase& c) { return Corrupted(c, [](auto& k) { k.encodedLengthOverride = 63; /* 16 states of 4 bytes */ }); },
                    Kind::Runtime, "Invalid compressed data length found."},
        CorruptCase{"LengthPastTheChunk",
                    [](EncodedImageCase& c) {
                        // A length near 2^32, which the chunk cannot hold.
                        return Corrupted(c, [](auto& k) { k.encodedLengthOverride = 0xFFFFFFF0u; });
                    },
                    Kind::Runtime, "Invalid size of compressed data found."},
        CorruptCase{"WidthPastTheChunk",
                    [](EncodedImageCase& c) { return Corrupted(c, [](auto& k) { k.width = 0xFFFFFFFFu; }); },
                    Kind::Runtime, "Invalid size of compressed data found."},
        CorruptCase{"HeightBeyondAnyBuffer",
                    [](EncodedImageCase& c) { return Corrupted(c, [](auto& k) { k.height = 0xFFFFFFFFu; }); },
                    Kind::Argument, "Insufficient output buffer size passed."},
        CorruptCase{"HeightBelowTheRows",
                    [](EncodedImageCase& c) { return Corrupted(c, [](auto& k) { k.height = 1; }); },
                    Kind::Argument, "Incompatible image height passed."},
        CorruptCase{"MappingToAMissingTable",
                    [](EncodedImageCase& c) { return Corrupted(c, [](auto& k) { k.mapping[2] = 4; }); },
                    Kind::Argument, "Invalid mapping table found."},
        CorruptCase{"OddWordStream",
                    [](EncodedImageCase& c) {
                        // Two bytes per word plus the 64 state bytes, minus one, gives an odd
                        // length.
                        return Corrupted(c, [](auto& k) { k.encodedLengthOverride = 2 * k.words.size() + 64 - 1; });
                    },
                    Kind::Argument, "Invalid encoded data size passed."},
        CorruptCase{"WordMissing",
                    [](EncodedImageCase& c) { return Corrupted(c, [](auto& k) { k.words.erase(k.words.begin()); }); },
                    Kind::Runtime, "Out of encoded data. Encoded data seems to be corrupt."}),
    [](const ::testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.name); });

TEST(OutputCapacity, IsCheckedBeforeAnythingIsWritten) {
    EncodedImageCase c = EncodeCase(kShape, kMono8, 21, 6, 2);
    const CDecompressor decompressor(c.descriptorBytes.data(), c.descriptorBytes.size());
    const std::vector<uint8_t> payload = PayloadOf(c.chunk, false, {{0x99, {1, 2}}});
    // The other chunk adds ten bytes: 2 of data plus its 8-byte tag. 126 image bytes pad to 128,
    // so the total is 128 + 48 + 10 = 186.
    const size_t total = CDecompressor::ComputeDecompressedPayloadSize(21 * 6, 10);
    std::vector<uint8_t> out(total, 0xCC);
    size_t size = total - 1;
    try {
        decompressor.Decompress(out.data(), &size, payload.data(), payload.size());
        FAIL();
    } catch (const Compression::InvalidArgumentException& e) {
        EXPECT_STREQ("Insufficient output buffer size passed.", e.what());
    }
    // The refused call wrote nothing, not even the image.
    EXPECT_EQ(std::vector<uint8_t>(total, 0xCC), out);
    size = 21 * 6;  // the image alone fits exactly
    // DecompressImage needs room only for the image, so a capacity of exactly 126 is enough.
    decompressor.DecompressImage(out.data(), &size, payload.data(), payload.size());
    EXPECT_EQ(21u * 6, size);
    EXPECT_EQ(c.image.bytes, Slice(out, 0, size));
}

TEST(CompressedImageInfo, ReadsTheRecordWithoutADescriptor) {
    EncodedImageCase c = EncodeCase(kShape, kMono8, 10, 4, 1);
    struct Case {
        uint32_t status;
        CompressionStatus expected;
        bool present;
    };
    // Status 0x200 reads as Ok, 0x201 as Failed, 0x207 as Unknown, and 0x100 as Ok with no data,
    // which leaves both sizes 0. 10 x 4 = 40 image bytes are already a multiple of four, and the
    // payload adds 48 for tags and info plus 12 + 8 for the extra chunk.
    for (const Case& k : {Case{0x200, CompressionStatus::Ok, true}, Case{0x201, CompressionStatus::Failed, true},
                          Case{0x207, CompressionStatus::Unknown, true}, Case{0x100, CompressionStatus::Ok, false}}) {
        c.chunk.status = k.status;
        c.chunk.paddingX = 3;
        const std::vector<uint8_t> payload = PayloadOf(c.chunk, false, {{0x55, std::vector<uint8_t>(12)}});
        CompressedImageInfo info;
        ASSERT_TRUE(CDecompressor::GetCompressedImageInfo(&info, payload.data(), payload.size(), 0));
        EXPECT_EQ(k.expected, info.status);
        EXPECT_EQ(k.present, info.hasCompressedData);
        EXPECT_EQ(3u, info.paddingX);
        EXPECT_EQ(k.present ? 40u : 0u, info.decompressedImageSize);
        EXPECT_EQ(k.present ? 40u + 48 + 20 : 0u, info.decompressedPayloadSize);
    }
    CompressedImageInfo untouched;
    untouched.width = 77;
    // Each of these is refused: tags in the order not given, the compressed chunk second, a chunk
    // one byte short of the record, and no compressed chunk at all. A refused read leaves the
    // record untouched, which width staying 77 shows.
    const std::vector<std::vector<uint8_t>> unreadable = {
        PayloadOf(c.chunk, true),  // tags in the other order
        BuildChunkPayload({{0x11, {}}, {CompressedChunkId, c.chunk.Serialize()}}, false),
        BuildChunkPayload({{CompressedChunkId, std::vector<uint8_t>(31)}}, false),
        BuildChunkPayload({{0x11, {}}}, false),
    };
    for (const std::vector<uint8_t>& payload : unreadable) {
        EXPECT_FALSE(CDecompressor::GetCompressedImageInfo(&untouched, payload.data(), payload.size(), 0));
        EXPECT_EQ(77u, untouched.width);
    }
    // A record whose sizes do not fit 64 bits is not read either.
    c.chunk.status = 0x200;
    c.chunk.pixelFormat = 0x01FF0001;
    c.chunk.width = c.chunk.height = 0xFFFFFFFFu;
    std::vector<uint8_t> huge = PayloadOf(c.chunk);
    EXPECT_FALSE(CDecompressor::GetCompressedImageInfo(&untouched, huge.data(), huge.size(), 0));
}

TEST(CompressedImageDescriptorHash, IsTheRecordsHashBytes) {
    EncodedImageCase c = EncodeCase(kShape, kMono8, 10, 4, 1);
    c.chunk.descriptorHash = 0x11223344;
    const std::vector<uint8_t> payload = PayloadOf(c.chunk, true);
    size_t size = 0;
    // With a null buffer the call only reports the size it needs, 4 bytes.
    CDecompressor::GetCompressedImageDescriptorHash(nullptr, &size, payload.data(), payload.size(), 2);
    EXPECT_EQ(4u, size);
    uint8_t hash[4] = {};
    size = 3;
    EXPECT_THROW(CDecompressor::GetCompressedImageDescriptorHash(hash, &size, payload.data(), payload.size(), 1),
                 Compression::InvalidArgumentException);
    size = 4;
    CDecompressor::GetCompressedImageDescriptorHash(hash, &size, payload.data(), payload.size(), 1);
    // The hash bytes come back little-endian even though the tags around them are big-endian.
    EXPECT_EQ(0x11223344u, Compression::LoadLE32(hash));
    try {
        // Order 0 cannot parse this payload's big-endian tags, so reading the hash fails as a
        // runtime error.
        CDecompressor::GetCompressedImageDescriptorHash(hash, &size, payload.data(), payload.size(), 0);
        FAIL();
    } catch (const Compression::RuntimeException& e) {
        EXPECT_STREQ("Could not parse chunk data.", e.what());
    }
}

TEST(DescriptorChange, ARefusedDescriptorKeepsTheOldOneDecompressing) {
    EncodedImageCase c = EncodeCase(kShape, kMono8, 16, 5, 2);
    CDecompressor decompressor(c.descriptorBytes.data(), c.descriptorBytes.size());
    std::vector<uint8_t> broken = c.descriptorBytes;
    broken[2] = 2;  // version
    // The refused descriptor leaves the decompressor with the one it was built with, so the
    // payload still decompresses to the original 80 bytes.
    EXPECT_THROW(decompressor.SetCompressionDescriptor(broken.data(), broken.size()), Compression::RuntimeException);
    const std::vector<uint8_t> payload = PayloadOf(c.chunk);
    std::vector<uint8_t> out(16 * 5);
    size_t size = out.size();
    decompressor.DecompressImage(out.data(), &size, payload.data(), payload.size());
    EXPECT_EQ(c.image.bytes, out);
}

}  // namespace
