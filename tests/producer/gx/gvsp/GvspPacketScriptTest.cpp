// Packet scripts fed through a stream with a test-driven clock: what is delivered, in which
// order and state, which resends are asked for, and how the counters end up.
#include "GvspTestSupport.h"

#include <string>

namespace gvsptest {
namespace {

struct Step {
    enum Kind {
        kPacket,
        kShortPacket,
        kFrame,
        kFrames,
        kAdvance,
        kDeliver,
        kTimeout,
        kQueue,
        kRecycle,
        kServe,
        kCheckDelivered
    } kind;
    uint64_t block = 0;
    uint8_t format = 0;
    uint32_t id = 0;
    uint16_t status = 0;
    std::vector<uint32_t> skipped;
    uint32_t value = 0;
    std::vector<uint64_t> blocks;
};

Step Make(Step::Kind kind) {
    Step step{};
    step.kind = kind;
    return step;
}
Step P(uint64_t block, uint8_t format, uint32_t id, uint16_t status = 0) {
    Step step = Make(Step::kPacket);
    step.block = block;
    step.format = format;
    step.id = id;
    step.status = status;
    return step;
}
// A payload packet that lost its bytes after the first `kept` on the way.
Step Short(uint64_t block, uint32_t id, uint32_t kept, uint16_t status = 0) {
    Step step = P(block, kPayload, id, status);
    step.kind = Step::kShortPacket;
    step.value = kept;
    return step;
}
Step Frame(uint64_t block, std::vector<uint32_t> skipped = {}) {
    Step step = Make(Step::kFrame);
    step.block = block;
    step.skipped = std::move(skipped);
    return step;
}
Step Advance(uint32_t ms) {
    Step step = Make(Step::kAdvance);
    step.value = ms;
    return step;
}
Step Deliver() {
    return Make(Step::kDeliver);
}
Step Timeout() {
    return Make(Step::kTimeout);
}
Step Queue(uint32_t buffer) {
    Step step = Make(Step::kQueue);
    step.value = buffer;
    return step;
}
// Takes every finished buffer and queues it again, as a consumer does.
Step Recycle() {
    return Make(Step::kRecycle);
}
// Whole frames first..last, each taken and its buffer queued again, as a consumer does.
Step Frames(uint64_t first, uint64_t last) {
    Step step = Make(Step::kFrames);
    step.block = first;
    step.value = static_cast<uint32_t>(last);
    return step;
}
// The camera answers the requests made since it last did: it sends the packets again of
// the blocks it still holds (with status PACKET_RESEND unless another is given), and for
// any other block one packet saying it has none.
Step Serve(std::vector<uint64_t> cameraHolds, uint16_t resentStatus = TestStream::kResent) {
    Step step = Make(Step::kServe);
    step.blocks = std::move(cameraHolds);
    step.status = resentStatus;
    return step;
}
constexpr uint16_t kSuccess = 0x0000;
// Asserts how many buffers have come out so far.
Step DeliveredSoFar(uint32_t count) {
    Step step = Make(Step::kCheckDelivered);
    step.value = count;
    return step;
}

constexpr uint32_t kIncomplete = GX_E_BUFFER_INCOMPLETE;

struct Expected {
    uint64_t block;
    uint32_t status;
    uint64_t payloadBytes = 0;  // of a complete buffer; 0: its whole payload area
};

struct ScriptCase {
    std::string name;
    TestStream::Options options;
    bool queueAll;
    std::vector<Step> steps;
    std::vector<ResendRequest> requests;
    std::vector<Expected> delivered;
    uint32_t underruns = 0;
    uint32_t failedPackets = 0;
};

// Blocks first..last, each delivered whole.
std::vector<Expected> WholeFrames(uint64_t first, uint64_t last) {
    std::vector<Expected> frames;
    for (uint64_t block = first; block <= last; ++block)
        frames.push_back({block, 0});
    return frames;
}

TestStream::Options Buffers(uint32_t count, uint64_t payloadSize = 64) {
    TestStream::Options options;
    options.bufferCount = count;
    options.payloadSize = payloadSize;
    return options;
}

TestStream::Options Extended() {
    TestStream::Options options;
    options.extendedIds = true;
    options.packetSize = 48 + 16;
    return options;
}

constexpr uint64_t kBigBlock = 0x100000001ull;

const ScriptCase kScripts[] = {
    {"InOrder", Buffers(2), true, {Frame(1), Frame(2)}, {}, {{1, 0}, {2, 0}}},
    {"LossInsideBlockIsRequestedAndFilled",
     Buffers(2),
     true,
     {Frame(1, {3}), DeliveredSoFar(0), P(1, kPayload, 3, 0x0100)},
     {{1, 3, 3}},
     {{1, 0}}},
    // Packets 3 and 4 of block 2 wait for packet 5 to show the camera's stream went on there.
    {"LossAcrossBlockIdWrap",
     Buffers(2, 160),
     true,
     {P(0xFFFE, kLeader, 0), P(0xFFFE, kPayload, 1), P(0xFFFE, kPayload, 2), P(0xFFFE, kPayload, 3),
      P(0xFFFE, kPayload, 4), P(0xFFFE, kPayload, 5), P(0xFFFE, kPayload, 6), P(2, kPayload, 3), P(2, kPayload, 4),
      P(2, kPayload, 5)},
     {{0xFFFE, 7, 11}, {2, 0, 2}, {0xFFFF, 0, 11}, {1, 0, 11}},
     {}},
    {"FramesAcrossBlockIdWrap",
     Buffers(4),
     true,
     {Frame(0xFFFE), Frame(0xFFFF), Frame(1), Frame(2)},
     {},
     {{0xFFFE, 0}, {0xFFFF, 0}, {1, 0}, {2, 0}}},
    {"WholeFrameLostAtBlockIdWrap",
     Buffers(2),
     true,
     {Frame(0xFFFF), Frame(2)},
     {{1, 0, 5}},
     {{0xFFFF, 0}, {2, 0}}},
    // Frames lost on the way: the first packet after them waits for the next, and then
    // both are taken and the lost frames asked for as ever.
    {"FramesLostThenTheStreamGoesOn",
     Buffers(2),
     true,
     {Frame(1), Frame(5)},
     {{2, 0, 5}, {3, 0, 5}, {4, 0, 5}},
     {{1, 0}, {5, 0}}},
    // A lone packet far from the camera's blocks takes no buffer, moves nothing and is
    // counted as failed once the camera's next packet shows it stray.
    {"StrayPacketFarAheadBetweenFrames",
     Buffers(3),
     true,
     {Frame(1), P(1001, kPayload, 2), Frame(2), Frame(3)},
     {},
     {{1, 0}, {2, 0}, {3, 0}},
     0,
     1},
    {"StrayPacketFarAheadInsideAFrame",
     Buffers(2),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), P(1001, kPayload, 2), P(1, kPayload, 2), P(1, kPayload, 3),
      P(1, kPayload, 4), P(1, kTrailer, 5), Frame(2)},
     {},
     {{1, 0}, {2, 0}},
     0,
     1},
    {"StrayPacketFarAheadWithExtendedIds",
     Extended(),
     true,
     {Frame(kBigBlock), P(kBigBlock + (uint64_t{1} << 40), kPayload, 1), Frame(kBigBlock + 1)},
     {},
     {{kBigBlock, 0}, {kBigBlock + 1, 0}},
     0,
     1},
    // The very first packet has no stream to be measured against: it waits for the next.
    {"StrayFirstPacket",
     Buffers(2),
     true,
     {P(30000, kPayload, 3), Frame(1), Frame(2)},
     {},
     {{1, 0}, {2, 0}},
     0,
     1},
    // A packet of a format no buffer takes, with the id of a packet still to come, leaves
    // that id missing: the real packet is stored, or asked for when it is lost.
    {"UnknownFormatBeforeTheRealPacket",
     Buffers(1),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), P(1, 5, 2), P(1, kPayload, 2), P(1, kPayload, 3), P(1, kPayload, 4),
      P(1, kTrailer, 5)},
     {},
     {{1, 0}},
     0,
     1},
    {"UnknownFormatInPlaceOfALostPacket",
     Buffers(1),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), P(1, 0x7F, 2), P(1, kPayload, 3), P(1, kPayload, 4), P(1, kTrailer, 5),
      DeliveredSoFar(0), P(1, kPayload, 2, 0x0100)},
     {{1, 2, 2}},
     {{1, 0}},
     0,
     1},
    {"ExtendedIds",
     Extended(),
     true,
     {Frame(kBigBlock), Frame(kBigBlock + 1, {2}), DeliveredSoFar(1), Advance(301), Deliver()},
     {{kBigBlock + 1, 2, 2}},
     {{kBigBlock, 0}, {kBigBlock + 1, kIncomplete}}},
    {"LostLeaderIsRequestedAndWaitedFor",
     Buffers(2),
     true,
     {P(1, kPayload, 1), P(1, kPayload, 2), P(1, kPayload, 3), P(1, kPayload, 4), P(1, kTrailer, 5),
      DeliveredSoFar(0), P(1, kLeader, 0, 0x0100), Frame(2)},
     {{1, 0, 0}},
     {{1, 0}, {2, 0}}},
    {"LeaderThatNeverComesGivesUpTheBlock",
     Buffers(1),
     true,
     {P(1, kPayload, 1), P(1, kPayload, 2), P(1, kPayload, 3), P(1, kPayload, 4), P(1, kTrailer, 5),
      Advance(300), Deliver(), DeliveredSoFar(0), Advance(1), Deliver()},
     {{1, 0, 0}},
     {{1, kIncomplete}}},
    {"DuplicateStoredOnce",
     Buffers(1),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), P(1, kPayload, 1), P(1, kPayload, 2), P(1, kPayload, 2),
      P(1, kPayload, 3), P(1, kPayload, 4), P(1, kTrailer, 5)},
     {},
     {{1, 0}}},
    {"TrailerWithFewerPacketsCompletes",
     Buffers(1, 96),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), P(1, kPayload, 2), P(1, kPayload, 3), P(1, kPayload, 4),
      P(1, kTrailer, 5)},
     {},
     {{1, 0, 64}}},
    {"UnderrunWithoutBuffersSkipsWholeBlocks",
     Buffers(1),
     false,
     {Frame(1), Frame(2), Queue(0), Frame(3)},
     {},
     {{3, 0}},
     2},
    {"CameraRestartWhileIdleStartsOver",
     Buffers(2),
     true,
     {Frame(500), Frame(1)},
     {},
     {{500, 0}, {1, 0}}},
    // The camera's stream begins again at block 1 in the middle of block 500: the cut
    // block is given up at once and the new blocks are received from the start.
    {"CameraRestartWhileReceivingIsFollowed",
     Buffers(4),
     true,
     {Frame(499), P(500, kLeader, 0), P(500, kPayload, 1), Frame(1), Frame(2)},
     {},
     {{499, 0}, {500, kIncomplete}, {1, 0}, {2, 0}}},
    // The new run reaches the cut block's id while that buffer would still wait: none of
    // its packets lands in the old run's buffer.
    {"RestartThatReachesTheCutBlocksId",
     Buffers(4),
     true,
     {Frame(1), Recycle(), Frame(2), Recycle(), P(3, kLeader, 0), P(3, kPayload, 1), Frame(1), Recycle(), Frame(2),
      Recycle(), Frame(3), Recycle()},
     {},
     {{1, 0}, {2, 0}, {3, kIncomplete}, {1, 0}, {2, 0}, {3, 0}}},
    // Past block 0x8000, block 1 lies "ahead" by 16-bit order: still a new beginning.
    {"RestartPastBlock0x8000WithStandardIds",
     Buffers(2),
     true,
     {Frame(40000), Recycle(), Frame(40001), Recycle(), Frame(1), Recycle(), Frame(2)},
     {},
     {{40000, 0}, {40001, 0}, {1, 0}, {2, 0}}},
    // A lone leader of block 1 is held like any packet that would move the stream far:
    // when the camera's next packet goes on where the stream stands, it is dropped.
    {"StrayLeaderOfBlockOneIsNoRestart",
     Buffers(3),
     true,
     {Frame(499), P(1, kLeader, 0), Frame(500), Frame(501)},
     {},
     {{499, 0}, {500, 0}, {501, 0}},
     0,
     1},
    // Forged packets of one block far ahead, back to back: held, and dropped when the
    // camera's stream goes on where it stands.
    {"TwoForgedPacketsInARow",
     Buffers(3),
     true,
     {Frame(1), Recycle(), P(1002, kPayload, 1), P(1002, kPayload, 2), Frame(2), Recycle(), Frame(3)},
     {},
     {{1, 0}, {2, 0}, {3, 0}},
     0,
     2},
    {"ForgedLeaderAndTrailerInARow",
     Buffers(3),
     true,
     {Frame(1), Recycle(), P(1002, kLeader, 0), P(1002, kTrailer, 5), Frame(2), Recycle(), Frame(3)},
     {},
     {{1, 0}, {2, 0}, {3, 0}},
     0,
     2},
    {"TwoForgedPacketsInARowWithExtendedIds",
     Extended(),
     true,
     {Frame(kBigBlock), Recycle(), P(kBigBlock + (uint64_t{1} << 40), kPayload, 1),
      P(kBigBlock + (uint64_t{1} << 40), kPayload, 2), Frame(kBigBlock + 1), Recycle(), Frame(kBigBlock + 2)},
     {},
     {{kBigBlock, 0}, {kBigBlock + 1, 0}, {kBigBlock + 2, 0}},
     0,
     2},
    // A whole forged block far ahead while the camera's packets keep coming where the
    // stream stands: it moves nothing and asks for nothing.
    {"WholeForgedBlockFarAheadWhileTheCameraStreams",
     Buffers(3),
     true,
     {Frame(1), Recycle(), Frame(1002), Recycle(), Frame(2), Recycle(), Frame(3, {2}), Recycle(), Serve({3}),
      Recycle(), Frame(4)},
     {{3, 2, 2}},
     {{1, 0}, {2, 0}, {3, 0}, {4, 0}},
     0,
     6},
    {"WholeForgedBlockFarAheadWhileTheCameraStreamsWithExtendedIds",
     Extended(),
     true,
     {Frame(kBigBlock), Recycle(), Frame(kBigBlock + (uint64_t{1} << 40)), Recycle(), Frame(kBigBlock + 1), Recycle(),
      Frame(kBigBlock + 2)},
     {},
     {{kBigBlock, 0}, {kBigBlock + 1, 0}, {kBigBlock + 2, 0}},
     0,
     6},
    // The same block after the camera's packets stopped for the packet time-out: it carries
    // the stream with it, comes out as a frame and asks for block 2 and the four blocks
    // before it, which the camera refuses. The camera's next block goes on from its recent
    // ones and takes a buffer; once the forged position has been silent for the time-out,
    // its next packet brings the stream back, and a loss there is asked for as ever.
    {"WholeForgedBlockFarAheadAfterTheCameraFellSilent",
     Buffers(3),
     true,
     {Frame(1), Recycle(), Advance(41), Frame(1002), Recycle(), Serve({1}), Frame(2), Recycle(), Advance(41),
      Frame(3, {2}), Recycle(), Serve({2, 3}), Recycle(), Frame(4), Recycle()},
     {{2, 0, 5}, {998, 0, 5}, {999, 0, 5}, {1000, 0, 5}, {1001, 0, 5}, {3, 2, 2}},
     {{1, 0}, {1002, 0}, {2, 0}, {3, 0}, {4, 0}},
     0,
     5},
    {"WholeForgedBlockFarAheadAfterTheCameraFellSilentWithExtendedIds",
     Extended(),
     true,
     {Frame(kBigBlock), Recycle(), Advance(41), Frame(kBigBlock + (uint64_t{1} << 40)), Recycle(),
      Serve({kBigBlock}), Frame(kBigBlock + 1), Recycle(), Advance(41), Frame(kBigBlock + 2, {2}), Recycle(),
      Serve({kBigBlock + 1, kBigBlock + 2}), Recycle(), Frame(kBigBlock + 3), Recycle()},
     {{kBigBlock + 1, 0, 5},
      {kBigBlock + (uint64_t{1} << 40) - 4, 0, 5},
      {kBigBlock + (uint64_t{1} << 40) - 3, 0, 5},
      {kBigBlock + (uint64_t{1} << 40) - 2, 0, 5},
      {kBigBlock + (uint64_t{1} << 40) - 1, 0, 5},
      {kBigBlock + 2, 2, 2}},
     {{kBigBlock, 0},
      {kBigBlock + (uint64_t{1} << 40), 0},
      {kBigBlock + 1, 0},
      {kBigBlock + 2, 0},
      {kBigBlock + 3, 0}},
     0,
     5},
    // Cameras that mark resent packets with status SUCCESS: blocks 2 and 3, lost whole and
    // resent after block 4 was delivered, are answers and come out once each, whole; they
    // move nothing, and nothing is asked for again.
    {"SuccessStatusResendsOfTwoLostFrames",
     Buffers(4),
     true,
     {Frame(1), Recycle(), Frame(4), Recycle(), DeliveredSoFar(2), Serve({2, 3}, kSuccess), Recycle(), Frame(5),
      Recycle(), Advance(301), Deliver()},
     {{2, 0, 5}, {3, 0, 5}},
     {{1, 0}, {4, 0}, {2, 0}, {3, 0}, {5, 0}}},
    // A late copy of a delivered block's packet, while a block before it is being received
    // as a resend: the finished block keeps it out, so no frame comes out twice.
    {"LateCopyOfADeliveredBlockIsNotDeliveredAgain",
     Buffers(4),
     true,
     {Frame(1), Recycle(), Frame(3), Recycle(), DeliveredSoFar(2), P(2, kLeader, 0, kSuccess),
      P(3, kPayload, 1, 0x0100), Serve({2}), Recycle(), Advance(301), Deliver()},
     {{2, 0, 5}},
     {{1, 0}, {3, 0}, {2, 0}}},
    // Packets of old blocks from the camera's address, even once its packets paused:
    // delivered blocks, or blocks far behind the recent ones (a replay), take no buffer,
    // move nothing and ask for nothing.
    {"ForgedPacketsBehindTheStreamMoveNothing",
     Buffers(2),
     true,
     {Frames(1, 12), P(2, kPayload, 1), P(3, kPayload, 1), Advance(41), P(2, kPayload, 2), P(3, kPayload, 2),
      Frame(13)},
     {},
     WholeFrames(1, 13)},
    {"ReplayOfOldBlocksTakesNoBuffer",
     Buffers(2),
     true,
     {Frames(1, 70), Advance(41), Frame(2), Frame(3), Frame(71)},
     {},
     WholeFrames(1, 71)},
    // One forged packet of the next block right after a trailer: the stream asks for the
    // block's start, which the camera has not sent yet and refuses; its own packets, coming
    // later, still make the block whole.
    {"ForgedPacketOfTheNextBlockAfterATrailer",
     Buffers(3),
     true,
     {Frame(1), Recycle(), P(2, kPayload, 3), Serve({}), Advance(100), Deliver(), DeliveredSoFar(1), Frame(2),
      Recycle(), Frame(3)},
     {{2, 0, 2}},
     {{1, 0}, {2, 0}, {3, 0}},
     0,
     1},
    // A whole frame lost and two packets of the next, then nothing: once the packet
    // time-out passes in silence they are taken, and the lost frame and the rest of theirs
    // are asked for.
    {"TwoPacketsOfALeapThenSilence",
     Buffers(3),
     true,
     {Frame(1), Recycle(), P(3, kLeader, 0), P(3, kPayload, 1), Advance(41), Timeout(), Serve({2}), Advance(41),
      Timeout(), Serve({3})},
     {{2, 0, 5}, {3, 2, 5}},
     {{1, 0}, {3, 0}, {2, 0}}},
    {"HeadOfLineWaitsForTheOlderBuffer",
     Buffers(2),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), Frame(2), DeliveredSoFar(0), P(1, kPayload, 2), P(1, kPayload, 3),
      P(1, kPayload, 4), P(1, kTrailer, 5)},
     {{1, 2, 5}},
     {{1, 0}, {2, 0}}},
    {"RetentionExpiryGivesUpTheHead",
     Buffers(2),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), Frame(2), Advance(300), Deliver(), DeliveredSoFar(0), Advance(1),
      Deliver()},
     {{1, 2, 5}},
     {{1, kIncomplete}, {2, 0}}},
    {"LateResentPacketOfDeliveredBlockIsIgnored",
     Buffers(2),
     true,
     {Frame(1), P(1, kPayload, 2, 0x0100), Frame(2)},
     {},
     {{1, 0}, {2, 0}}},
    // Only a block's last payload packet may fall short of its share; a short one in the
    // middle lost bytes and is a missing packet, never a complete block with a hole.
    {"ShortMiddlePacketIsRequestedAndFilled",
     Buffers(2),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), Short(1, 2, 8), P(1, kPayload, 3), P(1, kPayload, 4), P(1, kTrailer, 5),
      DeliveredSoFar(0), P(1, kPayload, 2, 0x0100)},
     {{1, 2, 2}},
     {{1, 0}}},
    {"ShortMiddlePacketThatNeverComesWholeLeavesTheBlockIncomplete",
     Buffers(1),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), Short(1, 2, 15), P(1, kPayload, 3), P(1, kPayload, 4), P(1, kTrailer, 5),
      Short(1, 2, 8, 0x0100), Advance(300), Deliver(), DeliveredSoFar(0), Advance(1), Deliver()},
     {{1, 2, 2}},
     {{1, kIncomplete}}},
    {"ShortPacketAfterTheTrailerIsMissing",
     Buffers(1),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), P(1, kPayload, 3), P(1, kPayload, 4), P(1, kTrailer, 5),
      Short(1, 2, 8, 0x0100), DeliveredSoFar(0), P(1, kPayload, 2, 0x0100)},
     {{1, 2, 2}},
     {{1, 0}}},
    {"ShortLastPacketEndsTheBlock",
     Buffers(1, 96),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), P(1, kPayload, 2), P(1, kPayload, 3), Short(1, 4, 8), P(1, kTrailer, 5)},
     {},
     {{1, 0, 56}}},
    // The packet that confirms a jump is not the held one's successor: the gap the held
    // packet reveals is asked for before the next one reveals its own, and once the camera
    // has answered, both blocks are whole.
    {"JumpWithAGapBeforeTheConfirmingPacket",
     Buffers(3),
     true,
     {Frame(1), P(2, kLeader, 0), P(2, kPayload, 1), P(4, kPayload, 1), P(4, kPayload, 3), P(4, kPayload, 4),
      P(4, kTrailer, 5), DeliveredSoFar(1), Serve({2, 4})},
     {{2, 2, 5}, {4, 0, 0}, {3, 0, 5}, {4, 2, 2}},
     {{1, 0}, {2, 0}, {4, 0}},
     0,
     1},
    {"LossAtTheStreamStart",
     Buffers(1),
     true,
     {P(1, kPayload, 2), P(1, kPayload, 4), P(1, kTrailer, 5), DeliveredSoFar(0), Serve({1})},
     {{1, 0, 1}, {1, 3, 3}},
     {{1, 0}}},
    // The camera's answers for block 1 come between the first packets after a jump: they
    // leave the held packet waiting, and nothing is lost.
    {"ResendsInterleavedWithAJump",
     Buffers(3),
     true,
     {Frame(1, {2, 3}), P(4, kLeader, 0), P(1, kPayload, 2, 0x0100), P(4, kPayload, 1), P(1, kPayload, 3, 0x0100),
      P(4, kPayload, 2), P(4, kPayload, 3), P(4, kPayload, 4), P(4, kTrailer, 5)},
     {{1, 2, 3}, {2, 0, 5}, {3, 0, 5}},
     {{1, 0}, {4, 0}}},
    {"StrayPacketForTheBlockAfterNext",
     Buffers(3),
     true,
     {Frame(1), P(3, kPayload, 2), Frame(2), Frame(3)},
     {},
     {{1, 0}, {2, 0}, {3, 0}},
     0,
     1},
    // A camera's refusal for a lost frame carries no data: it takes no buffer, which the
    // camera's next frame needs.
    {"RefusalForALostFrameTakesNoBuffer",
     Buffers(2),
     true,
     {Frame(1), Recycle(), P(3, kLeader, 0), P(3, kPayload, 1), P(3, kPayload, 2), Serve({}), P(3, kPayload, 3),
      P(3, kPayload, 4), P(3, kTrailer, 5), Recycle(), Frame(4)},
     {{2, 0, 5}},
     {{1, 0}, {3, 0}, {4, 0}},
     0,
     1},
    // Frames lost while the stream was silent for longer than the retention are gone from
    // the camera: only the start of the block that ends the silence is asked for.
    {"FramesLostInALongSilenceAreNotAskedFor",
     Buffers(2),
     true,
     {Frame(1), Advance(301), P(40, kPayload, 1), P(40, kPayload, 2), P(40, kPayload, 3), P(40, kPayload, 4),
      P(40, kTrailer, 5), Serve({40})},
     {{40, 0, 0}},
     {{1, 0}, {40, 0}}},
    {"PacketTimeoutRequestsTheCutOffTail",
     Buffers(1),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), Advance(41), Timeout()},
     {{1, 2, 5}},
     {}},
};

void PrintTo(const ScriptCase& script, std::ostream* out) {
    *out << script.name;
}

class PacketScript : public testing::TestWithParam<ScriptCase> {};

TEST_P(PacketScript, DeliversAndRequests) {
    const ScriptCase& script = GetParam();
    FakeClock clock;
    TestStream stream(script.options);
    if (script.queueAll)
        stream.QueueAll();
    std::vector<Delivered> delivered;
    // Checked as each buffer comes out: a buffer queued again is filled anew.
    std::vector<bool> holdsItsImage;
    auto take = [&] {
        for (const Delivered& d : stream.TakeAll()) {
            delivered.push_back(d);
            const uint32_t buffer = stream.IndexOf(d.userContext);
            holdsItsImage.push_back(stream.GuardsIntact(buffer) &&
                                    (d.status != 0 || stream.HoldsImage(buffer, d.block, d.payloadBytes)));
        }
    };
    size_t served = 0;
    for (const Step& step : script.steps) {
        switch (step.kind) {
        case Step::kPacket:
            stream.Feed(step.status, step.block, step.format, step.id);
            break;
        case Step::kShortPacket: {
            std::vector<uint8_t> bytes = stream.PayloadOf(step.block, kPayload, step.id);
            bytes.resize(step.value);
            stream.Feed(MakePacket(stream.ExtendedIds(), step.status, step.block, kPayload, step.id, bytes));
            break;
        }
        case Step::kFrame:
            stream.FeedFrame(step.block, step.skipped);
            break;
        case Step::kFrames:
            for (uint64_t block = step.block; block <= step.value; ++block) {
                stream.FeedFrame(block);
                const size_t before = delivered.size();
                take();
                for (size_t i = before; i < delivered.size(); ++i)
                    stream.Queue(stream.IndexOf(delivered[i].userContext));
            }
            break;
        case Step::kAdvance:
            clock.Advance(step.value);
            break;
        case Step::kDeliver:
            GvspStreamDeliverBuffers(stream.Get());
            break;
        case Step::kTimeout:
            GvspStreamHandlePacketTimeout(stream.Get());
            break;
        case Step::kQueue:
            stream.Queue(step.value);
            break;
        case Step::kRecycle: {
            const size_t before = delivered.size();
            take();
            for (size_t i = before; i < delivered.size(); ++i)
                stream.Queue(stream.IndexOf(delivered[i].userContext));
            break;
        }
        case Step::kServe:
            for (; served < stream.requests.size(); ++served)
                stream.Answer(stream.requests[served], step.blocks, step.status);
            break;
        case Step::kCheckDelivered:
            take();
            ASSERT_EQ(delivered.size(), step.value);
            break;
        }
    }
    take();
    EXPECT_EQ(stream.requests, script.requests);
    ASSERT_EQ(delivered.size(), script.delivered.size());
    for (size_t i = 0; i < delivered.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(delivered[i].block, script.delivered[i].block);
        EXPECT_EQ(delivered[i].status, script.delivered[i].status);
        EXPECT_TRUE(holdsItsImage[i]);
        if (delivered[i].status == 0) {
            const uint64_t bytes = script.delivered[i].payloadBytes;
            EXPECT_EQ(delivered[i].payloadBytes, bytes ? bytes : script.options.payloadSize);
            EXPECT_EQ(delivered[i].leaderBytes, 8u);
            EXPECT_EQ(delivered[i].trailerBytes, 8u);
        }
    }
    const Counters counters = stream.ReadCounters();
    EXPECT_EQ(counters.underruns, script.underruns);
    EXPECT_EQ(counters.packetsFailed, script.failedPackets);
    EXPECT_EQ(counters.buffersTotal, delivered.size());
    EXPECT_EQ(counters.resendRequests, stream.requests.size());
}

INSTANTIATE_TEST_SUITE_P(Gvsp, PacketScript, testing::ValuesIn(kScripts),
                         [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

// Every packet status after a leader and payload packet 1 of block 1: whether the buffer is
// given up once the camera's stream has gone on to block 2 and the packet time-out passed
// (a refusal waits for the camera's own packets until then), and how many packets count
// as failed.
struct StatusCase {
    const char* name;
    uint16_t status;
    uint8_t format;
    uint32_t id;
    bool givenUp;
    uint32_t failedPackets;
};

const StatusCase kStatuses[] = {
    {"Resent", 0x0100, kPayload, 2, false, 0},
    {"PacketUnavailable", 0x800C, kPayload, 2, true, 1},
    {"DataOverrunOnPayload", 0x800D, kPayload, 2, false, 0},
    {"DataOverrunOnTrailer", 0x800D, kTrailer, 3, true, 0},
    {"NotYetAvailable", 0x8010, kPayload, 2, false, 0},
    {"PacketAndPreviousRemoved", 0x8011, kPayload, 2, true, 1},
    {"PacketRemoved", 0x8012, kPayload, 2, true, 1},
    {"TemporarilyUnavailable", 0x8014, kPayload, 2, false, 0},
    {"OtherError", 0x8001, kPayload, 2, true, 1},
    {"UnexpectedNonError", 0x0042, kPayload, 2, true, 1},
};

void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.name;
}

class PacketStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(PacketStatus, MarksTheBuffer) {
    const StatusCase& c = GetParam();
    FakeClock clock;
    TestStream stream(Buffers(2));
    stream.QueueAll();
    stream.Feed(0, 1, kLeader, 0);
    stream.Feed(0, 1, kPayload, 1);
    stream.Feed(c.status, 1, c.format, c.id);
    stream.Feed(0, 2, kLeader, 0);
    clock.Advance(41);
    GvspStreamDeliverBuffers(stream.Get());
    const std::vector<Delivered> delivered = stream.TakeAll();
    ASSERT_EQ(delivered.size(), c.givenUp ? 1u : 0u);
    if (c.givenUp) {
        EXPECT_EQ(delivered[0].block, 1u);
        EXPECT_EQ(delivered[0].status, kIncomplete);
    }
    EXPECT_EQ(stream.ReadCounters().packetsFailed, c.failedPackets);
}

INSTANTIATE_TEST_SUITE_P(Gvsp, PacketStatus, testing::ValuesIn(kStatuses),
                         [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gvsptest

namespace gvsptest {
namespace {

// Packets no buffer can hold are dropped before any copy, counted as failed, and leave the
// window alone: the frame around them still completes byte for byte.
struct HostileCase {
    const char* name;
    bool extendedIds;
    uint64_t block;
    uint8_t format;
    uint32_t id;
    size_t payloadLength;
};

const HostileCase kHostile[] = {
    {"PayloadIdZero", false, 1, kPayload, 0, 16},
    {"LargestStandardId", false, 1, kPayload, 0xFFFFFF, 16},
    {"LargestExtendedId", true, 1, kPayload, 0xFFFFFFFF, 16},
    {"IdJustBeyondTheMap", false, 1, kPayload, 7, 16},
    {"TrailerBeyondTheMap", false, 1, kTrailer, 0x800000, 16},
    {"BlockIdZero", false, 0, kLeader, 0, 8},
    {"PayloadLongerThanAPacket", false, 1, kPayload, 2, 17},
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

class HostilePacket : public testing::TestWithParam<HostileCase> {};

TEST_P(HostilePacket, IsDroppedBeforeAnyCopy) {
    const HostileCase& c = GetParam();
    FakeClock clock;
    TestStream::Options options;
    options.extendedIds = c.extendedIds;
    options.packetSize = c.extendedIds ? 48 + 16 : 36 + 16;
    options.bufferCount = 1;
    TestStream stream(options);
    stream.QueueAll();
    stream.Feed(0, 1, kLeader, 0);
    stream.Feed(0, 1, kPayload, 1);
    stream.Feed(MakePacket(c.extendedIds, 0, c.block, c.format, c.id, std::vector<uint8_t>(c.payloadLength, 0xEE)));
    for (uint32_t id = 2; id <= stream.PayloadPackets(); ++id)
        stream.Feed(0, 1, kPayload, id);
    stream.Feed(0, 1, kTrailer, stream.PayloadPackets() + 1);
    const std::vector<Delivered> delivered = stream.TakeAll();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].status, 0u);
    EXPECT_TRUE(stream.HoldsImage(0, 1, options.payloadSize));
    EXPECT_EQ(stream.ReadCounters().packetsFailed, 1u);
    EXPECT_TRUE(stream.requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Gvsp, HostilePacket, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(GvspPacket, ExtendedIdFlagMustMatchTheStream) {
    for (const bool streamExtended : {false, true}) {
        FakeClock clock;
        TestStream::Options options;
        options.extendedIds = streamExtended;
        options.packetSize = 48 + 16;
        TestStream stream(options);
        stream.QueueAll();
        // Both header forms are fed as 20 bytes so the packet's own form decides.
        Packet packet = MakePacket(!streamExtended, 0, 1, kLeader, 0, {});
        packet.bytes.resize(kGvspExtendedHeaderSize, 0);
        GvspStreamOnNetworkPacket(stream.Get(), packet.Header(), packet.Header() + kGvspExtendedHeaderSize, 0, &Copy);
        EXPECT_EQ(stream.ReadCounters().packetsFailed, 1u);
        EXPECT_EQ(stream.ReadCounters().packetsTotal, 1u);
    }
}

TEST(GvspPacket, LastPacketIsCutAtTheAreaEnd) {
    FakeClock clock;
    TestStream::Options options;
    options.bufferCount = 1;
    options.payloadSize = 40;  // packets 1, 2 of 16 bytes and 8 bytes of packet 3
    TestStream stream(options);
    stream.QueueAll();
    stream.Feed(0, 1, kLeader, 0);
    for (uint32_t id = 1; id <= 3; ++id) {
        std::vector<uint8_t> bytes(16);
        for (uint32_t i = 0; i < 16; ++i)
            bytes[i] = ImageByte(1, (id - 1) * 16 + i);
        stream.Feed(MakePacket(false, 0, 1, kPayload, id, bytes));
    }
    stream.Feed(0, 1, kTrailer, 4);
    const std::vector<Delivered> delivered = stream.TakeAll();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].payloadBytes, 40u);
    EXPECT_TRUE(stream.HoldsImage(0, 1, 40));
}

}  // namespace
}  // namespace gvsptest
