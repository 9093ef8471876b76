/*
 * Tests the stream buffer type TestBuffer from the shared stream test support, and its delivery
 * through TestStream. Fixtures announce a 256-byte buffer, fill it with scripted image or
 * multi-part state, and query buffer, part and segment info, checking the status, data type and
 * size written. Staged-payload tests place a compressed payload in a staging area and check that
 * PrepareDelivery decompresses it once: on success the geometry is replaced, and on failure the
 * buffer is marked incomplete with a library status and text. Stream tests check that such
 * failures do not block the output queue and that queue placement and stacked queries are
 * answered.
 */
#include "CompressionEncoder.h"
#include "StreamTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace stream_test;

namespace {

// Every fixture buffer has this size, which FreshSize and SEGMENT_INFO_SIZE read back.
constexpr size_t kBufferBytes = 256;

class StreamBuffer : public ::testing::Test {
protected:
    TestBuffer buffer{3, kDeviceHandle};

    // Null memory makes the buffer allocate its own (OwnsMemory is true afterwards); the private
    // pointer is the buffer itself, which USER_PTR later returns.
    void SetUp() override { ASSERT_EQ(GC_ERR_SUCCESS, buffer.Announce(kBufferBytes, nullptr, &buffer)); }

    // Starts from an image fill and switches to a two-part payload. Part 1 gets a negative data
    // type, a width of 320 and a base at the buffer's memory, so sign widening and pointer answers
    // can be checked.
    void FillMultiPart() {
        buffer.FillImage(5);
        buffer.fill.payloadType = PAYLOAD_TYPE_MULTI_PART;
        buffer.fill.partCount = 2;
        buffer.fill.parts[1].dataType = -2;
        buffer.fill.parts[1].width = 320;
        buffer.fill.parts[1].dataFormat = 0x01100007;
        buffer.fill.parts[1].base = buffer.GetMemory();
    }
};

// How a buffer answers one BUFFER_INFO command: status, then type and size as written.
struct BufferInfoCase {
    // Used both as the generated test name and by PrintTo.
    const char* name;
    std::function<void(TestBuffer&)> fill;  // null: a fresh announcement
    BUFFER_INFO_CMD command;
    // Expected from both the size query and the real query.
    GC_ERROR status;
    INFO_DATATYPE type;  // -1: left unwritten
    size_t size;         // 77: left unwritten
    // The expected answer read as a uint64; it is checked only when status is success.
    uint64_t value;
};

// Lets gtest print a failing case by name instead of dumping its bytes.
void PrintTo(const BufferInfoCase& c, std::ostream* os) { *os << c.name; }

// The table expects this fill to give frame ID 42, timestamp 1042 and 640 by 480.
void Image(TestBuffer& b) { b.FillImage(42); }
// Only the payload type changes after the image fill; the table expects per-image fields such as
// width to answer NO_DATA anyway.
void MultiPart(TestBuffer& b) {
    b.FillImage(42);
    b.fill.payloadType = PAYLOAD_TYPE_MULTI_PART;
}
void GenDC(TestBuffer& b) {
    b.FillImage(42);
    b.fill.payloadType = PAYLOAD_TYPE_GENDC;
}

class StreamBufferInfo : public StreamBuffer, public ::testing::WithParamInterface<BufferInfoCase> {};

// Queries twice, first with a null buffer for the size, then into an 8-byte value. A narrower
// answer (bool8 of size 1, int32 of size 4) lands in the low bytes of the zeroed value, so
// comparing the whole uint64 relies on a little-endian host.
TEST_P(StreamBufferInfo, AnswersAsTheCommandAndDataTypeSay) {
    const BufferInfoCase& c = GetParam();
    if (c.fill)
        c.fill(buffer);
    // Sentinels that show whether the buffer wrote type and size at all.
    INFO_DATATYPE type = -1;
    uint64_t value = 0;
    size_t size = 77;
    // Every value fits into 8 bytes except the message text.
    size_t capacity = sizeof value;
    const GC_ERROR sized = buffer.GetInfo(c.command, &type, nullptr, &size);
    if (c.status != GC_ERR_SUCCESS) {
        EXPECT_EQ(c.status, sized) << "as a size query too";
        EXPECT_EQ(c.status, buffer.GetInfo(c.command, &type, &value, &capacity));
        EXPECT_EQ(c.type, type);
        // 77 marks an untouched size, so capacity must still be sizeof value; otherwise it must
        // equal what the buffer wrote, e.g. 0 for IsQueued.
        EXPECT_EQ(c.size == 77 ? sizeof value : c.size, capacity);
        return;
    }
    EXPECT_EQ(GC_ERR_SUCCESS, sized);
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.size, size);
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetInfo(c.command, &type, &value, &capacity));
    EXPECT_EQ(c.size, capacity);
    EXPECT_EQ(c.value, value);
}

// Fresh buffers report their size, a width of 1, image present and no new data, but no timestamp,
// frame ID or delivered sizes. Image cases read the FillImage(42) values. Multi-part and GenDC
// make per-image geometry NO_DATA but keep padding, payload type and frame ID. The last four are
// not implemented here; IS_QUEUED and FILENAME also set type UNKNOWN and size 0, and queue state
// is answered by the stream.
INSTANTIATE_TEST_SUITE_P(
    CommandsAndPayloads, StreamBufferInfo,
    ::testing::Values(
        BufferInfoCase{"FreshSize", nullptr, BUFFER_INFO_SIZE, 0, INFO_DATATYPE_SIZET, 8, kBufferBytes},
        BufferInfoCase{"FreshWidth", nullptr, BUFFER_INFO_WIDTH, 0, INFO_DATATYPE_SIZET, 8, 1},
        BufferInfoCase{"FreshImagePresent", nullptr, BUFFER_INFO_IMAGEPRESENT, 0, INFO_DATATYPE_BOOL8, 1, 1},
        BufferInfoCase{"FreshSizeFilled", nullptr, BUFFER_INFO_SIZE_FILLED, 0, INFO_DATATYPE_SIZET, 8, 0},
        BufferInfoCase{"FreshNewData", nullptr, BUFFER_INFO_NEW_DATA, 0, INFO_DATATYPE_BOOL8, 1, 0},
        BufferInfoCase{"FreshTimestamp", nullptr, BUFFER_INFO_TIMESTAMP, GC_ERR_NOT_AVAILABLE, -1, 77, 0},
        BufferInfoCase{"FreshFrameId", nullptr, BUFFER_INFO_FRAMEID, GC_ERR_NOT_AVAILABLE, -1, 77, 0},
        BufferInfoCase{"FreshDeliveredHeight", nullptr, BUFFER_INFO_DELIVERED_IMAGEHEIGHT, GC_ERR_NOT_AVAILABLE, -1,
                       77, 0},
        BufferInfoCase{"FreshDeliveredChunk", nullptr, BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE,
                       GC_ERR_NOT_AVAILABLE, -1, 77, 0},
        BufferInfoCase{"ImageTimestamp", Image, BUFFER_INFO_TIMESTAMP, 0, INFO_DATATYPE_UINT64, 8, 1042},
        BufferInfoCase{"ImageFrameId", Image, BUFFER_INFO_FRAMEID, 0, INFO_DATATYPE_UINT64, 8, 42},
        BufferInfoCase{"ImageWidth", Image, BUFFER_INFO_WIDTH, 0, INFO_DATATYPE_SIZET, 8, 640},
        BufferInfoCase{"ImageHeight", Image, BUFFER_INFO_HEIGHT, 0, INFO_DATATYPE_SIZET, 8, 480},
        BufferInfoCase{"ImagePayloadType", Image, BUFFER_INFO_PAYLOADTYPE, 0, INFO_DATATYPE_SIZET, 8, 1},
        BufferInfoCase{"ImageDeliveredHeight", Image, BUFFER_INFO_DELIVERED_IMAGEHEIGHT, 0, INFO_DATATYPE_SIZET, 8,
                       480},
        BufferInfoCase{"ImageEndianness", Image, BUFFER_INFO_PIXEL_ENDIANNESS, 0, INFO_DATATYPE_INT32, 4, 0},
        BufferInfoCase{"ImageIncomplete", Image, BUFFER_INFO_IS_INCOMPLETE, 0, INFO_DATATYPE_BOOL8, 1, 0},
        BufferInfoCase{"MultiPartWidth", MultiPart, BUFFER_INFO_WIDTH, GC_ERR_NO_DATA, -1, 77, 0},
        BufferInfoCase{"MultiPartPixelFormat", MultiPart, BUFFER_INFO_PIXELFORMAT, GC_ERR_NO_DATA, -1, 77, 0},
        BufferInfoCase{"MultiPartDeliveredHeight", MultiPart, BUFFER_INFO_DELIVERED_IMAGEHEIGHT, GC_ERR_NO_DATA, -1,
                       77, 0},
        BufferInfoCase{"MultiPartYPadding", MultiPart, BUFFER_INFO_YPADDING, 0, INFO_DATATYPE_SIZET, 8, 0},
        BufferInfoCase{"MultiPartPayloadType", MultiPart, BUFFER_INFO_PAYLOADTYPE, 0, INFO_DATATYPE_SIZET, 8, 10},
        BufferInfoCase{"GenDCXOffset", GenDC, BUFFER_INFO_XOFFSET, GC_ERR_NO_DATA, -1, 77, 0},
        BufferInfoCase{"GenDCFrameId", GenDC, BUFFER_INFO_FRAMEID, 0, INFO_DATATYPE_UINT64, 8, 42},
        BufferInfoCase{"ErrorCode", nullptr, BUFFER_INFO_KORVEL_XAPI_ERROR_CODE, 0, INFO_DATATYPE_UINT32, 4, 0},
        BufferInfoCase{"TimestampNs", Image, BUFFER_INFO_TIMESTAMP_NS, GC_ERR_NOT_IMPLEMENTED, -1, 77, 0},
        BufferInfoCase{"LargerThanBuffer", Image, BUFFER_INFO_DATA_LARGER_THAN_BUFFER, GC_ERR_NOT_IMPLEMENTED, -1, 77,
                       0},
        BufferInfoCase{"IsQueuedIsTheStreams", Image, BUFFER_INFO_IS_QUEUED, GC_ERR_NOT_IMPLEMENTED,
                       INFO_DATATYPE_UNKNOWN, 0, 0},
        BufferInfoCase{"FileName", Image, BUFFER_INFO_FILENAME, GC_ERR_NOT_IMPLEMENTED, INFO_DATATYPE_UNKNOWN, 0,
                       0}),
    [](const ::testing::TestParamInfo<BufferInfoCase>& info) { return std::string(info.param.name); });

// A size-only query for a pointer reports PTR with 8 bytes, which assumes a 64-bit host; USER_PTR
// returns the private pointer given at Announce.
TEST_F(StreamBuffer, PointersAreAnsweredAsPointers) {
    INFO_DATATYPE type = 0;
    size_t size = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetInfo(BUFFER_INFO_BASE, &type, nullptr, &size));
    EXPECT_EQ(INFO_DATATYPE_PTR, type);
    EXPECT_EQ(8u, size);
    void* pointer = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetInfo(BUFFER_INFO_USER_PTR, &type, &pointer, &size));
    EXPECT_EQ(static_cast<void*>(&buffer), pointer);
}

// The message needs its length plus one byte: "abc" with a size of 3 gives BUFFER_TOO_SMALL and
// leaves 3, while the size query answers 4.
TEST_F(StreamBuffer, ErrorMessageNeedsRoomForItsTerminator) {
    buffer.libraryText = "abc";
    INFO_DATATYPE type = 0;
    char text[8] = {};
    size_t size = 3;
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, buffer.GetInfo(BUFFER_INFO_KORVEL_XAPI_ERROR_MSG, &type, text, &size));
    EXPECT_EQ(3u, size);
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetInfo(BUFFER_INFO_KORVEL_XAPI_ERROR_MSG, &type, nullptr, &size));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(INFO_DATATYPE_STRING, type);
}

// GetNumParts gives NO_DATA until a multi-part fill exists. A part data type of -2 comes back
// sign-extended to 0xFFFFFFFFFFFFFFFE, and the part base comes back as an integer address.
TEST_F(StreamBuffer, PartsOfAMultiPartPayload) {
    uint32_t parts = 0;
    EXPECT_EQ(GC_ERR_NO_DATA, buffer.GetNumParts(&parts));
    FillMultiPart();
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetNumParts(&parts));
    EXPECT_EQ(2u, parts);

    INFO_DATATYPE type = 0;
    uint64_t value = 0;
    size_t size = sizeof value;
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetPartInfo(1, BUFFER_PART_INFO_DATA_TYPE, &type, &value, &size));
    EXPECT_EQ(INFO_DATATYPE_SIZET, type);
    EXPECT_EQ(static_cast<uint64_t>(-2), value);  // widened with its sign
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetPartInfo(1, BUFFER_PART_INFO_WIDTH, &type, &value, &size));
    EXPECT_EQ(320u, value);
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetPartInfo(0, BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE, &type, &value, &size));
    EXPECT_EQ(4u, value);
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetPartInfo(1, BUFFER_PART_INFO_BASE, &type, &value, &size));
    EXPECT_EQ(INFO_DATATYPE_PTR, type);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetMemory()), value);

    // Index 2 is past two parts. An unknown command (12) returns NOT_IMPLEMENTED with type and
    // size, preset to 99 and 5, left untouched.
    EXPECT_EQ(GC_ERR_INVALID_INDEX, buffer.GetPartInfo(2, BUFFER_PART_INFO_WIDTH, &type, &value, &size));
    type = 99;
    size = 5;
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, buffer.GetPartInfo(0, 12, &type, &value, &size));
    EXPECT_EQ(99, type);
    EXPECT_EQ(5u, size);
}

// GetNumParts caps the part count at the number of records, kMaxParts, even when the fill claims
// 1000, and an index of 10 is past that cap.
TEST_F(StreamBuffer, PartCountBeyondTheRecordsIsClamped) {
    FillMultiPart();
    buffer.fill.partCount = 1000;
    uint32_t parts = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetNumParts(&parts));
    EXPECT_EQ(BufferFillState::kMaxParts, parts);
    INFO_DATATYPE type;
    uint64_t value;
    size_t size = sizeof value;
    EXPECT_EQ(GC_ERR_INVALID_INDEX, buffer.GetPartInfo(10, BUFFER_PART_INFO_WIDTH, &type, &value, &size));
}

// The buffer always reports exactly one segment. Its size is the announced size, its data size
// follows the fill (640*480 after FillImage), and index 1, IS_INCOMPLETE and unknown command 5 are
// refused with their own statuses.
TEST_F(StreamBuffer, OneSegmentAnsweredThroughBufferInfo) {
    uint32_t segments = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetNumSegments(&segments));
    EXPECT_EQ(1u, segments);
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, buffer.GetNumSegments(nullptr));
    INFO_DATATYPE type = 0;
    uint64_t value = 0;
    size_t size = sizeof value;
    EXPECT_EQ(GC_ERR_INVALID_INDEX, buffer.GetSegmentInfo(1, SEGMENT_INFO_SIZE, &type, &value, &size));
    EXPECT_EQ(GC_ERR_NOT_AVAILABLE, buffer.GetSegmentInfo(0, SEGMENT_INFO_IS_INCOMPLETE, &type, &value, &size));
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetSegmentInfo(0, SEGMENT_INFO_SIZE, &type, &value, &size));
    EXPECT_EQ(kBufferBytes, value);
    buffer.FillImage(1);
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.GetSegmentInfo(0, SEGMENT_INFO_DATA_SIZE, &type, &value, &size));
    EXPECT_EQ(640u * 480u, value);
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, buffer.GetSegmentInfo(0, 5, &type, &value, &size));
}

// Announcing caller memory drops the buffer's own allocation and uses the caller's pointer; Revoke
// then clears both the memory and the private pointers.
TEST_F(StreamBuffer, AnnouncingAgainReleasesProducerMemory) {
    EXPECT_TRUE(buffer.OwnsMemory());
    char memory[8];
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.Announce(sizeof memory, memory, nullptr));
    EXPECT_FALSE(buffer.OwnsMemory());
    EXPECT_EQ(static_cast<void*>(memory), buffer.GetMemory());
    buffer.Revoke();
    EXPECT_EQ(nullptr, buffer.GetMemory());
    EXPECT_EQ(nullptr, buffer.GetPrivate());
}

// ResetState zeroes the staging area and, when it is larger than the 8-byte marker, fills the last
// 8 bytes with 0xFF: 7 bytes stay all zero, while 10 bytes give two zeros and eight 0xFF bytes. A
// size of 0 means there is no compressed payload, and an impossible size returns
// RESOURCE_EXHAUSTED.
TEST_F(StreamBuffer, ResetMarksTheEndOfALargeEnoughStagingArea) {
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.ResizeStaging(7));
    buffer.ResetState();
    EXPECT_EQ(std::vector<uint8_t>(7, 0), std::vector<uint8_t>(buffer.StagingData(), buffer.StagingData() + 7));
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.ResizeStaging(10));
    buffer.ResetState();
    const std::vector<uint8_t> expected = {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(expected, std::vector<uint8_t>(buffer.StagingData(), buffer.StagingData() + 10));
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.ResizeStaging(0));
    EXPECT_FALSE(buffer.HasCompressedPayload());
    EXPECT_EQ(GC_ERR_RESOURCE_EXHAUSTED, buffer.ResizeStaging(~uint64_t{0}));
}

class StagedPayload : public StreamBuffer {
protected:
    std::shared_ptr<ScriptedDecompressor> decompressor = std::make_shared<ScriptedDecompressor>();

    // A non-empty staging area plus a fill gives PrepareDelivery a compressed payload to decode
    // with the scripted decompressor.
    void SetUp() override {
        StreamBuffer::SetUp();
        buffer.SetDecompressor(decompressor);
        ASSERT_EQ(GC_ERR_SUCCESS, buffer.ResizeStaging(64));
        buffer.FillImage(1);
    }
};

// The scripted result (8 by 4, 64 bytes, chunk data) replaces the FillImage geometry and empties
// the staging area, so the later PrepareDelivery does not call the decompressor again.
TEST_F(StagedPayload, SuccessReplacesTheGeometryAndDecompressesOnce) {
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.DecompressPayload());
    EXPECT_FALSE(buffer.HasCompressedPayload());
    EXPECT_EQ(8u, buffer.fill.width);
    EXPECT_EQ(4u, buffer.fill.height);
    EXPECT_EQ(4u, buffer.fill.deliveredImageHeight);
    EXPECT_EQ(64u, buffer.fill.filledSize);
    EXPECT_EQ(0x01100007u, buffer.fill.pixelFormat);
    EXPECT_TRUE(buffer.fill.containsChunkData);
    EXPECT_EQ(GC_ERR_SUCCESS, buffer.PrepareDelivery());
    EXPECT_EQ(1, decompressor->calls);
}

// The outcome to script, the status expected from both DecompressPayload and PrepareDelivery, and
// the exception text expected in libraryText.
struct FailureCase {
    const char* name;
    ScriptedDecompressor::Outcome outcome;
    GC_ERROR status;
    const char* text;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailingDecompression : public StagedPayload, public ::testing::WithParamInterface<FailureCase> {};

// DecompressPayload alone reports the error but keeps the staging area, the old geometry and the
// complete flag; only PrepareDelivery marks the buffer.
TEST_P(FailingDecompression, LeavesTheBufferAsItWas) {
    decompressor->outcome = GetParam().outcome;
    EXPECT_EQ(GetParam().status, buffer.DecompressPayload());
    EXPECT_EQ(64u, buffer.StagingSize());
    EXPECT_EQ(640u, buffer.fill.width);
    EXPECT_FALSE(buffer.IsIncomplete());
}

// PrepareDelivery returns the error, drops the staged payload, marks the buffer incomplete and
// records the status as an unsigned code together with the exception text.
TEST_P(FailingDecompression, DeliveryMarksTheBufferIncompleteWithTheReason) {
    decompressor->outcome = GetParam().outcome;
    EXPECT_EQ(GetParam().status, buffer.PrepareDelivery());
    EXPECT_TRUE(buffer.IsIncomplete());
    EXPECT_FALSE(buffer.HasCompressedPayload());
    EXPECT_EQ(static_cast<uint32_t>(GetParam().status), buffer.libraryStatus);
    EXPECT_EQ(GetParam().text, buffer.libraryText);
    // An incomplete buffer is handed out as it is, never decompressed again.
    EXPECT_EQ(GC_ERR_SUCCESS, buffer.PrepareDelivery());
    EXPECT_EQ(1, decompressor->calls);
}

// The decompressor's own exception maps to the decompression status with its message, and a
// standard exception maps to the standard-exception status with its what() text.
INSTANTIATE_TEST_SUITE_P(
    DecompressorFailures, FailingDecompression,
    ::testing::Values(FailureCase{"OwnException", ScriptedDecompressor::Outcome::ThrowOwn,
                                  GC_ERR_KORVEL_DECOMPRESSION, "Could not parse chunk data."},
                      FailureCase{"StandardException", ScriptedDecompressor::Outcome::ThrowStandard,
                                  GC_ERR_KORVEL_DECOMPRESSION_STD, "chunk offset"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A staged payload without a decompressor fails with GC_ERR_ERROR from both calls and leaves a
// fixed explanation in libraryText.
TEST_F(StagedPayload, MissingDecompressorIsAnErrorWithAText) {
    buffer.SetDecompressor(nullptr);
    EXPECT_EQ(GC_ERR_ERROR, buffer.DecompressPayload());
    EXPECT_EQ(GC_ERR_ERROR, buffer.PrepareDelivery());
    EXPECT_TRUE(buffer.IsIncomplete());
    EXPECT_EQ("No decompressor is set for the compressed payload.", buffer.libraryText);
}

// A default-constructed CDecompressor has no descriptor and throws its own exception type, which
// maps to the decompression status.
TEST_F(StagedPayload, DecompressorWithoutDescriptorFailsWithItsOwnException) {
    buffer.SetDecompressor(std::make_shared<Compression::CDecompressor>());
    EXPECT_EQ(GC_ERR_KORVEL_DECOMPRESSION, buffer.PrepareDelivery());
    EXPECT_EQ("Decompressor does not have a compression descriptor.", buffer.libraryText);
}

// End to end with the real encoder: the image is encoded into one compressed chunk, and the
// descriptor is handed to a CDecompressor. After delivery the size, offsets and pixel format come
// from the decoded image info rather than the earlier FillImage(1), and the decoded pixels start
// at the buffer's memory.
TEST_F(StagedPayload, ACompressedImageIsDeliveredWithTheGeometryOfItsInfo) {
    namespace E = CompressionEncoder;
    const E::Image image = E::SyntheticImage(0x01080001, 16, 12, 8, 4);
    E::Descriptor descriptor;
    descriptor.shape = E::CoderShape{8, 10, 2, 2, 4};
    const std::vector<uint8_t> mapping = {0, 1, 1, 0};
    descriptor.tables = E::TablesForImage(descriptor.shape, mapping, 2, image);
    const std::vector<uint8_t> descriptorBytes = descriptor.Serialize();
    const std::vector<uint8_t> payload =
        E::BuildChunkPayload({E::Chunk{E::CompressedChunkId, E::EncodeImage(descriptor, mapping, image).Serialize()}}, false);
    buffer.SetDecompressor(std::make_shared<Compression::CDecompressor>(descriptorBytes.data(), descriptorBytes.size()));
    // The staging area gets exactly the payload's size before the bytes are copied in.
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.ResizeStaging(payload.size()));
    std::copy(payload.begin(), payload.end(), buffer.StagingData());

    // libraryText is streamed into the failure message to show why decoding failed.
    ASSERT_EQ(GC_ERR_SUCCESS, buffer.PrepareDelivery()) << buffer.libraryText;
    EXPECT_FALSE(buffer.IsIncomplete());
    EXPECT_EQ(16u, buffer.fill.width);
    EXPECT_EQ(12u, buffer.fill.height);
    EXPECT_EQ(16u, buffer.fill.xOffset);
    EXPECT_EQ(8u, buffer.fill.yOffset);
    EXPECT_EQ(0x01080001u, buffer.fill.pixelFormat);
    EXPECT_EQ(16u * 12 + 48, buffer.fill.filledSize);
    const auto* memory = static_cast<const uint8_t*>(buffer.GetMemory());
    EXPECT_EQ(image.bytes, std::vector<uint8_t>(memory, memory + image.bytes.size()));
}

// An incomplete buffer is handed out without decoding, and after ResetState (no data arrived)
// there is nothing to decode either; ResetState also clears the incomplete flag.
TEST_F(StagedPayload, IncompleteOrUnfilledBuffersAreNotDecompressed) {
    buffer.fill.incomplete = true;
    EXPECT_EQ(GC_ERR_SUCCESS, buffer.PrepareDelivery());
    buffer.ResetState();  // what the engine does before filling; nothing arrived
    EXPECT_EQ(GC_ERR_SUCCESS, buffer.PrepareDelivery());
    EXPECT_EQ(0, decompressor->calls);
    EXPECT_FALSE(buffer.IsIncomplete());
}

// Through the stream: delivery goes on past a payload that cannot be decompressed, and a
// buffer flushed out unfilled carries no data.
class StreamDelivery : public ::testing::Test {
protected:
    std::shared_ptr<TestStream> stream = OpenStream();
    std::shared_ptr<ScriptedDecompressor> decompressor = std::make_shared<ScriptedDecompressor>();

    // Each buffer is allocated through the stream, shares the one scripted decompressor and gets a
    // 32-byte staging area, so its delivery would decode.
    BUFFER_HANDLE AnnounceStaged() {
        BUFFER_HANDLE handle = nullptr;
        EXPECT_EQ(GC_ERR_SUCCESS, stream->AllocAndAnnounceBuffer(kBufferBytes, nullptr, &handle));
        stream->Buffer(handle).SetDecompressor(decompressor);
        EXPECT_EQ(GC_ERR_SUCCESS, stream->Buffer(handle).ResizeStaging(32));
        return handle;
    }

    // The first word of the event data is the buffer's handle number, which is turned back into a
    // pointer.
    BUFFER_HANDLE Deliver() {
        uint64_t data[2] = {};
        size_t size = sizeof data;
        EXPECT_EQ(GC_ERR_SUCCESS, stream->GetNewBufferEventData(data, &size));
        return HandleToPointer<BUFFER_HANDLE>(data[0]);
    }

    bool Incomplete(BUFFER_HANDLE handle) {
        INFO_DATATYPE type;
        bool8_t value = 0;
        size_t size = 1;
        EXPECT_EQ(GC_ERR_SUCCESS, stream->GetBufferInfo(handle, BUFFER_INFO_IS_INCOMPLETE, &type, &value, &size));
        return value != 0;
    }
};

// Both buffers reach the output queue before any decoding, because decoding happens when
// GetNewBufferEventData delivers. The outcome is therefore scripted per delivery: the bad buffer
// comes out incomplete with the decompression code, the good one still follows, and there are two
// calls in all.
TEST_F(StreamDelivery, BadPayloadDoesNotHoldUpTheOutputQueue) {
    const BUFFER_HANDLE bad = AnnounceStaged();
    const BUFFER_HANDLE good = AnnounceStaged();
    for (BUFFER_HANDLE handle : {bad, good}) {
        stream->QueueBuffer(handle);
        stream->Step();
    }
    stream->Step();
    ASSERT_EQ(2, stream->outputQueue.Count());
    decompressor->outcome = ScriptedDecompressor::Outcome::ThrowOwn;
    EXPECT_EQ(bad, Deliver());
    EXPECT_TRUE(Incomplete(bad));
    uint32_t code = 0;
    INFO_DATATYPE type;
    size_t size = sizeof code;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetBufferInfo(bad, BUFFER_INFO_KORVEL_XAPI_ERROR_CODE, &type, &code, &size));
    EXPECT_EQ(static_cast<uint32_t>(GC_ERR_KORVEL_DECOMPRESSION), code);

    decompressor->outcome = ScriptedDecompressor::Outcome::Succeed;
    EXPECT_EQ(good, Deliver());
    EXPECT_FALSE(Incomplete(good));
    EXPECT_EQ(2, decompressor->calls);
}

// A buffer queued again and flushed to output before a new fill is delivered without decoding, not
// incomplete and with NEW_DATA 0; newData is preset to 1 to prove that it is written.
TEST_F(StreamDelivery, BufferFlushedUnfilledIsNotDecompressed) {
    const BUFFER_HANDLE handle = AnnounceStaged();
    // Filled and delivered once, then queued again and flushed out before a new fill.
    stream->Buffer(handle).FillImage(1);
    ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(handle));
    ASSERT_EQ(GC_ERR_SUCCESS, stream->FlushQueue(ACQ_QUEUE_INPUT_TO_OUTPUT));
    EXPECT_EQ(handle, Deliver());
    EXPECT_EQ(0, decompressor->calls);
    EXPECT_FALSE(Incomplete(handle));
    INFO_DATATYPE type;
    bool8_t newData = 1;
    size_t size = 1;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetBufferInfo(handle, BUFFER_INFO_NEW_DATA, &type, &newData, &size));
    EXPECT_EQ(0, newData);
}

// Place moves the buffer by queue bit, and the table gives for each bit whether the stream calls
// it queued and acquiring. In a stacked query each record gets its own result, so a failing
// TIMESTAMP record does not fail the call; zero records or an unknown handle are refused outright.
TEST(StreamBufferQueries, QueuePositionAnswersAndStackedRecords) {
    auto stream = OpenStream();
    BUFFER_HANDLE handle = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->AllocAndAnnounceBuffer(16, nullptr, &handle));
    // value starts at 7 so an answer that was never written shows up as a mismatch.
    const auto ask = [&](BUFFER_INFO_CMD command) {
        INFO_DATATYPE type = 0;
        bool8_t value = 7;
        size_t size = 1;
        EXPECT_EQ(GC_ERR_SUCCESS, stream->GetBufferInfo(handle, command, &type, &value, &size));
        EXPECT_EQ(INFO_DATATYPE_BOOL8, type);
        return value;
    };
    const struct {
        uint32_t queue;
        bool8_t queued, acquiring;
    } places[] = {{1, 0, 0}, {2, 1, 0}, {4, 1, 1}, {8, 1, 0}};
    for (const auto& place : places) {
        stream->Place(handle, place.queue);
        EXPECT_EQ(place.queued, ask(BUFFER_INFO_IS_QUEUED)) << "queue " << place.queue;
        EXPECT_EQ(place.acquiring, ask(BUFFER_INFO_IS_ACQUIRING)) << "queue " << place.queue;
    }

    uint64_t size = 0;
    uint64_t spare = 0;
    DS_BUFFER_INFO_STACKED records[2] = {};
    records[0].iInfoCmd = BUFFER_INFO_SIZE;
    records[0].pBuffer = &size;
    records[0].iSize = sizeof size;
    records[1].iInfoCmd = BUFFER_INFO_TIMESTAMP;  // no fill yet
    records[1].pBuffer = &spare;
    records[1].iSize = sizeof spare;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetBufferInfoStacked(handle, records, 2));
    EXPECT_EQ(GC_ERR_SUCCESS, records[0].iResult);
    EXPECT_EQ(INFO_DATATYPE_SIZET, records[0].iType);
    EXPECT_EQ(16u, size);
    EXPECT_EQ(GC_ERR_NOT_AVAILABLE, records[1].iResult);
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, stream->GetBufferInfoStacked(handle, records, 0));
    EXPECT_EQ(GC_ERR_INVALID_HANDLE,
              stream->GetBufferInfoStacked(HandleToPointer<BUFFER_HANDLE>(BufferHandle(9)), records, 1));

    char tlType[8] = {};
    INFO_DATATYPE type = 0;
    size_t textSize = sizeof tlType;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetBufferInfo(handle, BUFFER_INFO_TLTYPE, &type, tlType, &textSize));
    // The transport layer type is answered by the stream, not by the buffer.
    EXPECT_STREQ("GEV", tlType);
}

}  // namespace
