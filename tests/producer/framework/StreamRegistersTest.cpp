/*
 * These tests check the stream's register port and its GetInfo answers on a stream opened fresh
 * for each test. Registers are read and written as little-endian 32-bit words at fixed addresses
 * through ReadPort and WritePort. Writes change the stream's fields, and refused accesses throw.
 * Buffers are announced, then moved between queues with QueueBuffer, Step or Place, and the count
 * registers and info answers are checked against those moves. GetInfo is also checked for the
 * size-probe and too-small-buffer rule on every listed command.
 */
#include "StreamTestSupport.h"

#include "host/EmbeddedXml.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace stream_test;

namespace {

class StreamRegisters : public ::testing::Test {
protected:
    // The member initializer opens the stream, so every test object starts from its own stream
    // with no buffers.
    std::shared_ptr<TestStream> stream = OpenStream();

    uint32_t Read(uint64_t address) {
        uint8_t bytes[4] = {};
        size_t size = sizeof bytes;
        EXPECT_EQ(GC_ERR_SUCCESS, stream->ReadPort(address, bytes, &size));
        // The bytes are assembled little-endian, e.g. {0x10, 0, 0, 0} gives 16. bytes[3] is
        // widened first because a uint8_t promotes to int, and shifting a value of 0x80 or more
        // left by 24 would overflow it.
        return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }

    // Splits the value into little-endian bytes, the order Read expects.
    void Write(uint64_t address, uint32_t value) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        size_t size = sizeof bytes;
        ASSERT_EQ(GC_ERR_SUCCESS, stream->WritePort(address, bytes, &size));
    }

    // Announces an 8-byte buffer without queueing it.
    BUFFER_HANDLE Announce() {
        BUFFER_HANDLE handle = nullptr;
        EXPECT_EQ(GC_ERR_SUCCESS, stream->AllocAndAnnounceBuffer(8, nullptr, &handle));
        return handle;
    }
};

// Addresses as the stream's GenApi document places its features.
struct RegisterCase {
    const char* feature;
    uint64_t address;
    uint32_t initial;
};

// Makes gtest print a case by its feature name instead of its raw bytes.
void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.feature; }

class StreamRegisterDefaults : public StreamRegisters, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(StreamRegisterDefaults, ReadsItsInitialValueThroughThePort) {
    EXPECT_EQ(GetParam().initial, Read(GetParam().address));
}

// The addresses step by 4 but skip 0x114 and 0x12C, and ReadOnlyAndUndeclaredAddressesAreRefused
// expects reads there to throw.
INSTANTIATE_TEST_SUITE_P(DataStreamDocument, StreamRegisterDefaults,
                         ::testing::Values(RegisterCase{"StreamType", 0x100, 7},
                                           RegisterCase{"StreamAnnouncedBufferCount", 0x104, 0},
                                           RegisterCase{"StreamBufferHandlingMode", 0x108, 0},
                                           RegisterCase{"StreamAnnounceBufferMinimum", 0x10C, 1},
                                           RegisterCase{"StreamDeliveredFrameCount", 0x110, 0},
                                           RegisterCase{"StreamInputBufferCount", 0x118, 0},
                                           RegisterCase{"StreamOutputBufferCount", 0x11C, 0},
                                           RegisterCase{"StreamStartedFrameCount", 0x120, 0},
                                           RegisterCase{"PayloadSize", 0x124, 0},
                                           RegisterCase{"StreamIsGrabbing", 0x128, 0},
                                           RegisterCase{"StreamBufferAlignment", 0x130, 1},
                                           RegisterCase{"AnnounceAnytimeEnable", 0x134, 0},
                                           RegisterCase{"AutoBufferProperties", 0x138, 1},
                                           RegisterCase{"MaxNumBuffer", 0x13C, 100},
                                           RegisterCase{"MaxBufferSize", 0x140, 1},
                                           RegisterCase{"OldestFirstOverwriteImplemented", 0x144, 0},
                                           RegisterCase{"NewestOnlyImplemented", 0x148, 0}),
                         [](const ::testing::TestParamInfo<RegisterCase>& info) {
                             return std::string(info.param.feature);
                         });

TEST_F(StreamRegisters, StreamIdAndDocumentAreServed) {
    char id[256] = {};
    size_t size = sizeof id;
    // Address 0 serves the stream ID as text, and the embedded DataStreamGEV.xml is served byte
    // for byte from 0x1000.
    ASSERT_EQ(GC_ERR_SUCCESS, stream->ReadPort(0, id, &size));
    EXPECT_STREQ(kStreamId, id);

    uint64_t documentSize = 0;
    const char* document = getEmbeddedXml("DataStreamGEV.xml", &documentSize);
    ASSERT_NE(nullptr, document);
    std::vector<char> served(documentSize);
    size = served.size();
    ASSERT_EQ(GC_ERR_SUCCESS, stream->ReadPort(0x1000, served.data(), &size));
    EXPECT_EQ(0, std::memcmp(document, served.data(), served.size()));
    uint32_t urls = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetNumPortURLs(&urls));
    EXPECT_EQ(1u, urls);
}

// Three buffers are announced and the first is revoked, leaving 2. Then the third buffer is traced
// through the queues, with the input, output, started and delivered registers checked at each
// step.
TEST_F(StreamRegisters, CountsFollowTheQueues) {
    const BUFFER_HANDLE first = Announce();
    Announce();
    const BUFFER_HANDLE third = Announce();
    ASSERT_EQ(GC_ERR_SUCCESS, stream->RevokeBuffer(first, nullptr, nullptr));
    EXPECT_EQ(2u, Read(0x104));

    ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(third));
    EXPECT_EQ(1u, Read(0x118));
    stream->Step();  // the engine takes it for filling
    // A buffer being filled still counts as input, and it counts as started.
    EXPECT_EQ(1u, Read(0x118));
    EXPECT_EQ(1u, Read(0x120));
    stream->Step();  // and finishes it
    EXPECT_EQ(0u, Read(0x118));
    EXPECT_EQ(1u, Read(0x11C));
    EXPECT_EQ(1u, Read(0x120));  // started frames keep counting after they finish

    uint64_t data[2];
    size_t size = sizeof data;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetNewBufferEventData(data, &size));
    // Delivering the buffer moves it from the output count to the delivered count.
    EXPECT_EQ(1u, Read(0x110));
    EXPECT_EQ(0u, Read(0x11C));

    // StreamIsGrabbing and PayloadSize read the stream's fields when asked. For the payload,
    // 0x1'0000'0010 is served as 0x10.
    stream->acquiring = true;
    EXPECT_EQ(1u, Read(0x128));
    stream->payload = 0x1'0000'0010ull;
    EXPECT_EQ(0x10u, Read(0x124));  // the low 32 bits
}

TEST_F(StreamRegisters, WritableRegistersChangeTheStream) {
    // AnnounceAnytimeEnable is stored as a boolean, so writing 5 reads back as 1. The other
    // writable registers read back what was written.
    Write(0x134, 5);
    EXPECT_TRUE(stream->announceAnytimeEnable);
    EXPECT_EQ(1u, Read(0x134));
    Write(0x138, 0);
    EXPECT_EQ(0u, Read(0x138));
    Write(0x13C, 7);
    EXPECT_EQ(7u, Read(0x13C));
    Write(0x140, 4096);
    EXPECT_EQ(4096u, Read(0x140));
    Write(0x108, 2);
    EXPECT_EQ(2u, Read(0x108));
}

TEST_F(StreamRegisters, UnsupportedHandlingModeIsRefusedAndKeepsTheOldMode) {
    // Mode 1 is set first so the test can see that the refused write of 3 does not change the
    // mode, while modes 1 and 2 are accepted.
    Write(0x108, 1);
    const uint8_t three[4] = {3, 0, 0, 0};
    size_t size = sizeof three;
    try {
        stream->WritePort(0x108, three, &size);
        FAIL() << "a mode above 2 was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("Unsupported buffer handling mode.", e.what());
    }
    EXPECT_EQ(1u, Read(0x108));
}

TEST_F(StreamRegisters, ReadOnlyAndUndeclaredAddressesAreRefused) {
    const uint8_t bytes[4] = {9, 0, 0, 0};
    size_t size = sizeof bytes;
    // PayloadSize is read-only and throws CRegisterMap::access_error on write. Reads of the two
    // undeclared gaps only need to throw something.
    EXPECT_THROW(stream->WritePort(0x124, bytes, &size), CRegisterMap::access_error);
    uint8_t out[4];
    size = sizeof out;
    EXPECT_ANY_THROW(stream->ReadPort(0x114, out, &size));
    EXPECT_ANY_THROW(stream->ReadPort(0x12C, out, &size));
}

// The read and write callbacks are called directly: too few bytes, a size that differs from the
// register's size, and null data each throw invalid_argument. A read at 0x100 and a write to 0x104
// return false instead of throwing.
TEST_F(StreamRegisters, CallbackArgumentChecks) {
    uint8_t small[2] = {};
    try {
        stream->OnRegisterRead(0x120, small, 2);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("uiRegisterDataSize is to small", e.what());
    }
    uint8_t wide[8] = {};
    try {
        stream->OnRegisterRead(0x104, wide, 8);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("uiRegisterDataSize not match needed size", e.what());
    }
    try {
        stream->OnRegisterWrite(0x13C, nullptr, 4);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("pUiRegisterData is not valid.", e.what());
    }
    EXPECT_FALSE(stream->OnRegisterRead(0x100, wide, 4));
    EXPECT_FALSE(stream->OnRegisterWrite(0x104, wide, 4));
}

TEST_F(StreamRegisters, SecondInitializeWithoutCloseFails) {
    // Initializing an already initialized stream throws, and Initialize succeeds again only after
    // Close.
    EXPECT_ANY_THROW(stream->Initialize());
    stream->Close();
    EXPECT_EQ(GC_ERR_SUCCESS, stream->Initialize());
}

// STREAM_INFO answers: type, size and value.
struct InfoCase {
    const char* name;
    STREAM_INFO_CMD command;
    INFO_DATATYPE type;
    // The byte size GetInfo reports for the command.
    size_t size;
    uint64_t value;
};

void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class StreamInfoAnswers : public StreamRegisters, public ::testing::WithParamInterface<InfoCase> {
protected:
    void SetUp() override {
        // One buffer in each numbered queue, and some counters.
        for (uint32_t queue : {1u, 2u, 4u, 8u})
            stream->Place(Announce(), queue);
        stream->Place(Announce(), CDefaultStream::QUEUE_OUTPUT);
        stream->underrunCount = 3;
        stream->deliveredCount = 9;
        stream->payload = 4096;
    }
};

TEST_P(StreamInfoAnswers, FollowTheInfoCopyRule) {
    const InfoCase& c = GetParam();
    INFO_DATATYPE type = -1;
    size_t size = 0;
    // A null buffer only reports the type and the size needed.
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetInfo(c.command, &type, nullptr, &size));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.size, size);
    // The value is zeroed so that the bytes beyond a one-byte BOOL8 answer stay zero.
    uint64_t value = 0;
    size = sizeof value;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetInfo(c.command, &type, &value, &size));
    EXPECT_EQ(c.size, size);
    EXPECT_EQ(c.value, value);
    if (c.size > 0) {
        // One byte short must answer GC_ERR_BUFFER_TOO_SMALL and leave size as passed. Example:
        // NumDelivered needs 8 bytes, so size 7 is refused.
        size = c.size - 1;
        EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, stream->GetInfo(c.command, &type, &value, &size));
        EXPECT_EQ(c.size - 1, size);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, StreamInfoAnswers,
    ::testing::Values(InfoCase{"NumDelivered", STREAM_INFO_NUM_DELIVERED, INFO_DATATYPE_UINT64, 8, 9},
                      InfoCase{"NumUnderrun", STREAM_INFO_NUM_UNDERRUN, INFO_DATATYPE_UINT64, 8, 3},
                      InfoCase{"NumAnnounced", STREAM_INFO_NUM_ANNOUNCED, INFO_DATATYPE_SIZET, 8, 5},
                      InfoCase{"NumQueued", STREAM_INFO_NUM_QUEUED, INFO_DATATYPE_SIZET, 8, 2},
                      InfoCase{"NumAwaitDelivery", STREAM_INFO_NUM_AWAIT_DELIVERY, INFO_DATATYPE_SIZET, 8, 2},
                      InfoCase{"NumStarted", STREAM_INFO_NUM_STARTED, INFO_DATATYPE_UINT64, 8, 1},
                      InfoCase{"PayloadSize", STREAM_INFO_PAYLOAD_SIZE, INFO_DATATYPE_SIZET, 8, 4096},
                      InfoCase{"IsGrabbing", STREAM_INFO_IS_GRABBING, INFO_DATATYPE_BOOL8, 1, 0},
                      InfoCase{"DefinesPayloadSize", STREAM_INFO_DEFINES_PAYLOADSIZE, INFO_DATATYPE_BOOL8, 1, 1},
                      InfoCase{"NumChunksMax", STREAM_INFO_NUM_CHUNKS_MAX, INFO_DATATYPE_SIZET, 8, 0},
                      InfoCase{"BufAnnounceMin", STREAM_INFO_BUF_ANNOUNCE_MIN, INFO_DATATYPE_SIZET, 8, 1},
                      InfoCase{"BufAlignment", STREAM_INFO_BUF_ALIGNMENT, INFO_DATATYPE_SIZET, 8, 1}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

TEST_F(StreamRegisters, InfoTextsComeFromTheInformationObject) {
    char text[16] = {};
    INFO_DATATYPE type = 0;
    size_t size = sizeof text;
    // The transport layer type comes back as the string "GEV" and fits the 16-byte buffer. GetID
    // returns the same kStreamId that the port serves at address 0.
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetInfo(STREAM_INFO_TLTYPE, &type, text, &size));
    EXPECT_STREQ("GEV", text);
    EXPECT_EQ(INFO_DATATYPE_STRING, type);
    EXPECT_EQ(kStreamId, stream->GetID());
}

TEST_F(StreamRegisters, UnknownInfoCommandAnswersNotImplemented) {
    // Type and size are preset to nonzero values so the test sees GetInfo reset them to UNKNOWN
    // and 0.
    INFO_DATATYPE type = 8;
    size_t size = 8;
    uint64_t value;
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, stream->GetInfo(STREAM_INFO_FLOW_TABLE, &type, &value, &size));
    EXPECT_EQ(INFO_DATATYPE_UNKNOWN, type);
    EXPECT_EQ(0u, size);
}

TEST_F(StreamRegisters, QueueCountsCollectFinishedBuffersFirst) {
    const BUFFER_HANDLE handle = Announce();
    stream->Place(handle, CDefaultStream::QUEUE_TO_FILL);
    // The buffer starts in the to-fill queue. A count of 1 awaiting delivery shows that GetInfo
    // lets the engine run and collect finished buffers before counting.
    stream->runEngineOnUpdate = true;
    INFO_DATATYPE type;
    uint64_t value = 0;
    size_t size = sizeof value;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetInfo(STREAM_INFO_NUM_AWAIT_DELIVERY, &type, &value, &size));
    EXPECT_EQ(1u, value);
}

}  // namespace
