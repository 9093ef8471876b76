/*
 * Checks CStreamBufferGEV as a consumer sees it after a grab. Each test writes GVSP leader and
 * trailer bytes into the buffer's areas as the grabber would, then calls SetGrabResult with frame
 * id, status, and leader, payload and trailer byte counts. It reads the result back through
 * GetInfo, decoded by Query, or GetChunkData. The cases cover payload types, missing or short
 * leaders and trailers, reset state, file names, timestamp scaling, and the chunk walk that starts
 * at the payload's end.
 */
#include "gev/BigEndian.h"
#include "gev/StreamBufferGEV.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Size announced for every buffer here; one chunk test fills exactly this many bytes.
constexpr size_t kBufferBytes = 256;

// A GVSP leader as the grabber copies it into the leader area.
struct Leader {
    uint16_t payloadType = 0x0001;
    // High word 1, low word 2, written as two big-endian words at offsets 4 and 8.
    uint64_t timestamp = 0x0000000100000002ull;
    uint32_t pixelFormat = 0x01100007;
    uint32_t width = 640;
    uint32_t height = 480;
    uint32_t xOffset = 8;
    uint32_t yOffset = 4;
    uint16_t xPadding = 2;
    uint16_t yPadding = 6;
    std::string fileName;  // written from offset 20 for a file leader
};

// Layout used here: payload type big-endian at bytes 2–3, timestamp at 4–11, image fields at
// 12–35. That makes 36 bytes, the leader size most grab results pass.
void WriteLeader(CStreamBufferGEV& buffer, const Leader& leader) {
    uint8_t* area = buffer.LeaderArea();
    area[2] = static_cast<uint8_t>(leader.payloadType >> 8);
    area[3] = static_cast<uint8_t>(leader.payloadType);
    Gev::StoreBigEndian32(area + 4, static_cast<uint32_t>(leader.timestamp >> 32));
    Gev::StoreBigEndian32(area + 8, static_cast<uint32_t>(leader.timestamp));
    // The name is copied without a terminator, and the return skips the image fields, which start
    // at 12 and would overwrite it from offset 20.
    if (!leader.fileName.empty()) {
        std::memcpy(area + 20, leader.fileName.data(), leader.fileName.size());
        return;
    }
    Gev::StoreBigEndian32(area + 12, leader.pixelFormat);
    Gev::StoreBigEndian32(area + 16, leader.width);
    Gev::StoreBigEndian32(area + 20, leader.height);
    Gev::StoreBigEndian32(area + 24, leader.xOffset);
    Gev::StoreBigEndian32(area + 28, leader.yOffset);
    area[32] = static_cast<uint8_t>(leader.xPadding >> 8);
    area[33] = static_cast<uint8_t>(leader.xPadding);
    area[34] = static_cast<uint8_t>(leader.yPadding >> 8);
    area[35] = static_cast<uint8_t>(leader.yPadding);
}

// Payload type at bytes 2–3 and delivered height at 4–7; the 8-byte trailer size of the cases
// covers both.
void WriteTrailer(CStreamBufferGEV& buffer, uint16_t payloadType, uint32_t deliveredHeight) {
    uint8_t* area = buffer.TrailerArea();
    area[2] = static_cast<uint8_t>(payloadType >> 8);
    area[3] = static_cast<uint8_t>(payloadType);
    Gev::StoreBigEndian32(area + 4, deliveredHeight);
}

struct Answer {
    GC_ERROR status;
    uint64_t value;
};

// One BUFFER_INFO value as a consumer asks for it, through an 8-byte buffer.
Answer Query(CStreamBufferGEV& buffer, BUFFER_INFO_CMD command) {
    // Eight bytes hold every numeric answer queried here.
    uint8_t bytes[8] = {};
    size_t size = sizeof(bytes);
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    const GC_ERROR status = buffer.GetInfo(command, &type, bytes, &size);
    uint64_t value = 0;
    // GC_ERR_NOT_AVAILABLE is decoded too, since the type may still be set. Bool8 takes one byte,
    // 32-bit types are assembled little-endian with the top byte cast so the shift stays unsigned,
    // and anything else is copied as 8 raw bytes. On other statuses value stays 0.
    if (status == GC_ERR_SUCCESS || status == GC_ERR_NOT_AVAILABLE) {
        if (type == INFO_DATATYPE_BOOL8)
            value = bytes[0];
        else if (type == INFO_DATATYPE_INT32 || type == INFO_DATATYPE_UINT32)
            value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        else
            std::memcpy(&value, bytes, sizeof(value));
    }
    return {status, value};
}

// Marks an expectation of GC_ERR_NOT_AVAILABLE; the value is then not compared.
constexpr uint64_t kAbsent = ~0ull;  // the query answers GC_ERR_NOT_AVAILABLE

struct GrabCase {
    const char* name;
    uint16_t gvspType;
    uint64_t leaderBytes;
    uint64_t trailerBytes;
    uint32_t status;
    // expected values; kAbsent = -1014
    uint64_t payloadType;
    uint64_t imagePresent;
    uint64_t containsChunkData;
    uint64_t incomplete;
    uint64_t width;
    uint64_t deliveredHeight;
    uint64_t deliveredChunkPayloadSize;
    uint64_t pixelFormatNamespace;
};

void PrintTo(const GrabCase& c, std::ostream* os) { *os << c.name; }

// Filled size of every grab in the table; ExtendedChunk expects it back as the delivered chunk
// payload size.
constexpr uint64_t kPayload = 200;

class SetGrabResultCase : public ::testing::TestWithParam<GrabCase> {};

TEST_P(SetGrabResultCase, FillsTheBufferInformation) {
    const GrabCase& c = GetParam();
    CStreamBufferGEV buffer(0, 0);
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.Announce(kBufferBytes, nullptr, nullptr));
    Leader leader;
    leader.payloadType = c.gvspType;
    WriteLeader(buffer, leader);
    // A delivered height of 470, below the leader's 480, keeps delivered height apart from height.
    WriteTrailer(buffer, c.gvspType, 470);
    buffer.SetGrabResult({77, c.status, c.leaderBytes, kPayload, c.trailerBytes});

    const auto expect = [&](BUFFER_INFO_CMD command, uint64_t expected, const char* what) {
        const Answer answer = Query(buffer, command);
        if (expected == kAbsent) {
            EXPECT_EQ(GC_ERR_NOT_AVAILABLE, answer.status) << what;
        } else {
            EXPECT_EQ(GC_ERR_SUCCESS, answer.status) << what;
            EXPECT_EQ(expected, answer.value) << what;
        }
    };
    expect(BUFFER_INFO_FRAMEID, 77, "frame id");
    expect(BUFFER_INFO_SIZE_FILLED, kPayload, "size filled");
    expect(BUFFER_INFO_NEW_DATA, 1, "new data");
    expect(BUFFER_INFO_PAYLOADTYPE, c.payloadType, "payload type");
    expect(BUFFER_INFO_IMAGEPRESENT, c.imagePresent, "image present");
    expect(BUFFER_INFO_CONTAINS_CHUNKDATA, c.containsChunkData, "contains chunk data");
    expect(BUFFER_INFO_IS_INCOMPLETE, c.incomplete, "incomplete");
    expect(BUFFER_INFO_WIDTH, c.width, "width");
    expect(BUFFER_INFO_DELIVERED_IMAGEHEIGHT, c.deliveredHeight, "delivered height");
    expect(BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE, c.deliveredChunkPayloadSize, "delivered chunk payload size");
    expect(BUFFER_INFO_PIXELFORMAT_NAMESPACE, c.pixelFormatNamespace, "pixel format namespace");
    // Image geometry is compared only for cases that carry an image; all of them use the Leader
    // defaults.
    if (c.imagePresent == 1) {
        expect(BUFFER_INFO_HEIGHT, 480, "height");
        expect(BUFFER_INFO_PIXELFORMAT, 0x01100007, "pixel format");
        expect(BUFFER_INFO_XOFFSET, 8, "x offset");
        expect(BUFFER_INFO_YOFFSET, 4, "y offset");
        expect(BUFFER_INFO_XPADDING, 2, "x padding");
        expect(BUFFER_INFO_YPADDING, 6, "y padding");
        expect(BUFFER_INFO_PIXEL_ENDIANNESS, PIXELENDIANNESS_LITTLE, "pixel endianness");
    }
    // The timestamp ends at leader byte 12, so it is checked only when the leader reaches that
    // far.
    if (c.leaderBytes >= 12)
        expect(BUFFER_INFO_TIMESTAMP, 0x0000000100000002ull, "timestamp");
    // The library status is reported exactly as SetGrabResult received it.
    expect(BUFFER_INFO_KORVEL_XAPI_ERROR_CODE, c.status, "library status");
}

constexpr uint32_t kIncomplete = GX_E_BUFFER_INCOMPLETE;

// What the table expects. Type 0x4001 is answered as payload type 4 with both image and chunk
// data, and delivers the whole payload as chunk data. An unknown type answers payload type 0. With
// no trailer the frame is incomplete and the delivered height 0. A 4-byte trailer also delivers
// height 0 but is complete. With no leader the type is 0, the width is absent and the frame is
// incomplete. An error status marks the frame incomplete while the image stays readable.
INSTANTIATE_TEST_SUITE_P(
    PayloadTypes, SetGrabResultCase,
    ::testing::Values(
        //        name                 type    leader trailer status       type     img     chunk   incompl width    delivered chunkSize  namespace
        GrabCase{"Image", 0x0001, 36, 8, 0, 1, 1, 0, 0, 640, 470, 0, PIXELFORMAT_NAMESPACE_GEV},
        GrabCase{"RawData", 0x0002, 36, 8, 0, 2, kAbsent, 0, 0, kAbsent, 0, 0, 0},
        GrabCase{"File", 0x0003, 36, 8, 0, 3, kAbsent, 0, 0, kAbsent, 0, 0, 0},
        GrabCase{"ChunkData", 0x0004, 36, 8, 0, 4, kAbsent, 1, 0, kAbsent, 0, 0, 0},
        GrabCase{"ExtendedChunk", 0x4001, 36, 8, 0, 4, 1, 1, 0, 640, 470, kPayload, PIXELFORMAT_NAMESPACE_GEV},
        GrabCase{"UnknownType", 0x0099, 36, 8, 0, 0, kAbsent, 0, 0, kAbsent, 0, 0, 0},
        GrabCase{"MissingTrailer", 0x0001, 36, 0, 0, 1, 1, 0, 1, 640, 0, 0, PIXELFORMAT_NAMESPACE_GEV},
        GrabCase{"ShortTrailer", 0x0001, 36, 4, 0, 1, 1, 0, 0, 640, 0, 0, PIXELFORMAT_NAMESPACE_GEV},
        GrabCase{"MissingLeader", 0x0001, 0, 8, 0, 0, kAbsent, 0, 1, kAbsent, 0, 0, 0},
        GrabCase{"ErrorStatus", 0x0001, 36, 8, kIncomplete, 1, 1, 0, 1, 640, 470, 0, PIXELFORMAT_NAMESPACE_GEV}),
    [](const ::testing::TestParamInfo<GrabCase>& info) { return std::string(info.param.name); });

// After a grab with no leader or trailer bytes and a cancelled status, the message is non-empty
// and GetChunkData answers GC_ERR_INVALID_HANDLE.
TEST(StreamBufferGEV, AnErrorStatusCarriesItsText) {
    CStreamBufferGEV buffer(0, 0);
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.Announce(kBufferBytes, nullptr, nullptr));
    buffer.SetGrabResult({1, GX_E_BUFFER_CANCELLED, 0, kPayload, 0});
    char text[1024] = {};
    size_t size = sizeof(text);
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetInfo(BUFFER_INFO_KORVEL_XAPI_ERROR_MSG, &type, text, &size));
    EXPECT_NE(std::string(), text);
    EXPECT_EQ(GC_ERR_INVALID_HANDLE, buffer.GetChunkData(nullptr, &size));
}

TEST(StreamBufferGEV, ValuesOfNoFillAreNotAvailable) {
    CStreamBufferGEV buffer(0, 0);
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.Announce(kBufferBytes, nullptr, nullptr));
    WriteLeader(buffer, Leader{});
    buffer.SetGrabResult({5, 0, 36, kPayload, 8});
    // ResetState after a full grab must make every grab value unavailable again.
    buffer.ResetState();
    for (BUFFER_INFO_CMD command : {BUFFER_INFO_SIZE_FILLED, BUFFER_INFO_WIDTH, BUFFER_INFO_HEIGHT,
                                    BUFFER_INFO_XOFFSET, BUFFER_INFO_YOFFSET, BUFFER_INFO_XPADDING,
                                    BUFFER_INFO_YPADDING, BUFFER_INFO_PAYLOADTYPE, BUFFER_INFO_IMAGEPRESENT,
                                    BUFFER_INFO_TIMESTAMP, BUFFER_INFO_FRAMEID, BUFFER_INFO_TIMESTAMP_NS})
        EXPECT_EQ(GC_ERR_NOT_AVAILABLE, Query(buffer, command).status) << command;
    // A size query still learns the data type and size.
    size_t size = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    // Even unfilled, a null-buffer size query succeeds and reports sizeof(size_t) for the width.
    EXPECT_EQ(GC_ERR_SUCCESS, buffer.GetInfo(BUFFER_INFO_WIDTH, &type, nullptr, &size));
    EXPECT_EQ(sizeof(size_t), size);
    // Nothing to walk either, and the leader area is clear again.
    size_t count = 9;
    // count starts at 9 to show that the call zeroes it. The leader's byte 3, where WriteLeader
    // put the payload type's low byte, reads 0 again.
    EXPECT_EQ(GC_ERR_NOT_AVAILABLE, buffer.GetChunkData(nullptr, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0, buffer.LeaderArea()[3]);
}

TEST(StreamBufferGEV, FileNameOfAFilePayload) {
    CStreamBufferGEV buffer(0, 0);
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.Announce(kBufferBytes, nullptr, nullptr));
    Leader leader;
    leader.payloadType = 0x0003;
    leader.fileName = "a.bin";
    WriteLeader(buffer, leader);
    // 32 leader bytes cover the name "a.bin" at offsets 20–24.
    buffer.SetGrabResult({1, 0, 32, kPayload, 8});

    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetInfo(BUFFER_INFO_FILENAME, &type, nullptr, &size));
    // Five characters plus the terminating zero.
    EXPECT_EQ(6u, size);
    char name[6] = {};
    size = 5;
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, buffer.GetInfo(BUFFER_INFO_FILENAME, &type, name, &size));
    size = sizeof(name);
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetInfo(BUFFER_INFO_FILENAME, &type, name, &size));
    EXPECT_EQ(INFO_DATATYPE_STRING, type);
    EXPECT_STREQ("a.bin", name);

    // A name that fills the leader to its end, without a terminating zero, stops there.
    buffer.ResetState();
    // The name runs to the last byte of the leader area, and leaderBytes of 1000 exceed that area.
    leader.fileName = std::string(CStreamBufferGEV::kLeaderAreaSize - 20, 'n');
    WriteLeader(buffer, leader);
    buffer.SetGrabResult({2, 0, 1000, kPayload, 8});
    size = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetInfo(BUFFER_INFO_FILENAME, &type, nullptr, &size));
    // The answer is still the name's length plus one: the returned string stops at the area's end
    // and gets its zero.
    EXPECT_EQ(CStreamBufferGEV::kLeaderAreaSize - 20 + 1, size);

    // Other payloads answer as the base does.
    buffer.ResetState();
    WriteLeader(buffer, Leader{});
    buffer.SetGrabResult({3, 0, 36, kPayload, 8});
    size = sizeof(name);
    // A non-file payload answers GC_ERR_NOT_IMPLEMENTED for the file name.
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, buffer.GetInfo(BUFFER_INFO_FILENAME, &type, name, &size));
}

struct TimestampCase {
    uint64_t ticks;
    uint64_t frequency;
    GC_ERROR status;
    uint64_t nanoseconds;
};

void PrintTo(const TimestampCase& c, std::ostream* os) { *os << c.ticks << " ticks at " << c.frequency << " Hz"; }

class TimestampNs : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(TimestampNs, IsTicksScaledToNanoseconds) {
    const TimestampCase& c = GetParam();
    CStreamBufferGEV buffer(0, 0);
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.Announce(kBufferBytes, nullptr, nullptr));
    Leader leader;
    leader.timestamp = c.ticks;
    WriteLeader(buffer, leader);
    buffer.SetTimestampFrequency(c.frequency);
    buffer.SetGrabResult({1, 0, 36, kPayload, 8});
    const Answer answer = Query(buffer, BUFFER_INFO_TIMESTAMP_NS);
    EXPECT_EQ(c.status, answer.status);
    if (c.status == GC_ERR_SUCCESS) {
        EXPECT_EQ(c.nanoseconds, answer.value);
    }
}

// Expected nanoseconds = ticks × 10^9 / frequency, e.g. 5e9 ticks at 2 GHz give 2.5e9. A day at
// 125 MHz is 1.08e13 ticks, and times 10^9 that exceeds 2^64 ≈ 1.8e19, yet the result 8.64e13 must
// come out exact. All-ones ticks fit at 1 GHz but would grow eightfold at 125 MHz, so that case is
// not available. So is a frequency of 0.
INSTANTIATE_TEST_SUITE_P(
    Clocks, TimestampNs,
    ::testing::Values(TimestampCase{5000000000ull, 1000000000ull, GC_ERR_SUCCESS, 5000000000ull},
                      TimestampCase{5000000000ull, 2000000000ull, GC_ERR_SUCCESS, 2500000000ull},
                      TimestampCase{125000000ull, 125000000ull, GC_ERR_SUCCESS, 1000000000ull},
                      TimestampCase{3000000000ull, 1500000000ull, GC_ERR_SUCCESS, 2000000000ull},
                      // A day of a 125 MHz clock: the product needs more than 64 bits.
                      TimestampCase{10800000000000ull, 125000000ull, GC_ERR_SUCCESS, 86400000000000ull},
                      TimestampCase{~0ull, 1000000000ull, GC_ERR_SUCCESS, ~0ull},
                      TimestampCase{~0ull, 125000000ull, GC_ERR_NOT_AVAILABLE, 0},
                      TimestampCase{5000000000ull, 0, GC_ERR_NOT_AVAILABLE, 0}));

// The nanosecond timestamp is a UINT64 of 8 bytes; 7 are too small.
TEST(StreamBufferGEV, TimestampNsSizeQueryAndSmallBuffer) {
    CStreamBufferGEV buffer(0, 0);
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.Announce(kBufferBytes, nullptr, nullptr));
    WriteLeader(buffer, Leader{});
    buffer.SetGrabResult({1, 0, 36, kPayload, 8});
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetInfo(BUFFER_INFO_TIMESTAMP_NS, &type, nullptr, &size));
    EXPECT_EQ(INFO_DATATYPE_UINT64, type);
    EXPECT_EQ(8u, size);
    uint64_t value = 0;
    size = 7;
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, buffer.GetInfo(BUFFER_INFO_TIMESTAMP_NS, &type, &value, &size));
}

// A payload of chunks, each tag behind its data, filled into the buffer memory.
class ChunkWalk : public ::testing::Test {
protected:
    CStreamBufferGEV buffer{0, 0};

    // Copies the payload to the start of the memory, writes an image leader with the given type,
    // and reports the payload's length as the filled size.
    void Fill(const std::vector<uint8_t>& payload, uint16_t gvspType) {
        ASSERT_EQ(GC_ERR_SUCCESS, buffer.Announce(kBufferBytes, nullptr, nullptr));
        std::memcpy(buffer.GetMemory(), payload.data(), payload.size());
        Leader leader;
        leader.payloadType = gvspType;
        WriteLeader(buffer, leader);
        buffer.SetGrabResult({1, 0, 36, payload.size(), 8});
    }

    // Chunk data comes first, then an 8-byte tag of big-endian id and length, so a walk from the
    // payload's end reads a tag and steps back over its data.
    static void AppendChunk(std::vector<uint8_t>& payload, uint32_t id, uint32_t length) {
        payload.insert(payload.end(), length, 0xAB);
        uint8_t tag[8];
        Gev::StoreBigEndian32(tag, id);
        Gev::StoreBigEndian32(tag + 4, length);
        payload.insert(payload.end(), tag, tag + 8);
    }
};

TEST_F(ChunkWalk, ReportsChunksFromTheLastToTheFirst) {
    std::vector<uint8_t> payload;
    AppendChunk(payload, 2, 100);
    AppendChunk(payload, 1, 16);
    // 100 + 8 + 16 + 8 = 132.
    ASSERT_EQ(132u, payload.size());
    Fill(payload, 0x4001);

    size_t count = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetChunkData(nullptr, &count));
    EXPECT_EQ(2u, count);

    SINGLE_CHUNK_DATA chunks[2] = {};
    count = 2;
    // The last chunk comes first: id 1 starts at 108, after chunk 2's 100 data bytes and 8-byte
    // tag.
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetChunkData(chunks, &count));
    ASSERT_EQ(2u, count);
    EXPECT_EQ(1u, chunks[0].ChunkID);
    EXPECT_EQ(108, chunks[0].ChunkOffset);
    EXPECT_EQ(16u, chunks[0].ChunkLength);
    EXPECT_EQ(2u, chunks[1].ChunkID);
    EXPECT_EQ(0, chunks[1].ChunkOffset);
    EXPECT_EQ(100u, chunks[1].ChunkLength);

    SINGLE_CHUNK_DATA one = {};
    count = 1;
    // Room for one: the call reports too small, leaves count at 1 and still fills the slot with
    // the last chunk.
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, buffer.GetChunkData(&one, &count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(1u, one.ChunkID);

    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, buffer.GetChunkData(chunks, nullptr));
}

TEST_F(ChunkWalk, StopsAtALengthThatRunsOutOfThePayload) {
    // Twenty zero bytes, then 4 data bytes and a tag for chunk 3. The outer tag's length is then
    // far beyond the 32 bytes before it, so the walk stops at once and counts nothing, not even
    // chunk 3.
    std::vector<uint8_t> payload(20, 0);
    AppendChunk(payload, 3, 4);
    // The outer tag claims more data than precedes it.
    uint8_t tag[8];
    Gev::StoreBigEndian32(tag, 9);
    Gev::StoreBigEndian32(tag + 4, 0xFFFFFFF0u);
    payload.insert(payload.end(), tag, tag + 8);
    Fill(payload, 0x0004);
    size_t count = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetChunkData(nullptr, &count));
    EXPECT_EQ(0u, count);
}

TEST_F(ChunkWalk, AnImageWithoutChunksHasNone) {
    // An image payload without chunk data answers GC_ERR_NO_DATA and zeroes count.
    Fill(std::vector<uint8_t>(64, 0), 0x0001);
    size_t count = 5;
    EXPECT_EQ(GC_ERR_NO_DATA, buffer.GetChunkData(nullptr, &count));
    EXPECT_EQ(0u, count);
}

TEST_F(ChunkWalk, APayloadOfSevenBytesOrLessLeavesTheCount) {
    // Seven bytes cannot hold an 8-byte tag: the call succeeds and leaves count at 5.
    Fill(std::vector<uint8_t>(7, 0), 0x0004);
    size_t count = 5;
    EXPECT_EQ(GC_ERR_SUCCESS, buffer.GetChunkData(nullptr, &count));
    EXPECT_EQ(5u, count);
}

TEST_F(ChunkWalk, AFilledSizeBeyondTheBufferIsWalkedInsideIt) {
    std::vector<uint8_t> payload;
    // 232 + 8 + 8 + 8 = 256, exactly the announced memory.
    AppendChunk(payload, 5, kBufferBytes - 24);
    AppendChunk(payload, 4, 8);
    ASSERT_EQ(kBufferBytes, payload.size());
    Fill(payload, 0x0004);
    // The grabber claims a larger payload than the memory holds.
    buffer.SetGrabResult({2, 0, 36, kBufferBytes * 1000, 8});
    size_t count = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetChunkData(nullptr, &count));
    EXPECT_EQ(2u, count);
}

}  // namespace
