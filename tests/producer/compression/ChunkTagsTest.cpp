/*
 * Tests of the chunk tag layer. ParseChunks splits a payload in which each chunk's data is
 * followed by an 8-byte id/length tag. ParseChunkList does the same and also settles the tag
 * order. WriteChunkTag and ReadChunkTag handle one tag at a time. Every missing argument must
 * raise InvalidArgumentException with its exact message.
 */
#include "CompressionTestImages.h"

#include "compression/ChunkTags.h"
#include "compression/CompressionExceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace compression_test;
namespace C = Compression;

std::vector<uint8_t> Bytes(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

// One parse expectation: the payload, the tag order to read it in, whether ParseChunks should
// succeed, and the chunks it should yield.
struct ParseCase {
    const char* name;
    std::vector<uint8_t> payload;
    bool bigEndian;
    bool parses;
    std::vector<std::pair<uint32_t, uint32_t>> chunks;  // id, length in payload order
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Puts `junk` zero bytes in front of a payload. Parsing consumes chunks from the end, so these
// bytes are what is left once the real chunks are read.
std::vector<uint8_t> Prefixed(size_t junk, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(junk, 0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

class ChunkParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ChunkParse, ReadsTheTagsFromTheEnd) {
    const ParseCase& c = GetParam();
    // The list starts with one stale entry, which shows that ParseChunks replaces the list rather
    // than appending to it. The failing cases expect it to end up empty.
    std::vector<C::ChunkEntry> chunks{C::ChunkEntry{}};
    EXPECT_EQ(c.parses, C::ParseChunks(&chunks, c.payload.data(), c.payload.size(), c.bigEndian));
    ASSERT_EQ(c.chunks.size(), chunks.size());
    size_t offset = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(c.chunks[i].first, chunks[i].id);
        EXPECT_EQ(c.chunks[i].second, chunks[i].length);
        // Each chunk's data starts at the running offset and its tag follows, so the next chunk
        // begins length + 8 bytes later. For kTwoChunks those offsets are 0 and 20.
        EXPECT_EQ(c.payload.data() + offset, chunks[i].data);
        offset += chunks[i].length + 8;
    }
}

// This is 12 data bytes, a tag, 3 data bytes and a tag: 31 bytes with no padding between chunks.
const std::vector<uint8_t> kTwoChunks = BuildChunkPayload({{0x11, Bytes(12, 1)}, {0x22, Bytes(3, 2)}}, false);

// LengthBeyondThePayload writes length 4 big-endian, which reads little-endian as 0x04000000, far
// past its 12 bytes. After the two real chunks, eight leftover zero bytes read as id 0 with length
// 0, but one or seven bytes cannot hold a tag.
INSTANTIATE_TEST_SUITE_P(
    Payloads, ChunkParse,
    ::testing::Values(
        ParseCase{"TwoChunks", kTwoChunks, false, true, {{0x11, 12}, {0x22, 3}}},
        ParseCase{"BigEndianTags", BuildChunkPayload({{0x11, Bytes(4, 1)}, {0x22, {}}}, true), true, true,
                  {{0x11, 4}, {0x22, 0}}},
        ParseCase{"EmptyChunkOnly", BuildChunkPayload({{0x33, {}}}, false), false, true, {{0x33, 0}}},
        ParseCase{"ShorterThanATag", Bytes(7, 0), false, false, {}},
        ParseCase{"LengthBeyondThePayload", BuildChunkPayload({{0x11, Bytes(4, 0)}}, true), false, false, {}},
        ParseCase{"OneUnexplainedByte", Prefixed(1, kTwoChunks), false, false, {}},
        ParseCase{"SevenUnexplainedBytes", Prefixed(7, kTwoChunks), false, false, {}},
        ParseCase{"EightZeroBytesAreAnEmptyChunk", Prefixed(8, kTwoChunks), false, true,
                  {{0, 0}, {0x11, 12}, {0x22, 3}}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Each call must throw InvalidArgumentException with the listed text. A call that returns is
// reported by ADD_FAILURE, and a payload size of zero is refused like a missing buffer.
TEST(ChunkParse, RefusesMissingArguments) {
    std::vector<C::ChunkEntry> chunks;
    const uint8_t byte = 0;
    uint32_t endianness = 0;
    const std::vector<std::pair<std::function<void()>, const char*>> cases = {
        {[&] { C::ParseChunks(nullptr, &byte, 1, false); }, "No chunk list passed."},
        {[&] { C::ParseChunks(&chunks, &byte, 0, false); }, "Invalid payload size passed."},
        {[&] { C::ParseChunks(&chunks, nullptr, 1, false); }, "No grab buffer passed."},
        {[&] { C::ParseChunkList(nullptr, &byte, 1, &endianness); }, "No chunk list passed."},
        {[&] { C::ParseChunkList(&chunks, &byte, 1, nullptr); }, "No chunk tag endianness passed."},
        {[&] { C::WriteChunkTag(nullptr, 1, 2, false); }, "No data passed."},
        {[&] { C::ReadChunkTag(nullptr, false, &endianness, &endianness); }, "No data passed."},
    };
    for (const auto& c : cases) {
        try {
            c.first();
            ADD_FAILURE() << c.second;
        } catch (const C::InvalidArgumentException& e) {
            EXPECT_STREQ(c.second, e.what());
        }
    }
}

// A tag is the id word followed by the length word, each in the requested order. So length 0x10
// big-endian ends the tag with 0, 0, 0, 0x10, and 0x20 little-endian starts the second word. For
// padding, 1001 % 4 = 1 needs 3 more bytes and 1000 needs none.
TEST(ChunkTags, WriteEachWordInTheChosenOrder) {
    uint8_t tag[8];
    C::WriteChunkTag(tag, C::ImageChunkId, 0x10, true);
    EXPECT_EQ((std::vector<uint8_t>{0x61, 0x7D, 0x18, 0xDB, 0, 0, 0, 0x10}), std::vector<uint8_t>(tag, tag + 8));
    uint32_t id = 0, length = 0;
    C::ReadChunkTag(tag, true, &id, &length);
    EXPECT_EQ(C::ImageChunkId, id);
    EXPECT_EQ(0x10u, length);
    C::WriteChunkTag(tag, C::CompressedChunkId, 0x20, false);
    EXPECT_EQ((std::vector<uint8_t>{0xEA, 0x9A, 0x90, 0x2F, 0x20, 0, 0, 0}), std::vector<uint8_t>(tag, tag + 8));
    EXPECT_EQ(0u, C::GetHostChunkTagEndianness());
    EXPECT_EQ(3u, C::GetPaddingToFour(1001));
    EXPECT_EQ(0u, C::GetPaddingToFour(1000));
}

TEST(ChunkTagDetection, PrefersTheOrderThatFindsACompressedChunk) {
    // Parses both ways (all-zero-length chunks read the same swapped), but holds the
    // compressed chunk id only when read little-endian.
    const std::vector<uint8_t> little = BuildChunkPayload({{C::CompressedChunkId, {}}}, false);
    // Read little-endian, the trailing compressed tag still has length 0, but the 0x11 tag's
    // length 4 becomes 0x04000000. So only the big-endian reading parses.
    const std::vector<uint8_t> big = BuildChunkPayload({{0x11, Bytes(4, 0)}, {C::CompressedChunkId, {}}}, true);
    std::vector<C::ChunkEntry> chunks;
    struct Case {
        const std::vector<uint8_t>* payload;
        uint32_t given;
        bool parses;
        uint32_t resolved;
    };
    for (const Case& c : {Case{&little, C::ChunkTagDetect, true, C::ChunkTagLittleEndian},
                          Case{&big, C::ChunkTagDetect, true, C::ChunkTagBigEndian},
                          Case{&kTwoChunks, C::ChunkTagDetect, false, C::ChunkTagDetect},
                          // A given order parses without looking for a compressed chunk.
                          Case{&kTwoChunks, C::ChunkTagLittleEndian, true, C::ChunkTagLittleEndian},
                          Case{&kTwoChunks, 3, false, 3}}) {
        // A failed call hands the order back unchanged: Detect stays Detect for kTwoChunks, which
        // has no compressed chunk, and the unknown value 3 stays 3.
        uint32_t endianness = c.given;
        EXPECT_EQ(c.parses, C::ParseChunkList(&chunks, c.payload->data(), c.payload->size(), &endianness));
        EXPECT_EQ(c.resolved, endianness);
    }
}

}  // namespace
