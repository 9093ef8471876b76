// The stream handle, its parameters, the buffer lifecycle, the event pipe, flush and
// whole-image delivery.
#include "GvspTestSupport.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace gvsptest {
namespace {

// Accepts every resend request and does nothing with it. Passing it to GvspStreamCreate still
// counts as having a callback, so resend starts enabled (see the defaults test).
GxStatus IgnoreRequest(uint64_t, uint32_t, uint32_t, uint32_t, void*) {
    return GX_S_OK;
}

// Creates a stream with the given resend callback and destroys it at scope end. A failed create is
// only recorded by EXPECT, so the test goes on with a null stream.
struct StreamHandle {
    explicit StreamHandle(ResendRequestCallback callback = &IgnoreRequest) {
        EXPECT_EQ(GvspStreamCreate(nullptr, callback, &stream), GX_S_OK);
    }
    ~StreamHandle() { GvspStreamDestroy(stream); }
    GvspStream* stream = nullptr;
};

TEST(GvspStream, NewStreamHasItsDefaults) {
    // Runs once with a callback and once without. Only the enable-resend default follows the
    // callback (1 with it, 0 without). The rest read the same both times: 40 ms packet time-out,
    // 300 ms retention, 100 frame resends, 10 resend requests, no packet dropping and no
    // test-image check.
    for (const bool withCallback : {true, false}) {
        StreamHandle handle(withCallback ? &IgnoreRequest : nullptr);
        GvspStream* s = handle.stream;
        uint32_t value = 0;
        int32_t ms = 0;
        EXPECT_EQ(GvspStreamGetEnableResend(s, &value), GX_S_OK);
        EXPECT_EQ(value, withCallback ? 1u : 0u);
        EXPECT_EQ(GvspStreamGetPacketTimeout(s, &ms), GX_S_OK);
        EXPECT_EQ(ms, 40);
        EXPECT_EQ(GvspStreamGetFrameRetention(s, &ms), GX_S_OK);
        EXPECT_EQ(ms, 300);
        EXPECT_EQ(GvspStreamGetFrameResendLimit(s, &value), GX_S_OK);
        EXPECT_EQ(value, 100u);
        EXPECT_EQ(GvspStreamGetMaximumNumberResendRequests(s, &value), GX_S_OK);
        EXPECT_EQ(value, 10u);
        EXPECT_EQ(GvspStreamGetDropEveryNthPayloadPacket(s, &value), GX_S_OK);
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(GvspStreamGetCheckTestimage(s, &value), GX_S_OK);
        EXPECT_EQ(value, 0u);
    }
}

TEST(GvspStream, SettersStoreWhatTheyAreGiven) {
    StreamHandle handle;
    GvspStream* s = handle.stream;
    uint32_t value = 0;
    int32_t ms = 0;
    // 300 reads back as 44, so the library does not keep this parameter as given.
    EXPECT_EQ(GvspStreamSetMaximumNumberResendRequests(s, 300), GX_S_OK);
    EXPECT_EQ(GvspStreamGetMaximumNumberResendRequests(s, &value), GX_S_OK);
    EXPECT_EQ(value, 44u);
    // A negative packet time-out is accepted and read back unchanged.
    EXPECT_EQ(GvspStreamSetPacketTimeout(s, -5), GX_S_OK);
    EXPECT_EQ(GvspStreamGetPacketTimeout(s, &ms), GX_S_OK);
    EXPECT_EQ(ms, -5);
    // Any non-zero value turns the test-image check on and reads back as 1.
    EXPECT_EQ(GvspStreamSetCheckTestimage(s, 7), GX_S_OK);
    EXPECT_EQ(GvspStreamGetCheckTestimage(s, &value), GX_S_OK);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(GvspStreamSetEnableResend(s, 0), GX_S_OK);
    EXPECT_EQ(GvspStreamGetEnableResend(s, &value), GX_S_OK);
    EXPECT_EQ(value, 0u);

    // Without a callback, enabling resend is refused with GX_E_INSUFFICIENT_RESOURCES and the
    // setting stays 0. Nothing could send the requests.
    StreamHandle withoutCallback(nullptr);
    EXPECT_EQ(GvspStreamSetEnableResend(withoutCallback.stream, 1), GX_E_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(GvspStreamGetEnableResend(withoutCallback.stream, &value), GX_S_OK);
    EXPECT_EQ(value, 0u);
}

TEST(GvspStream, NullArgumentsAreInvalidParameters) {
    StreamHandle handle;
    uint32_t value = 0;
    int32_t ms = 0;
    // Each call has a null stream, or a null where the library must write or read. Statuses are
    // kept in one array so a failure names the call's index. The two Attach entries differ: one
    // has no stream, the other has no out-handle.
    const GxStatus statuses[] = {
        GvspStreamCreate(nullptr, nullptr, nullptr),
        GvspStreamAllocResources(nullptr, 1, 64, 1500, 0),
        GvspStreamFreeResources(nullptr),
        GvspStreamRegisterEvent(nullptr, nullptr),
        GvspStreamAttach(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &value),
        GvspStreamAttach(handle.stream, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr),
        GvspStreamDetach(nullptr, 0),
        GvspStreamQueue(nullptr, 0),
        GvspStreamGetBuffer(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        GvspStreamOnImageData(nullptr, 1, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr),
        GvspStreamGetEnableResend(handle.stream, nullptr),
        GvspStreamSetEnableResend(nullptr, 0),
        GvspStreamGetPacketTimeout(nullptr, &ms),
        GvspStreamSetFrameRetention(nullptr, 1),
        GvspStreamGetFrameResendLimit(handle.stream, nullptr),
        GvspStreamSetMaximumNumberResendRequests(nullptr, 1),
        GvspStreamGetDropEveryNthPayloadPacket(nullptr, &value),
        GvspStreamSetCheckTestimage(nullptr, 1),
        GvspStreamGetCounterBufferTotal(nullptr, &value),
        GvspStreamGetCounterResendPackets(handle.stream, nullptr),
    };
    for (size_t i = 0; i < std::size(statuses); ++i)
        EXPECT_EQ(statuses[i], GX_E_INVALID_PARAMETER) << "call " << i;
    // Functions without a status only trace.
    GvspStreamDestroy(nullptr);
    GvspStreamFlush(nullptr);
    GvspStreamDeliverBuffers(nullptr);
    // A real stream but no packet array with a count of 3: the call must return without reading
    // anything.
    GvspStreamOnNetworkPacketBatch(handle.stream, nullptr, 3, nullptr);
    GvspStreamHandlePacketTimeout(nullptr);
    // With no stream there are no extended ids.
    EXPECT_FALSE(GvspStreamIsExtendedId(nullptr));
}

TEST(GvspStream, PacketSizeMustLeavePayloadBytes) {
    struct Case {
        uint16_t packetSize;
        bool extendedIds;
        GxStatus status;
    };
    // With 16-bit ids, 36 bytes leave no payload byte per packet; extended ids move that threshold
    // to 48. One byte more is accepted in each mode. IsExtendedId is true only after a successful
    // allocation that asked for extended ids.
    const Case cases[] = {
        {35, false, GX_E_INVALID_PARAMETER}, {36, false, GX_E_INVALID_PARAMETER}, {37, false, GX_S_OK},
        {47, true, GX_E_INVALID_PARAMETER},  {48, true, GX_E_INVALID_PARAMETER},  {49, true, GX_S_OK},
    };
    for (const Case& c : cases) {
        StreamHandle handle;
        EXPECT_EQ(GvspStreamAllocResources(handle.stream, 1, 4, c.packetSize, c.extendedIds), c.status)
            << c.packetSize;
        EXPECT_EQ(GvspStreamIsExtendedId(handle.stream), c.status == GX_S_OK && c.extendedIds);
    }
    // One payload byte per packet: a 4-byte buffer takes packets 1..4.
    FakeClock clock;
    TestStream::Options options;
    options.packetSize = 37;
    options.payloadSize = 4;
    options.bufferCount = 1;
    TestStream stream(options);
    stream.QueueAll();
    // Block 9 arrives whole across four one-byte payload packets. The single buffer comes out with
    // status 0, holding block 9's image bytes.
    stream.FeedFrame(9);
    const std::vector<Delivered> delivered = stream.TakeAll();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].status, 0u);
    EXPECT_TRUE(stream.HoldsImage(0, 9, 4));
}

TEST(GvspStream, ResourcesAreAllocatedOnce) {
    StreamHandle handle;
    EXPECT_EQ(GvspStreamAllocResources(handle.stream, 2, 1000, 1500, 0), GX_S_OK);
    // A second allocation without a free in between is refused. After freeing, the stream can be
    // allocated again, and this time it takes extended ids.
    EXPECT_EQ(GvspStreamAllocResources(handle.stream, 2, 1000, 1500, 0), GX_E_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(GvspStreamFreeResources(handle.stream), GX_S_OK);
    EXPECT_EQ(GvspStreamAllocResources(handle.stream, 2, 1000, 1500, 1), GX_S_OK);
    EXPECT_TRUE(GvspStreamIsExtendedId(handle.stream));
    // A buffer needing more packets than 24-bit ids can number cannot be received.
    StreamHandle huge;
    // At one payload byte per 37-byte packet, 2^40 bytes would need 2^40 packets, far past what
    // 24-bit ids number.
    EXPECT_EQ(GvspStreamAllocResources(huge.stream, 1, uint64_t{1} << 40, 37, 0), GX_E_INVALID_PARAMETER);
}

TEST(GvspStream, AttachHandsOutContextsFromTheTop) {
    StreamHandle handle;
    ASSERT_EQ(GvspStreamAllocResources(handle.stream, 2, 100, 1500, 0), GX_S_OK);
    uint8_t area[101];
    uint32_t first = 99;
    uint32_t second = 99;
    uint32_t third = 99;
    // The area is 101 bytes, more than the 100 each buffer was allocated with, so it is refused
    // and no handle is given out.
    EXPECT_EQ(GvspStreamAttach(handle.stream, nullptr, 0, area, 101, nullptr, 0, nullptr, &first),
              GX_E_INVALID_PARAMETER);
    EXPECT_EQ(GvspStreamAttach(handle.stream, nullptr, 0, area, 100, nullptr, 0, nullptr, &first), GX_S_OK);
    EXPECT_EQ(GvspStreamAttach(handle.stream, nullptr, 0, area, 100, nullptr, 0, nullptr, &second), GX_S_OK);
    EXPECT_EQ(GvspStreamAttach(handle.stream, nullptr, 0, area, 100, nullptr, 0, nullptr, &third),
              GX_E_INSUFFICIENT_RESOURCES);
    // With two buffers, handles are given from the highest down: 1, then 0. A third attach finds
    // none left.
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 0u);
    // Handle 2 lies outside the two buffers and is invalid. Detaching an already detached handle
    // gives GX_S_FALSE, not an error. The next attach reuses the freed handle.
    EXPECT_EQ(GvspStreamDetach(handle.stream, 2), GX_E_INVALID_PARAMETER);
    EXPECT_EQ(GvspStreamDetach(handle.stream, first), GX_S_OK);
    EXPECT_EQ(GvspStreamDetach(handle.stream, first), GX_S_FALSE);
    EXPECT_EQ(GvspStreamAttach(handle.stream, nullptr, 0, area, 100, nullptr, 0, nullptr, &third), GX_S_OK);
    EXPECT_EQ(third, first);
}

TEST(GvspStream, OnlyAttachedBuffersQueueOrDetach) {
    FakeClock clock;
    TestStream stream(TestStream::Options{});
    const uint32_t handle = stream.Handle(0);
    EXPECT_EQ(GvspStreamQueue(stream.Get(), handle), GX_S_OK);
    // Queuing an already queued buffer gives GX_S_FALSE. Detach refuses a queued buffer the same
    // way. A handle no buffer has, like 77, is invalid.
    EXPECT_EQ(GvspStreamQueue(stream.Get(), handle), GX_S_FALSE);
    EXPECT_EQ(GvspStreamDetach(stream.Get(), handle), GX_S_FALSE);
    EXPECT_EQ(GvspStreamQueue(stream.Get(), 77), GX_E_INVALID_PARAMETER);
    // Delivered, retrieved: attached again.
    stream.FeedFrame(1);
    ASSERT_EQ(stream.TakeAll().size(), 1u);
    EXPECT_EQ(GvspStreamQueue(stream.Get(), handle), GX_S_OK);
}

TEST(GvspStream, GetBufferOnEmptyOutputLeavesOutValuesAlone) {
    FakeClock clock;
    TestStream stream(TestStream::Options{});
    void* user = &stream;
    uint64_t leader = 11, payload = 12, trailer = 13, block = 14;
    uint32_t status = 15;
    // With nothing to hand out, GX_S_FALSE is returned and every out value keeps what the caller
    // put there. A caller must check the status, not look for zeroed values.
    EXPECT_EQ(GvspStreamGetBuffer(stream.Get(), &user, &leader, &payload, &trailer, &block, &status), GX_S_FALSE);
    EXPECT_EQ(user, &stream);
    EXPECT_EQ(std::vector<uint64_t>({leader, payload, trailer, block, status}),
              std::vector<uint64_t>({11, 12, 13, 14, 15}));
}

TEST(GvspStream, FlushCancelsQueuedBuffersInQueueOrder) {
    FakeClock clock;
    TestStream stream(TestStream::Options{});
    stream.QueueAll();
    // Block 5 has started in the first queued buffer; the second is still idle.
    stream.Feed(0, 5, kLeader, 0);
    stream.Feed(0, 5, kPayload, 1);
    GvspStreamFlush(stream.Get());
    const std::vector<Delivered> delivered = stream.TakeAll();
    // Flush hands out both buffers: the partly filled one and the idle one. Both are cancelled
    // with block 0 and no bytes, in the order they were queued (indices 0 then 1). They count as
    // buffers, not as failed ones.
    ASSERT_EQ(delivered.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(delivered[i].status, GX_E_BUFFER_CANCELLED);
        EXPECT_EQ(delivered[i].block, 0u);
        EXPECT_EQ(delivered[i].leaderBytes + delivered[i].payloadBytes + delivered[i].trailerBytes, 0u);
        EXPECT_EQ(stream.IndexOf(delivered[i].userContext), i);
    }
    EXPECT_EQ(stream.ReadCounters().buffersTotal, 2u);
    EXPECT_EQ(stream.ReadCounters().buffersFailed, 0u);
    // The window starts over: a new block is received normally.
    stream.QueueAll();
    stream.FeedFrame(6);
    EXPECT_EQ(stream.TakeAll().size(), 1u);
    // No resend request appears for the jump from block 5 to 6, because the flush made the stream
    // forget where it stood.
    EXPECT_TRUE(stream.requests.empty());
}

class EventPipe {
public:
    // Non-blocking, so a full or empty pipe never stalls the test or the library.
    EventPipe() { EXPECT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
    ~EventPipe() {
        close(fds[0]);
        close(fds[1]);
    }
    // Counts the bytes waiting at the read end with FIONREAD, without consuming them.
    size_t Pending() const {
        int bytes = 0;
        EXPECT_EQ(ioctl(fds[0], FIONREAD, &bytes), 0);
        return static_cast<size_t>(bytes);
    }
    int fds[2];
};

TEST(GvspStream, EventPipeHoldsOneByteWhileBuffersWait) {
    FakeClock clock;
    TestStream::Options options;
    options.bufferCount = 3;
    TestStream stream(options);
    stream.QueueAll();
    EventPipe pipe;
    stream.FeedFrame(1);
    // Registered after a buffer finished: signalled at once.
    ASSERT_EQ(GvspStreamRegisterEvent(stream.Get(), pipe.fds), GX_S_OK);
    EXPECT_EQ(pipe.Pending(), 1u);
    // Two more finished buffers add no byte: the pipe holds one byte while any buffer waits, not
    // one byte per buffer.
    stream.FeedFrame(2);
    stream.FeedFrame(3);
    EXPECT_EQ(pipe.Pending(), 1u);
    void* user = nullptr;
    for (int taken = 0; taken < 3; ++taken) {
        EXPECT_EQ(pipe.Pending(), 1u);
        // The byte stays until the last waiting buffer is taken; only then is the pipe empty.
        ASSERT_EQ(GvspStreamGetBuffer(stream.Get(), &user, nullptr, nullptr, nullptr, nullptr, nullptr), GX_S_OK);
    }
    EXPECT_EQ(pipe.Pending(), 0u);
    EXPECT_EQ(GvspStreamQueue(stream.Get(), stream.Handle(0)), GX_S_OK);
    // A new delivery after the output ran empty signals again.
    stream.FeedFrame(4);
    EXPECT_EQ(pipe.Pending(), 1u);
    // Freeing the resources drains and forgets the pipe.
    EXPECT_EQ(GvspStreamFreeResources(stream.Get()), GX_S_OK);
    EXPECT_EQ(pipe.Pending(), 0u);
}

// A data stream registers its pipe from an array of its own that goes when the call
// returns: the stream keeps the descriptors, not the array.
TEST(GvspStream, EventPipeOutlivesTheArrayItWasRegisteredFrom) {
    FakeClock clock;
    TestStream::Options options;
    options.bufferCount = 1;
    TestStream stream(options);
    stream.QueueAll();
    EventPipe pipe;
    {
        int ends[2] = {pipe.fds[0], pipe.fds[1]};
        ASSERT_EQ(GvspStreamRegisterEvent(stream.Get(), ends), GX_S_OK);
        // What a later call would leave in that stack space; volatile, so it is written.
        volatile int* reused = ends;
        // Overwriting the array after registration shows that the stream copied the two
        // descriptors. The frame fed next still reaches the pipe.
        reused[0] = reused[1] = -1;
    }
    stream.FeedFrame(1);
    EXPECT_EQ(pipe.Pending(), 1u);
    EXPECT_EQ(GvspStreamFreeResources(stream.Get()), GX_S_OK);
}

TEST(GvspStream, ImageDataFillsTheBufferAndIsCutAtTheAreas) {
    FakeClock clock;
    TestStream::Options options;
    options.bufferCount = 1;
    TestStream stream(options);
    const std::vector<uint8_t> leader(TestStream::kLeaderSize + 40, 1);
    std::vector<uint8_t> payload(options.payloadSize + 100);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = ImageByte(3, i);
    const std::vector<uint8_t> trailer(TestStream::kTrailerSize + 5, 2);
    // No buffer queued: an underrun.
    EXPECT_EQ(GvspStreamOnImageData(stream.Get(), 3, leader.data(), leader.size(), payload.data(), payload.size(),
                                    trailer.data(), trailer.size(), 0, &Copy),
              GX_S_OK);
    EXPECT_EQ(stream.ReadCounters().underruns, 1u);
    stream.QueueAll();
    // Block id 0 is refused as an image's id.
    EXPECT_EQ(GvspStreamOnImageData(stream.Get(), 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, &Copy),
              GX_E_INVALID_PARAMETER);
    // Leader, payload and trailer are each longer than their buffer areas by 40, 100 and 5 bytes.
    // Each is cut to its area: the delivered sizes equal the area sizes, and the payload holds
    // block 3's first payloadSize bytes.
    EXPECT_EQ(GvspStreamOnImageData(stream.Get(), 3, leader.data(), leader.size(), payload.data(), payload.size(),
                                    trailer.data(), trailer.size(), 0, &Copy),
              GX_S_OK);
    const std::vector<Delivered> delivered = stream.TakeAll();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].status, 0u);
    EXPECT_EQ(delivered[0].block, 3u);
    EXPECT_EQ(delivered[0].leaderBytes, TestStream::kLeaderSize);
    EXPECT_EQ(delivered[0].payloadBytes, options.payloadSize);
    EXPECT_EQ(delivered[0].trailerBytes, TestStream::kTrailerSize);
    EXPECT_TRUE(stream.HoldsImage(0, 3, options.payloadSize));
}

TEST(GvspStream, ImageMarkedIncompleteWaitsForItsRetention) {
    FakeClock clock;
    TestStream::Options options;
    options.bufferCount = 1;
    TestStream stream(options);
    stream.QueueAll();
    const uint8_t trailer[4] = {};
    // A last argument of 1 marks the image incomplete. It is not handed out at once, but stays in
    // the buffer.
    EXPECT_EQ(GvspStreamOnImageData(stream.Get(), 8, nullptr, 0, nullptr, 0, trailer, 4, 1, &Copy), GX_S_OK);
    EXPECT_TRUE(stream.TakeAll().empty());
    clock.Advance(1);
    // DeliverAllBuffers hands it out although the clock moved only 1. It is then reported as
    // GX_E_BUFFER_INCOMPLETE and counted as a failed buffer.
    GvspStreamDeliverAllBuffers(stream.Get());
    const std::vector<Delivered> delivered = stream.TakeAll();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].status, GX_E_BUFFER_INCOMPLETE);
    EXPECT_EQ(stream.ReadCounters().buffersFailed, 1u);
}

TEST(GvspStream, StatisticsOverwriteTheCountersGiven) {
    FakeClock clock;
    TestStream stream(TestStream::Options{});
    const uint32_t seven = 7;
    const uint32_t nine = 9;
    // Only the non-null pointers overwrite their counters: the first, fifth and seventh feed
    // buffersTotal, packetsFailed and resendRequests. The counters given null read 0 here, as on a
    // new stream.
    GvspStreamOnImageStatistic(stream.Get(), &seven, nullptr, nullptr, nullptr, &nine, nullptr, &seven);
    const Counters c = stream.ReadCounters();
    EXPECT_EQ(c.buffersTotal, 7u);
    EXPECT_EQ(c.buffersFailed, 0u);
    EXPECT_EQ(c.packetsFailed, 9u);
    EXPECT_EQ(c.resendRequests, 7u);
    EXPECT_EQ(c.resendPackets, 0u);
}

TEST(GvspStream, TestImageCheckPrefillsQueuedBuffers) {
    FakeClock clock;
    TestStream::Options options;
    options.bufferCount = 1;
    TestStream stream(options);
    // With the check on, queuing fills a buffer's payload area with 0x03 before any packet lands.
    ASSERT_EQ(GvspStreamSetCheckTestimage(stream.Get(), 1), GX_S_OK);
    stream.QueueAll();
    stream.Feed(0, 1, kLeader, 0);
    // Block 1 gets only its leader and a trailer with id 5; ids 1 to 4 never come. Advancing 301
    // passes the 300 retention, so DeliverBuffers hands the buffer out.
    stream.Feed(MakePacket(false, 0, 1, kTrailer, 5, {}));
    clock.Advance(301);
    GvspStreamDeliverBuffers(stream.Get());
    ASSERT_EQ(stream.TakeAll().size(), 1u);
    const std::vector<uint8_t> fill(options.payloadSize, 0x03);
    // No payload arrived, so the whole area still holds the fill. Intact guards show nothing was
    // written outside the buffer.
    EXPECT_TRUE(std::equal(fill.begin(), fill.end(), static_cast<const uint8_t*>(stream.PayloadArea(0))));
    EXPECT_TRUE(stream.GuardsIntact(0));
}

// A receiver that lets packets gather between reads foresees the end of the camera's block
// by where the stream stands in it.
TEST(GvspStream, NextPacketIdFollowsTheCamerasBlockInStep) {
    constexpr uint16_t kResent = 0x0100;
    struct Step {
        const char* what;
        uint16_t status;
        uint64_t block;
        uint8_t format;
        std::vector<uint32_t> ids;
        uint32_t nextPacketId;
    };
    // 16-byte payloads: 8 payload packets and the trailer, id 9.
    const Step steps[] = {
        {"the stream's first packet, judged before it is followed", 0, 1, kLeader, {0}, 0},
        {"the next one in step", 0, 1, kPayload, {1}, 2},
        {"a payload after a gap", 0, 1, kPayload, {4}, 5},
        {"answers", kResent, 1, kPayload, {2, 3}, 5},
        {"the block's last payloads", 0, 1, kPayload, {5, 6, 7, 8}, 9},
        {"the trailer", 0, 1, kTrailer, {9}, 0},
        {"the next block's leader", 0, 2, kLeader, {0}, 1},
    };
    for (const bool resend : {true, false}) {
        SCOPED_TRACE(resend ? "with resends" : "without resends");
        FakeClock clock;
        TestStream::Options options;
        options.payloadSize = 16 * 8;
        TestStream stream(options);
        ASSERT_EQ(GvspStreamSetEnableResend(stream.Get(), resend ? 1 : 0), GX_S_OK);
        stream.QueueAll();
        // Before any packet, the stream expects a leader, id 0.
        EXPECT_EQ(GvspStreamNextPacketId(stream.Get()), 0u);
        // The steps run in order on one stream, each checking the id expected after its packets. A
        // gap moves the expectation past the highest id seen, from 1 to 5. Resent answers (status
        // 0x0100) for 2 and 3 do not move it back. The trailer, id 9, turns it to the next block's
        // leader. Resend on or off makes no difference.
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            for (const uint32_t id : step.ids)
                stream.Feed(step.status, step.block, step.format, id);
            EXPECT_EQ(GvspStreamNextPacketId(stream.Get()), step.nextPacketId);
        }
    }
    // With no stream, 0 is returned.
    EXPECT_EQ(GvspStreamNextPacketId(nullptr), 0u);
}

}  // namespace
}  // namespace gvsptest
