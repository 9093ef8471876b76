// How often, how much and which packets are asked for again.
#include "GvspTestSupport.h"

#include "gx/gvsp/GvspRequestBudget.h"
#include "gx/gvsp/GvspResendTable.h"

namespace gvsptest {
namespace {

TestStream::Options Frames(uint64_t payloadSize, uint32_t buffers = 2) {
    TestStream::Options options;
    options.payloadSize = payloadSize;
    options.bufferCount = buffers;
    return options;
}

void FeedUpTo(TestStream& stream, uint64_t block, uint32_t lastPayloadId) {
    stream.Feed(0, block, kLeader, 0);
    for (uint32_t id = 1; id <= lastPayloadId; ++id)
        stream.Feed(0, block, kPayload, id);
}

TEST(GvspResend, MissingRangeIsRepeatedUntilTheRetryLimit) {
    FakeClock clock;
    TestStream stream(Frames(16 * 8));
    stream.QueueAll();
    FeedUpTo(stream, 1, 2);
    stream.Feed(0, 1, kPayload, 5);
    ASSERT_EQ(stream.requests, std::vector<ResendRequest>({{1, 3, 4}}));
    // Each packet time-out of silence repeats the range; 10 requests in all.
    for (int expiry = 0; expiry < 12; ++expiry) {
        clock.Advance(41);
        GvspStreamHandlePacketTimeout(stream.Get());
    }
    // The first time-out also asks for the block's cut-off tail, 6..9, repeated likewise.
    EXPECT_EQ(stream.requests.size(), 20u);
    std::vector<ResendRequest> ofRange;
    for (const ResendRequest& r : stream.requests)
        if (r.first == 3)
            ofRange.push_back(r);
    EXPECT_EQ(ofRange, std::vector<ResendRequest>(10, ResendRequest{1, 3, 4}));
    const Counters c = stream.ReadCounters();
    EXPECT_EQ(c.resendRequests, 20u);
    // Both ranges gave up: 2 + 4 packets failed.
    EXPECT_EQ(c.packetsFailed, 6u);
}

// The receiver sleeps without a time-out while the stream is idle: every state in which a
// time-out or a delivery is still due must say it is not.
TEST(GvspResend, StreamIsIdleOnlyWhileNothingCanTimeOut) {
    for (const bool resend : {true, false}) {
        SCOPED_TRACE(resend ? "with resends" : "without resends");
        FakeClock clock;
        TestStream stream(Frames(16 * 8));
        ASSERT_EQ(GvspStreamSetEnableResend(stream.Get(), resend ? 1 : 0), GX_S_OK);
        EXPECT_TRUE(GvspStreamIsIdle(stream.Get()));
        stream.QueueAll();
        EXPECT_TRUE(GvspStreamIsIdle(stream.Get()));
        stream.FeedFrame(1);
        EXPECT_TRUE(GvspStreamIsIdle(stream.Get()));
        // A block cut off before its trailer: its buffer waits for its retention, and with
        // resends its tail is asked for on a time-out.
        FeedUpTo(stream, 2, 3);
        EXPECT_FALSE(GvspStreamIsIdle(stream.Get()));
        // A gap keeps its requests open until they are answered or given up, and the
        // block's buffer until its retention (300 ms) passes.
        stream.Feed(0, 2, kPayload, 6);
        for (int expiry = 0; expiry < 12; ++expiry) {
            if (expiry * 41 < 300) {
                EXPECT_FALSE(GvspStreamIsIdle(stream.Get())) << expiry;
            }
            clock.Advance(41);
            GvspStreamHandlePacketTimeout(stream.Get());
            GvspStreamDeliverBuffers(stream.Get());
        }
        EXPECT_TRUE(GvspStreamIsIdle(stream.Get()));
        EXPECT_EQ(stream.TakeAll().size(), 2u);
    }
}

TEST(GvspResend, ArrivingPacketsShrinkTheRepeatedRange) {
    FakeClock clock;
    TestStream stream(Frames(16 * 8));
    stream.QueueAll();
    FeedUpTo(stream, 1, 2);
    stream.Feed(0, 1, kPayload, 7);
    stream.Feed(0x0100, 1, kPayload, 3);
    clock.Advance(41);
    stream.Feed(0, 1, kPayload, 8);
    EXPECT_EQ(stream.requests, std::vector<ResendRequest>({{1, 3, 6}, {1, 4, 6}}));
    stream.Feed(0x0100, 1, kPayload, 4);
    stream.Feed(0x0100, 1, kPayload, 5);
    stream.Feed(0x0100, 1, kPayload, 6);
    stream.Feed(0, 1, kTrailer, 9);
    // The camera took 41 ms to answer: the frame waits that long for a copy of its answers.
    clock.Advance(42);
    GvspStreamDeliverBuffers(stream.Get());
    const std::vector<Delivered> delivered = stream.TakeAll();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].status, 0u);
    EXPECT_TRUE(stream.HoldsImage(0, 1, 16 * 8));
    clock.Advance(1000);
    GvspStreamHandlePacketTimeout(stream.Get());
    EXPECT_EQ(stream.requests.size(), 2u);
}

TEST(GvspResend, BlockStillHeldIsAskedForAfterANewerBlockFoundNoBuffer) {
    FakeClock clock;
    TestStream stream(Frames(16 * 8, 1));
    stream.QueueAll();
    stream.FeedFrame(1, {3});
    ASSERT_EQ(stream.requests, std::vector<ResendRequest>({{1, 3, 3}}));
    // Block 2 finds no buffer: the last completed id moves past block 1, which the one
    // buffer still holds and can still complete.
    stream.Feed(0, 2, kLeader, 0);
    ASSERT_EQ(stream.ReadCounters().underruns, 1u);
    clock.Advance(41);
    GvspStreamHandlePacketTimeout(stream.Get());
    EXPECT_EQ(stream.requests, std::vector<ResendRequest>({{1, 3, 3}, {1, 3, 3}}));
    stream.Feed(0x0100, 1, kPayload, 3);
    clock.Advance(1);
    stream.ReceiverTimeout();
    const std::vector<Delivered> delivered = stream.TakeAll();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].status, 0u);
    EXPECT_TRUE(stream.HoldsImage(0, 1, 16 * 8));
}

TEST(GvspResend, EveryGapOfSeveralLossyFramesIsAskedForWhileTheCameraIsSlowToAnswer) {
    // Three frames of 200 packets, every fourth lost, and no resend answered yet: 150
    // ranges wait at once, as at a few percent loss on a busy host.
    FakeClock clock;
    TestStream stream(Frames(16 * 200, 3));
    stream.QueueAll();
    std::vector<uint32_t> lost;
    for (uint32_t id = 4; id <= 200; id += 4)
        lost.push_back(id);
    for (uint64_t block = 1; block <= 3; ++block)
        stream.FeedFrame(block, lost);
    EXPECT_EQ(stream.requests.size(), 3 * lost.size());
    EXPECT_EQ(stream.ReadCounters().packetsFailed, 0u);
    for (uint64_t block = 1; block <= 3; ++block)
        for (uint32_t id : lost)
            stream.Feed(0x0100, block, kPayload, id);
    clock.Advance(1);
    stream.ReceiverTimeout();
    const std::vector<Delivered> delivered = stream.TakeAll();
    ASSERT_EQ(delivered.size(), 3u);
    for (const Delivered& frame : delivered)
        EXPECT_EQ(frame.status, 0u) << frame.block;
}

TEST(GvspResend, ARepeatAsksForEachRunStillMissingNotTheSpanBetween) {
    FakeClock clock;
    TestStream stream(Frames(16 * 16));
    stream.QueueAll();
    FeedUpTo(stream, 1, 2);
    stream.Feed(0, 1, kPayload, 12);
    ASSERT_EQ(stream.requests, std::vector<ResendRequest>({{1, 3, 11}}));
    for (uint32_t id : {4u, 5u, 7u, 8u, 9u})
        stream.Feed(0x0100, 1, kPayload, id);
    clock.Advance(41);
    GvspStreamHandlePacketTimeout(stream.Get());
    // 3, 6 and 10..11 are missing: the packets in between are not asked for again.
    EXPECT_EQ(std::vector<ResendRequest>(stream.requests.begin() + 1, stream.requests.begin() + 4),
              std::vector<ResendRequest>({{1, 3, 3}, {1, 6, 6}, {1, 10, 11}}));
}

TEST(GvspResend, FrameResendLimitCapsOneRequest) {
    struct Case {
        uint32_t lost;
        bool sent;
    };
    // 100 packets per buffer at 10 %: (100 * 10 + 50) / 100 = 10 packets at most.
    for (const Case c : {Case{10, true}, Case{11, false}}) {
        FakeClock clock;
        TestStream stream(Frames(16 * 100));
        ASSERT_EQ(GvspStreamSetFrameResendLimit(stream.Get(), 10), GX_S_OK);
        stream.QueueAll();
        FeedUpTo(stream, 1, 2);
        stream.Feed(0, 1, kPayload, 3 + c.lost);
        EXPECT_EQ(stream.requests.size(), c.sent ? 1u : 0u) << c.lost;
        EXPECT_EQ(stream.ReadCounters().packetsFailed, c.sent ? 0u : c.lost);
    }
}

TEST(GvspResend, NoRetriesMeansNoRequests) {
    FakeClock clock;
    TestStream stream(Frames(16 * 8));
    ASSERT_EQ(GvspStreamSetMaximumNumberResendRequests(stream.Get(), 0), GX_S_OK);
    stream.QueueAll();
    FeedUpTo(stream, 1, 2);
    stream.Feed(0, 1, kPayload, 5);
    EXPECT_TRUE(stream.requests.empty());
    EXPECT_EQ(stream.ReadCounters().packetsFailed, 2u);
}

TEST(GvspResend, WithoutCallbackResendsStayOff) {
    FakeClock clock;
    TestStream::Options options = Frames(16 * 8);
    options.withCallback = false;
    TestStream stream(options);
    stream.QueueAll();
    FeedUpTo(stream, 1, 2);
    stream.Feed(0, 1, kPayload, 5);
    // Resends are off without a callback: nothing is decided or counted.
    EXPECT_EQ(stream.ReadCounters().packetsFailed, 0u);
    EXPECT_EQ(stream.ReadCounters().resendRequests, 0u);
}

TEST(GvspResend, PacketUnavailableDropsTheBlocksRequests) {
    FakeClock clock;
    TestStream stream(Frames(16 * 8));
    stream.QueueAll();
    FeedUpTo(stream, 1, 2);
    stream.Feed(0, 1, kPayload, 5);
    stream.Feed(0x800C, 1, kPayload, 3);
    clock.Advance(41);
    stream.Feed(0, 1, kPayload, 6);
    EXPECT_EQ(stream.requests, std::vector<ResendRequest>({{1, 3, 4}}));
}

TEST(GvspResend, DeclinedRequestEndsTheWalkOverLostBlocks) {
    FakeClock clock;
    TestStream stream(Frames(16 * 4, 5));
    stream.callbackAnswer = GX_S_FALSE;
    stream.QueueAll();
    // Frames every 10 ms, then four lost: the camera's next frame is overdue when block 8
    // comes, and the stream goes on there.
    for (uint64_t block = 1; block <= 3; ++block) {
        clock.Advance(10);
        stream.FeedFrame(block);
    }
    clock.Advance(50);
    stream.Feed(0, 8, kPayload, 2);
    stream.Feed(0, 8, kPayload, 3);
    stream.Feed(0, 8, kPayload, 4);
    // The trailer ended block 3, so the gap starts at 4:0; the refusal of block 4 ends the
    // walk before 5, 6 and 7. Block 8's own losses are asked for apart.
    EXPECT_EQ(stream.requests, std::vector<ResendRequest>({{4, 0, 5}, {8, 0, 1}}));
}

TEST(GvspResend, WildBlockIdDoesNotStartAnEndlessWalk) {
    FakeClock clock;
    TestStream::Options options;
    options.extendedIds = true;
    options.packetSize = 48 + 16;
    options.payloadSize = 16 * 8000;  // ranges too long for a table entry
    options.bufferCount = 3;
    TestStream stream(options);
    stream.QueueAll();
    stream.FeedFrame(1);
    // The camera's packets stopped, and packets come from far ahead, going on into the next
    // block: the stream goes on there.
    clock.Advance(41);
    const uint64_t wild = uint64_t{1} << 62;
    for (uint32_t id = 1; id <= 3; ++id)
        stream.Feed(0, wild, kPayload, id);
    clock.Advance(2);
    stream.Feed(0, wild + 1, kLeader, 0);
    stream.Feed(0, wild + 1, kPayload, 1);
    // The few whole blocks before the far block that a camera might still hold, the head of
    // the far block and its tail: nothing of the countless ones in between.
    std::vector<ResendRequest> expected;
    for (uint64_t block = wild - 8; block < wild; ++block)
        expected.push_back({block, 0, 8001});
    expected.push_back({wild, 0, 0});
    expected.push_back({wild, 4, 8001});
    EXPECT_EQ(stream.requests, expected);
}

// Forged runs of packets further and further ahead, every millisecond for two seconds, while
// the camera's frames are lost: each leap the stream takes from them asks for the blocks
// before it and for what its blocks lack. However many, the packets asked stay within the
// budget: its burst and its rate over the time.
TEST(GvspResend, ForgedLeapsAskForNoMorePacketsThanTheBudget) {
    FakeClock clock;
    TestStream stream(Frames(16 * 4, 8));
    stream.QueueAll();
    for (uint64_t block = 1; block <= 3; ++block) {
        stream.FeedFrame(block);
        clock.Advance(10);
        for (const Delivered& d : stream.TakeAll())
            stream.Queue(stream.IndexOf(d.userContext));
    }
    constexpr uint32_t kMilliseconds = 2000;
    for (uint32_t ms = 0; ms < kMilliseconds; ++ms) {
        const uint64_t forged = 1000 + uint64_t{ms} * 100;
        stream.Feed(0, forged, kLeader, 0);
        stream.Feed(0, forged, kPayload, 1);
        clock.Advance(1);
        if (ms % 41 == 0)
            stream.ReceiverTimeout();
        for (const Delivered& d : stream.TakeAll())
            stream.Queue(stream.IndexOf(d.userContext));
    }
    const uint64_t blockPackets = stream.PayloadPackets() + 2;
    const uint64_t budget = (GvspRequestBudget::kBurstBlocks +
                             uint64_t{GvspRequestBudget::kBlocksPerSecond} * kMilliseconds / 1000 + 1) *
                            blockPackets;
    EXPECT_GT(stream.requests.size(), 10u);
    EXPECT_LE(stream.ReadCounters().resendPackets, budget);
}

// A camera at 90 frames/s sends each frame's packets over 4 ms; every 10 ms, wherever the
// camera's stream is, a chain of ten forged payload packets, one in each of the ten blocks
// after the camera's latest, for two seconds: in the camera's pauses they begin blocks whose
// rest is asked for. Every request draws on the one budget, whatever forged the gap: the
// packets asked stay within it.
TEST(GvspResend, ForgedNextBlockChainsAskNoMorePacketsThanTheBudget) {
    FakeClock clock;
    TestStream stream(Frames(16 * 4, 8));
    stream.QueueAll();
    constexpr uint32_t kMilliseconds = 2000;
    constexpr uint32_t kFrameInterval = 11;
    const uint32_t trailer = stream.PayloadPackets() + 1;
    std::vector<uint64_t> sent;
    size_t answered = 0;
    for (uint32_t ms = 0; ms < kMilliseconds; ++ms) {
        const uint64_t block = ms / kFrameInterval + 1;
        const uint32_t intoFrame = ms % kFrameInterval;
        // Leader and payload 1 in the frame's first millisecond, a packet a millisecond after.
        for (uint32_t id = intoFrame == 0 ? 0 : intoFrame + 1; id <= std::min(intoFrame + 1, trailer); ++id)
            stream.Feed(0, block, id == 0 ? kLeader : id == trailer ? kTrailer : kPayload, id);
        if (intoFrame == 0)
            sent.push_back(block);
        if (ms % 10 == 5)
            for (uint64_t next = block + 1; next <= block + 10; ++next)
                stream.Feed(MakePacket(false, 0, next, kPayload, 2, std::vector<uint8_t>(16, 0xEE)));
        for (; answered < stream.requests.size(); ++answered)
            stream.Answer(stream.requests[answered], sent);
        clock.Advance(1);
        if (ms % 41 == 40)
            stream.ReceiverTimeout();
        for (const Delivered& d : stream.TakeAll())
            stream.Queue(stream.IndexOf(d.userContext));
    }
    const uint64_t blockPackets = stream.PayloadPackets() + 2;
    const uint64_t budget = (GvspRequestBudget::kBurstBlocks +
                             uint64_t{GvspRequestBudget::kBlocksPerSecond} * kMilliseconds / 1000 + 1) *
                            blockPackets;
    EXPECT_GT(stream.requests.size(), 10u);
    EXPECT_LE(stream.ReadCounters().resendPackets, budget);
}

TEST(GvspResend, DroppedTestPacketsAreRequestedAndTheirResendsKept) {
    FakeClock clock;
    TestStream stream(Frames(16 * 4, 1));
    ASSERT_EQ(GvspStreamSetDropEveryNthPayloadPacket(stream.Get(), 2), GX_S_OK);
    stream.QueueAll();
    stream.FeedFrame(1);
    EXPECT_EQ(stream.requests, std::vector<ResendRequest>({{1, 2, 2}, {1, 4, 4}}));
    EXPECT_TRUE(stream.TakeAll().empty());
    // Resent packets lie behind the window and are never dropped.
    stream.Feed(0x0100, 1, kPayload, 2);
    stream.Feed(0x0100, 1, kPayload, 4);
    clock.Advance(1);
    stream.ReceiverTimeout();
    const std::vector<Delivered> delivered = stream.TakeAll();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].status, 0u);
    EXPECT_TRUE(stream.HoldsImage(0, 1, 16 * 4));
}

}  // namespace
}  // namespace gvsptest
