// Packet scripts fed through a stream with a test-driven clock: what is delivered, in which
// order and state, which resends are asked for, and how the counters end up.
#include "GvspTestSupport.h"

#include <string>

namespace gvsptest {
namespace {

struct Step {
    enum Kind {
        kPacket,
        kForgedPacket,
        kShortPacket,
        kFrame,
        kFrames,
        kAdvance,
        kEvery,
        kDeliver,
        kTimeout,
        kQueue,
        kRecycle,
        kServe,
        kCheckDelivered,
        kNewRun,
        kHold,
        kReadHeld,
        kForgedFrame,
        kLoseAnswers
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
// A packet not from the camera: the camera's header, other bytes.
Step F(uint64_t block, uint8_t format, uint32_t id, uint16_t status = 0) {
    Step step = P(block, format, id, status);
    step.kind = Step::kForgedPacket;
    return step;
}
// A payload packet that lost its bytes after the first `kept` on the way.
Step Short(uint64_t block, uint32_t id, uint32_t kept, uint16_t status = 0) {
    Step step = P(block, kPayload, id, status);
    step.kind = Step::kShortPacket;
    step.value = kept;
    return step;
}
// A whole block not from the camera, at once: the camera's headers, other bytes.
Step ForgedFrame(uint64_t block) {
    Step step = Make(Step::kForgedFrame);
    step.block = block;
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
// From here on each frame comes this long after the one before, as a camera sends them.
Step Every(uint32_t ms) {
    Step step = Make(Step::kEvery);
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
// The same, but the packets of the ids `lost` do not arrive.
Step ServeLosing(std::vector<uint64_t> cameraHolds, std::vector<uint32_t> lost) {
    Step step = Serve(std::move(cameraHolds));
    step.skipped = std::move(lost);
    return step;
}
constexpr uint16_t kSuccess = 0x0000;
// Asserts how many buffers have come out so far.
Step DeliveredSoFar(uint32_t count) {
    Step step = Make(Step::kCheckDelivered);
    step.value = count;
    return step;
}

// The camera begins its ids again: from here on its packets carry the frames of its next run.
Step NewRun() {
    return Make(Step::kNewRun);
}
// The receive thread stops reading: packets wait in the socket as they arrive, until
// ReadHeld() reads them in one batch, each known by when it arrived.
Step Hold() {
    return Make(Step::kHold);
}
Step ReadHeld() {
    return Make(Step::kReadHeld);
}
// The camera's answers to the requests made since it last answered are lost on the way.
Step LoseAnswers() {
    return Make(Step::kLoseAnswers);
}

constexpr uint32_t kIncomplete = GX_E_BUFFER_INCOMPLETE;

struct Expected {
    uint64_t block;
    uint32_t status;
    uint64_t payloadBytes = 0;  // of a complete buffer; 0: its whole payload area
    bool otherFrame = false;    // the frame the forged steps (F) send under its id
    uint32_t run = 0;           // the camera's run whose frame it is
};

// Blocks first..last of the camera's `run`, each delivered whole.
std::vector<Expected> WholeFramesOfRun(uint64_t first, uint64_t last, uint32_t run) {
    std::vector<Expected> frames;
    for (uint64_t block = first; block <= last; ++block)
        frames.push_back({block, 0, 0, false, run});
    return frames;
}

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

std::vector<uint64_t> BlockRange(uint64_t first, uint64_t last) {
    std::vector<uint64_t> blocks;
    for (uint64_t block = first; block <= last; ++block)
        blocks.push_back(block);
    return blocks;
}

TestStream::Options Buffers(uint32_t count, uint64_t payloadSize = 64) {
    TestStream::Options options;
    options.bufferCount = count;
    options.payloadSize = payloadSize;
    return options;
}

TestStream::Options NoResends(uint32_t count) {
    TestStream::Options options = Buffers(count);
    options.withCallback = false;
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
    // Block 2's packets wait for block 3 to show that the camera's stream went on there.
    {"LossAcrossBlockIdWrap",
     Buffers(3, 160),
     true,
     {P(0xFFFE, kLeader, 0), P(0xFFFE, kPayload, 1), P(0xFFFE, kPayload, 2), P(0xFFFE, kPayload, 3),
      P(0xFFFE, kPayload, 4), P(0xFFFE, kPayload, 5), P(0xFFFE, kPayload, 6), Advance(41), P(2, kPayload, 3),
      P(2, kPayload, 4), P(2, kPayload, 5), Advance(2), P(3, kLeader, 0), P(3, kPayload, 1)},
     {{0xFFFE, 7, 11}, {0xFFFF, 0, 11}, {1, 0, 11}, {2, 0, 2}, {2, 6, 11}},
     {}},
    {"FramesAcrossBlockIdWrap",
     Buffers(4),
     true,
     {Frame(0xFFFE), Frame(0xFFFF), Frame(1), Frame(2)},
     {},
     {{0xFFFE, 0}, {0xFFFF, 0}, {1, 0}, {2, 0}}},
    {"WholeFrameLostAtBlockIdWrap",
     Buffers(5),
     true,
     {Every(10), Frame(0xFFFD), Frame(0xFFFE), Frame(0xFFFF), Advance(10), Frame(2), Frame(3)},
     {{1, 0, 5}},
     {{0xFFFD, 0}, {0xFFFE, 0}, {0xFFFF, 0}, {2, 0}, {3, 0}}},
    // Frames lost on the way: the frame after them waits in its buffer until the camera's
    // next frame where the stream stood is overdue, then the lost frames are asked for.
    {"FramesLostThenTheStreamGoesOn",
     Buffers(5),
     true,
     {Every(10), Frame(1), Frame(2), Frame(3), Advance(30), Frame(7), DeliveredSoFar(4), Frame(8)},
     {{4, 0, 5}, {5, 0, 5}, {6, 0, 5}},
     {{1, 0}, {2, 0}, {3, 0}, {7, 0}, {8, 0}}},
    // The next frame lost whole at a camera's pace: the frame after it waits until the lost
    // one's successor is overdue, then the lost one is asked for and comes out once answered.
    {"OneFrameLostAtTheCamerasPace",
     Buffers(5),
     true,
     {Every(10), Frame(1), Frame(2), Frame(3), Recycle(), Advance(10), Frame(5), Recycle(), Frame(6), Serve({4}),
      Recycle(), Frame(7)},
     {{4, 0, 5}},
     {{1, 0}, {2, 0}, {3, 0}, {5, 0}, {6, 0}, {4, 0}, {7, 0}}},
    // As many lost frames as a camera may still hold are asked for, the last ones before the
    // jump: none is skipped at its start.
    {"SixFramesLostAreAllAskedFor",
     Buffers(5),
     true,
     {Every(10), Frame(1), Frame(2), Frame(3), Advance(60), Frame(10), Frame(11)},
     {{4, 0, 5}, {5, 0, 5}, {6, 0, 5}, {7, 0, 5}, {8, 0, 5}, {9, 0, 5}},
     {{1, 0}, {2, 0}, {3, 0}, {10, 0}, {11, 0}}},
    {"LostFramesAcrossTheWrapAreAllAskedFor",
     Buffers(4),
     true,
     {Every(10), Frame(0xFFFA), Frame(0xFFFB), Advance(60), Frame(3), Frame(4)},
     {{0xFFFC, 0, 5}, {0xFFFD, 0, 5}, {0xFFFE, 0, 5}, {0xFFFF, 0, 5}, {1, 0, 5}, {2, 0, 5}},
     {{0xFFFA, 0}, {0xFFFB, 0}, {3, 0}, {4, 0}}},
    // Beyond them, the last ones the frame retention spans at the camera's frame interval (30
    // at 10 ms): those the camera still holds, however long the outage. Those it resends are
    // answers and take buffers, though no block before them was received.
    {"ManyFramesLostAskWhatTheRetentionSpans",
     Buffers(12),
     true,
     {Every(10), Frame(1), Frame(2), Advance(370), Frame(40), Frame(41), Serve({32, 33, 34, 35, 36, 37, 38, 39})},
     [] {
         std::vector<ResendRequest> requests;
         for (uint64_t block = 10; block < 40; ++block)
             requests.push_back({block, 0, 5});
         return requests;
     }(),
     {{1, 0}, {2, 0}, {40, 0}, {41, 0}, {32, 0}, {33, 0}, {34, 0}, {35, 0}, {36, 0}, {37, 0}, {38, 0}, {39, 0}},
     0,
     22},
    // An answer behind a position silent for the packet time-out is no sign that the camera's
    // stream went back: it moves nothing, and the frame still waiting for its own answer is
    // kept.
    {"AnswerBehindASilentPositionMovesNothing",
     Buffers(5),
     true,
     {Every(10), Frame(1), Frame(2), Frame(3), Recycle(), Advance(20), Frame(6), Frame(7, {2}), Recycle(), Advance(41),
      Serve({4, 5, 7}), Recycle(), Frame(8)},
     // The first answer finds the other requests due again.
     {{4, 0, 5}, {5, 0, 5}, {7, 2, 2}, {5, 0, 5}, {7, 2, 2}},
     {{1, 0}, {2, 0}, {3, 0}, {6, 0}, {7, 0}, {4, 0}, {5, 0}, {8, 0}}},
    // Frames 3 and 4 lost whole, and in that silence a lone forged leader far ahead, taken once
    // nothing more came (asking for the blocks before it, which the camera refuses): when the
    // camera's packets come back behind it, the forged block goes back to the queue and the
    // frames lost since the stream stood at block 3 are asked for.
    {"CamerasStreamBackBehindAForgedLeapAsksForWhatItLost",
     Buffers(4),
     true,
     {Every(100), Frame(1), Frame(2), Recycle(), Advance(300), F(600, kLeader, 0), Advance(50), Deliver(),
      Recycle(), Advance(50), Frame(5), Serve({3, 4}), Recycle(), Frame(6)},
     {{596, 0, 5}, {597, 0, 5}, {598, 0, 5}, {599, 0, 5}, {3, 0, 5}, {4, 0, 5}},
     {{1, 0}, {2, 0}, {5, 0}, {3, 0}, {4, 0}, {6, 0}},
     0,
     4},
    // A camera that skips ids (frames it dropped inside), resends off: every frame it sent
    // comes out whole, whether the skipped frames took their time or not.
    {"CameraSkipsSixIds",
     NoResends(4),
     true,
     {Every(10), Frame(1), Frame(2), Recycle(), Advance(60), Frame(9), Recycle(), Frame(10), Recycle(), Frame(11),
      Recycle(), Frame(12)},
     {},
     {{1, 0}, {2, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}}},
    {"CameraSkipsSixIdsWithoutAPause",
     NoResends(4),
     true,
     {Every(10), Frame(1), Frame(2), Frame(3), Recycle(), Frame(10), Recycle(), Frame(11), Recycle(), Frame(12),
      Recycle(), Frame(13)},
     {},
     {{1, 0}, {2, 0}, {3, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 0}}},
    // The camera skips ids twice while the receiver stalls, which then reads both jumps at one
    // moment: the second goes on with the first, and every frame sent comes out.
    {"CameraSkipsIdsTwiceWhileTheReceiverStalls",
     NoResends(8),
     true,
     {Every(5), Frame(1), Frame(2), Recycle(), Hold(), Frame(3), Frame(120), Frame(121), Frame(122), Frame(200),
      Frame(201), Advance(30), ReadHeld(), Frame(202), Recycle(), Frame(203)},
     {},
     {{1, 0}, {2, 0}, {3, 0}, {120, 0}, {121, 0}, {122, 0}, {200, 0}, {201, 0}, {202, 0}, {203, 0}}},
    // With resends, the skipped ids are asked for and refused: nothing else changes.
    {"CameraSkipsSixIdsWithResends",
     Buffers(4),
     true,
     {Every(10), Frame(1), Frame(2), Recycle(), Advance(60), Frame(9), Recycle(), Frame(10), Serve({}), Recycle(),
      Frame(11)},
     {{3, 0, 5}, {4, 0, 5}, {5, 0, 5}, {6, 0, 5}, {7, 0, 5}, {8, 0, 5}},
     {{1, 0}, {2, 0}, {9, 0}, {10, 0}, {11, 0}},
     0,
     6},
    // A receiver that stalled while its socket overflowed reads blocks 4 and 5, then the end
    // of block 12 and all of 13, at one moment: every block that arrived whole comes out, and
    // the ones lost between, which the camera sent in the 70 ms between, are asked for and come
    // out once the camera has answered.
    {"StalledReceiverAfterItsSocketOverflowed",
     Buffers(12),
     true,
     {Every(10), Frame(1), Frame(2), Frame(3), Recycle(), Hold(), Frame(4), Frame(5), Advance(70), P(12, kPayload, 3),
      P(12, kPayload, 4), P(12, kTrailer, 5), Frame(13), ReadHeld(), Recycle(), Frame(14), Frame(15),
      Serve({6, 7, 8, 9, 10, 11, 12})},
     {{6, 0, 5}, {7, 0, 5}, {8, 0, 5}, {9, 0, 5}, {10, 0, 5}, {11, 0, 5}, {12, 0, 2}},
     {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0},
      {10, 0}, {11, 0}}},
    // A jump of 200 blocks at one moment, resends off.
    {"JumpOfTwoHundredBlocks",
     NoResends(5),
     true,
     {Every(10), Frame(8), Frame(9), Frame(10), Recycle(), Every(0), Frame(211), Frame(212), Every(10), Frame(213),
      Frame(214)},
     {},
     {{8, 0}, {9, 0}, {10, 0}, {211, 0}, {212, 0}, {213, 0}, {214, 0}}},
    // With 64-bit ids a stream that jumps twice while the receiver stalls, the second time by
    // 2^40 ids: the leap's run spans them all, and once taken only its buffers and the blocks the
    // camera can have sent in the time its packets took are asked for, never the ids between.
    {"LeapAcrossTwoToTheFortyIds",
     [] {
         TestStream::Options options = Extended();
         options.bufferCount = 6;
         return options;
     }(),
     true,
     {Every(10), Frame(8), Frame(9), Recycle(), Hold(), Frame(20), Frame((1ull << 40) + 20), Advance(10), ReadHeld(),
      Advance(30), Timeout(), Serve({}), Recycle(), Frame((1ull << 40) + 21)},
     {{18, 0, 5}, {19, 0, 5}, {(1ull << 40) + 19, 0, 5}},
     {{8, 0}, {9, 0}, {20, 0}, {(1ull << 40) + 20, 0}, {(1ull << 40) + 21, 0}},
     0,
     3},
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
    // The stream's first two packets are asked for once the next shows the camera's stream: the
    // consumer's buffers could have come meanwhile.
    {"UnderrunWithoutBuffersSkipsWholeBlocks",
     Buffers(1),
     false,
     {Frame(1), Frame(2), Queue(0), Frame(3)},
     {{1, 0, 1}},
     {{3, 0}},
     2},
    // The camera's first packets come before the consumer's buffers: what they lost is asked
    // for; without resends their block is an underrun, not a frame with holes that holds back
    // the ones after it.
    {"BuffersQueuedWhileTheFirstFrameArrives",
     Buffers(2),
     false,
     {P(6, kLeader, 0), P(6, kPayload, 1), Queue(0), Queue(1), P(6, kPayload, 2), P(6, kPayload, 3),
      P(6, kPayload, 4), P(6, kTrailer, 5), Serve({6}), Frame(7)},
     {{6, 0, 1}},
     {{6, 0}, {7, 0}}},
    {"BuffersQueuedWhileTheFirstFrameArrivesWithoutResends",
     NoResends(2),
     false,
     {P(6, kLeader, 0), P(6, kPayload, 1), Queue(0), Queue(1), P(6, kPayload, 2), P(6, kPayload, 3),
      P(6, kPayload, 4), P(6, kTrailer, 5), Frame(7), Frame(8)},
     {},
     {{7, 0}, {8, 0}},
     1},
    // So is what a block the camera jumped to lost while the consumer held every buffer.
    {"BuffersQueuedWhileALeapArrives",
     Buffers(3),
     false,
     {Queue(0), Queue(1), Every(10), Frame(1), Frame(2), P(9, kLeader, 0), P(9, kPayload, 1), Queue(2), Recycle(),
      P(9, kPayload, 2), P(9, kPayload, 3), P(9, kPayload, 4), P(9, kTrailer, 5), Frame(10), Frame(11),
      Serve({9, 10, 11}), Advance(50), Deliver(), Recycle(), Frame(12)},
     {{8, 0, 5}, {9, 0, 1}, {11, 0, 0}},
     {{1, 0}, {2, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}},
     0,
     1},
    // And what a camera that began its ids again lost so.
    {"BuffersQueuedWhileARestartArrives",
     Buffers(2),
     true,
     {Every(10), Frame(498), Frame(499), Advance(100), NewRun(), P(1, kLeader, 0), P(1, kPayload, 1), Recycle(),
      P(1, kPayload, 2), P(1, kPayload, 3), P(1, kPayload, 4), P(1, kTrailer, 5), Frame(2), Serve({1, 2}),
      Advance(50), Deliver(), Recycle(), Frame(3)},
     {{1, 0, 1}},
     {{498, 0}, {499, 0}, {1, 0, 0, false, 1}, {2, 0, 0, false, 1}, {3, 0, 0, false, 1}}},
    {"CameraRestartWhileIdleStartsOver",
     Buffers(5),
     true,
     {Every(10), Frame(498), Frame(499), Frame(500), Advance(100), NewRun(), Frame(1), Frame(2)},
     {},
     {{498, 0}, {499, 0}, {500, 0}, {1, 0, 0, false, 1}, {2, 0, 0, false, 1}}},
    // A camera that began its ids again after one frame: its new block 1 is a new frame, not a
    // late copy of the one delivered.
    {"CameraRestartAfterOneFrame",
     Buffers(3),
     true,
     {Frame(1), Recycle(), Advance(500), NewRun(), Frame(1), Frame(2)},
     {},
     {{1, 0}, {1, 0, 0, false, 1}, {2, 0, 0, false, 1}}},
    // The camera's stream begins again at block 1 in the middle of block 500: the cut
    // block is given up at once and the new blocks are received from the start.
    {"CameraRestartWhileReceivingIsFollowed",
     Buffers(4),
     true,
     {Every(10), Frame(497), Frame(498), Frame(499), Recycle(), P(500, kLeader, 0), P(500, kPayload, 1), NewRun(),
      Frame(1), Frame(2)},
     {},
     {{497, 0}, {498, 0}, {499, 0}, {500, kIncomplete}, {1, 0, 0, false, 1}, {2, 0, 0, false, 1}}},
    // The new run reaches the cut block's id while that buffer would still wait: none of
    // its packets lands in the old run's buffer.
    {"RestartThatReachesTheCutBlocksId",
     Buffers(4),
     true,
     {Every(10), Frame(1), Recycle(), Frame(2), Recycle(), Frame(3), Recycle(), P(4, kLeader, 0), P(4, kPayload, 1),
      NewRun(), Frame(1), Recycle(), Frame(2), Recycle(), Frame(3), Recycle(), Frame(4), Recycle()},
     {},
     [] {
         std::vector<Expected> frames = WholeFrames(1, 3);
         frames.push_back({4, kIncomplete});
         for (const Expected& frame : WholeFramesOfRun(1, 4, 1))
             frames.push_back(frame);
         return frames;
     }()},
    // A camera that began its ids again, its new block 1's leader and first payload packet
    // lost: the run is kept as a leap, taken once the old stream is overdue, and what block 1
    // lacks is asked for.
    {"RestartWhoseFirstPacketsAreLost",
     Buffers(4),
     true,
     {Every(100), Frame(498), Recycle(), Frame(499), Recycle(), Frame(500), Recycle(), NewRun(), P(1, kPayload, 2),
      P(1, kPayload, 3), P(1, kPayload, 4), P(1, kTrailer, 5), Advance(100), Frame(2),
      Serve({1}), Recycle(), Frame(3)},
     {{1, 0, 1}},
     {{498, 0}, {499, 0}, {500, 0}, {1, 0, 0, false, 1}, {2, 0, 0, false, 1}, {3, 0, 0, false, 1}}},
    // A camera that began its ids again and stopped after two packets of its new block 2 (its
    // block 1 lost): they are taken once the old stream is overdue and nothing more came, and
    // the new run's first blocks are asked for.
    {"RestartThatStopsAfterTwoPacketsOfBlockTwo",
     Buffers(4),
     true,
     {Every(100), Frame(498), Recycle(), Frame(499), Recycle(), Frame(500), Recycle(), Advance(100), NewRun(),
      P(2, kLeader, 0), P(2, kPayload, 1), Advance(60), Timeout(), Advance(39), Timeout(), Serve({1, 2})},
     {{1, 0, 5}, {2, 2, 5}},
     {{498, 0}, {499, 0}, {500, 0}, {2, 0, 0, false, 1}, {1, 0, 0, false, 1}}},
    // A camera that began its ids again in an outage: its new run's first blocks are lost, and
    // the ids that come are ones finished shortly before, with other bytes. Far behind the
    // stream they begin a new run, taken once the old stream is overdue. Of the blocks before
    // them, the new run's first ids are asked for (refused here); later ones the old run
    // finished could be its frames again.
    {"RestartHiddenInAnOutage",
     Buffers(4),
     true,
     {Every(10), Frames(1, 20), Advance(300), F(12, kLeader, 0), F(12, kPayload, 1), F(12, kPayload, 2),
      F(12, kPayload, 3), F(12, kPayload, 4), F(12, kTrailer, 5), F(13, kLeader, 0), F(13, kPayload, 1),
      F(13, kPayload, 2), F(13, kPayload, 3), F(13, kPayload, 4), F(13, kTrailer, 5), Serve({}), Frame(14)},
     {{1, 0, 5}, {2, 0, 5}, {3, 0, 5}, {4, 0, 5}, {5, 0, 5}, {6, 0, 5}, {7, 0, 5}, {8, 0, 5}, {9, 0, 5}},
     [] {
         std::vector<Expected> frames = WholeFrames(1, 20);
         frames.push_back({12, 0, 0, true});
         frames.push_back({13, 0, 0, true});
         frames.push_back({14, 0});
         return frames;
     }(),
     0,
     9},
    // A block lost whole after a restart, under an id the old run finished: the new run came
    // near it, so it is the new run's and asked for.
    {"RestartThenABlockLostUnderAnOldId",
     Buffers(4),
     true,
     {Every(10), Frames(1, 12), NewRun(), Frames(1, 9), Frame(11), Recycle(), Frame(12), Recycle(), Serve({10}),
      Recycle(), Frame(13)},
     {{10, 0, 5}},
     [] {
         std::vector<Expected> frames = WholeFrames(1, 12);
         for (const Expected& frame : WholeFramesOfRun(1, 9, 1))
             frames.push_back(frame);
         for (uint64_t block : {11, 12, 10, 13})
             frames.push_back({block, 0, 0, false, 1});
         return frames;
     }()},
    // A forged leader of block 1 while the camera's frame 4 is lost whole: the camera's frame 5,
    // a few blocks past where the stream stands, goes on with its old stream, not with the
    // forged new run, and frame 4 is asked for.
    {"ForgedRestartLeaderWhileAFrameIsLost",
     Buffers(4),
     true,
     {Every(100), Frame(1), Frame(2), Recycle(), Frame(3), Recycle(), Advance(30), F(1, kLeader, 0), Advance(170),
      Frame(5), Recycle(), Serve({4}), Recycle(), Frame(6)},
     {{4, 0, 5}},
     {{1, 0}, {2, 0}, {3, 0}, {5, 0}, {4, 0}, {6, 0}},
     0,
     1},
    // Past block 0x8000, block 1 lies "ahead" by 16-bit order: still a new beginning.
    {"RestartPastBlock0x8000WithStandardIds",
     Buffers(2),
     true,
     {Every(10), Frame(39999), Recycle(), Frame(40000), Recycle(), Frame(40001), Recycle(), Advance(50), NewRun(),
      Frame(1), Recycle(), Frame(2), Recycle(), Frame(3)},
     {},
     {{39999, 0}, {40000, 0}, {40001, 0}, {1, 0, 0, false, 1}, {2, 0, 0, false, 1}, {3, 0, 0, false, 1}}},
    // Forged runs while the camera streams, in its pause and in the middle of its frames:
    // three payloads of a block a little ahead, three copies of a leader of block 1. The
    // camera's next packet in step ends each, and nothing is lost or asked for.
    {"ForgedRunsAheadWhileTheCameraStreams",
     Buffers(3),
     true,
     {Frame(40), Recycle(), F(43, kPayload, 1), F(43, kPayload, 2), F(43, kPayload, 3), Frame(41), Recycle(),
      P(42, kLeader, 0), P(42, kPayload, 1), F(45, kPayload, 1), F(45, kPayload, 2), F(45, kPayload, 3),
      P(42, kPayload, 2), P(42, kPayload, 3), P(42, kPayload, 4), P(42, kTrailer, 5), Recycle(), F(1, kLeader, 0),
      F(1, kLeader, 0), F(1, kLeader, 0), Frame(43), Recycle(), P(44, kLeader, 0), F(1, kLeader, 0), F(1, kLeader, 0),
      F(1, kLeader, 0), P(44, kPayload, 1), P(44, kPayload, 2), P(44, kPayload, 3), P(44, kPayload, 4),
      P(44, kTrailer, 5), Recycle(), Frame(45)},
     {},
     WholeFrames(40, 45),
     0,
     12},
    // A forged packet takes a position of the camera's next block before the camera sent it:
    // when the camera's own packet comes with other bytes, the frame is no longer known to be
    // the camera's and comes out incomplete.
    {"ForgedBytesBeforeTheCamerasOwn",
     Buffers(3),
     true,
     {Frame(1), Recycle(), F(2, kPayload, 3), Serve({}), Frame(2), Recycle(), Frame(3)},
     {{2, 0, 2}},
     {{1, 0}, {2, kIncomplete}, {3, 0}},
     0,
     2},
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
    // The same block in the camera's pause, after its packets stopped for longer than the
    // packet time-out: still only a leap, which the camera's next packet in step ends.
    {"WholeForgedBlockFarAheadInTheCamerasPause",
     Buffers(3),
     true,
     {Every(200), Frame(1), Frame(2), Frame(3), Recycle(), Every(0), Advance(50), Frame(1002), Advance(100), Timeout(),
      Advance(50), Frame(4), Recycle(), Frame(5, {2}), Recycle(), Serve({5}), Recycle(), Frame(6)},
     {{5, 2, 2}},
     WholeFrames(1, 6),
     0,
     6},
    {"WholeForgedBlockFarAheadInTheCamerasPauseWithExtendedIds",
     Extended(),
     true,
     {Every(200), Frame(kBigBlock), Recycle(), Frame(kBigBlock + 1), Recycle(), Frame(kBigBlock + 2), Recycle(),
      Every(0), Advance(50), Frame(kBigBlock + (uint64_t{1} << 40)), Advance(100), Timeout(), Advance(50),
      Frame(kBigBlock + 3), Recycle(), Frame(kBigBlock + 4)},
     {},
     {{kBigBlock, 0}, {kBigBlock + 1, 0}, {kBigBlock + 2, 0}, {kBigBlock + 3, 0}, {kBigBlock + 4, 0}},
     0,
     6},
    // Forged runs that go on into a later block in the camera's pause are taken: the stream
    // asks for the few blocks before them (which the camera refuses) and delivers them. The
    // camera's next block goes on from its recent ones and takes a buffer; its packet, behind
    // a position silent for the time-out, brings the stream back, and a loss there is asked
    // for as ever.
    {"ForgedRunIntoALaterBlockInTheCamerasPause",
     Buffers(4),
     true,
     {Frame(1), Recycle(), Advance(41), Frame(1002), Frame(1003), Recycle(), Serve({1}), Advance(41), Frame(2),
      Recycle(), Frame(3, {2}), Recycle(), Serve({2, 3}), Recycle(), Frame(4), Recycle()},
     {{994, 0, 5},
      {995, 0, 5},
      {996, 0, 5},
      {997, 0, 5},
      {998, 0, 5},
      {999, 0, 5},
      {1000, 0, 5},
      {1001, 0, 5},
      {3, 2, 2}},
     {{1, 0}, {1002, 0}, {1003, 0}, {2, 0}, {3, 0}, {4, 0}},
     0,
     8},
    // Cameras that mark resent packets with status SUCCESS: blocks 2 and 3, lost whole and
    // resent after block 4 was delivered, are answers and come out once each, whole; they
    // move nothing, and nothing is asked for again.
    {"SuccessStatusResendsOfTwoLostFrames",
     Buffers(5),
     true,
     {Every(10), Frame(1), Frame(2), Frame(3), Recycle(), Advance(20), Frame(6), Frame(7), Recycle(), DeliveredSoFar(5),
      Serve({4, 5}, kSuccess), Recycle(), Frame(8), Recycle(), Advance(301), Deliver()},
     {{4, 0, 5}, {5, 0, 5}},
     {{1, 0}, {2, 0}, {3, 0}, {6, 0}, {7, 0}, {4, 0}, {5, 0}, {8, 0}}},
    // A late copy of a delivered block's packet, while a block before it is being received
    // as a resend: the finished block keeps it out, so no frame comes out twice.
    {"LateCopyOfADeliveredBlockIsNotDeliveredAgain",
     Buffers(4),
     true,
     {Every(10), Frame(1), Frame(2), Frame(3), Recycle(), Advance(10), Frame(5), Frame(6), Recycle(), DeliveredSoFar(5),
      P(4, kLeader, 0, kSuccess), P(5, kPayload, 1, 0x0100), Serve({4}), Recycle(), Advance(301), Deliver()},
     {{4, 0, 5}},
     {{1, 0}, {2, 0}, {3, 0}, {5, 0}, {6, 0}, {4, 0}}},
    // Packets of old blocks from the camera's address, even once its packets paused:
    // delivered blocks, or blocks far behind the recent ones (a replay), take no buffer,
    // move nothing and ask for nothing.
    {"ForgedPacketsBehindTheStreamMoveNothing",
     Buffers(2),
     true,
     {Every(100), Frames(1, 12), Every(0), P(2, kPayload, 1), P(3, kPayload, 1), Advance(41), P(2, kPayload, 2),
      P(3, kPayload, 2), Advance(59), Frame(13)},
     {},
     WholeFrames(1, 13)},
    // A replay of blocks finished long ago moves nothing and asks for nothing. Block 2 may be a
    // camera that began its ids again and lost its block 1: the replay is kept as a leap until
    // the camera's packets go on where the stream stands, and then dropped.
    {"ReplayOfOldBlocksMovesNothing",
     Buffers(2),
     true,
     {Every(100), Frames(1, 70), Every(0), Advance(41), Frame(2), Frame(3), Advance(59), Frame(71)},
     {},
     WholeFrames(1, 71),
     0,
     12},
    // One forged packet in each of two blocks well behind the stream, then the camera pauses
    // past its next frame: two stray packets are no run of a camera that began its ids again,
    // so nothing is asked for and no frame comes out twice.
    {"ForgedPairBehindDuringAPauseIsNoRestart",
     Buffers(3),
     true,
     {Every(10), Frames(1, 20), F(11, kPayload, 1), F(12, kPayload, 1), Advance(30), Timeout(), Frames(21, 22)},
     {},
     WholeFrames(1, 22),
     0,
     2},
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
    // A whole frame lost and two packets of the next, then nothing: once the camera's next
    // frame where the stream stood is overdue they are taken and the lost frame asked for, and
    // at the packet time-out the rest of theirs.
    {"TwoPacketsOfALeapThenSilence",
     Buffers(4),
     true,
     {Every(10), Frame(1), Frame(2), Frame(3), Recycle(), Advance(10), P(5, kLeader, 0), P(5, kPayload, 1), Advance(10),
      Timeout(), Serve({4}), Advance(41), Timeout(), Serve({5})},
     {{4, 0, 5}, {5, 2, 5}},
     {{1, 0}, {2, 0}, {3, 0}, {5, 0}, {4, 0}}},
    // Frame 4 lost whole and one packet of frame 5 all that came, then the camera stops: the
    // lone packet is taken once nothing more came for the packet time-out either.
    {"LonePacketOfALeapThenSilence",
     Buffers(4),
     true,
     {Every(10), Frame(1), Frame(2), Frame(3), Recycle(), Advance(10), P(5, kPayload, 2), Advance(20), Timeout(),
      DeliveredSoFar(3), Advance(21), Timeout(), Serve({4, 5})},
     {{4, 0, 5}, {5, 0, 1}, {5, 3, 5}},
     {{1, 0}, {2, 0}, {3, 0}, {5, 0}, {4, 0}}},
    // Two packets forged in the pause of a slow camera: its next frame is not overdue when the
    // time-out comes, nor when that frame comes and ends the leap, and its own block 6 comes
    // out whole.
    {"TwoForgedPacketsInASlowCamerasPause",
     Buffers(3),
     true,
     {Every(200), Frame(1), Frame(2), Frame(3), Recycle(), Every(0), Advance(20), F(6, kPayload, 1), F(6, kPayload, 2),
      Advance(100), Timeout(), Advance(79), Frame(4), Recycle(), Every(200), Frame(5), Recycle(), Frame(6)},
     {},
     WholeFrames(1, 6),
     0,
     2},
    {"HeadOfLineWaitsForTheOlderBuffer",
     Buffers(2),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), Advance(2), Frame(2), DeliveredSoFar(0), P(1, kPayload, 2, 0x0100),
      P(1, kPayload, 3, 0x0100), P(1, kPayload, 4, 0x0100), P(1, kTrailer, 5, 0x0100)},
     {{1, 2, 5}},
     {{1, 0}, {2, 0}}},
    {"RetentionExpiryGivesUpTheHead",
     Buffers(2),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), Advance(2), Frame(2), Advance(298), Deliver(), DeliveredSoFar(0),
      Advance(1), Deliver()},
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
    // A jump with packets lost inside the block it jumped to: once the camera's stream goes on
    // into the next block, the stream asks for the rest of the block it left, the block lost
    // whole and what the jump's block lacks, and once the camera has answered, all are whole.
    {"JumpWithLossInsideItsBlock",
     Buffers(6),
     true,
     {Every(10), Frame(1), Frame(2), Frame(3), P(4, kLeader, 0), P(4, kPayload, 1), Advance(20), P(6, kPayload, 1),
      P(6, kPayload, 3), P(6, kPayload, 4), P(6, kTrailer, 5), Frame(7), DeliveredSoFar(3), Serve({4, 6})},
     {{4, 2, 5}, {5, 0, 5}, {6, 0, 0}, {6, 2, 2}},
     {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {6, 0}, {7, 0}},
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
     Buffers(5),
     true,
     {Every(10), Frame(1), Frame(2), Frame(3, {2, 3}), Advance(30), P(6, kLeader, 0), P(3, kPayload, 2, 0x0100),
      P(6, kPayload, 1), P(3, kPayload, 3, 0x0100), P(6, kPayload, 2), P(6, kPayload, 3), P(6, kPayload, 4),
      P(6, kTrailer, 5), Frame(7)},
     {{3, 2, 3}, {4, 0, 5}, {5, 0, 5}},
     {{1, 0}, {2, 0}, {3, 0}, {6, 0}, {7, 0}}},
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
     {Every(10), Frame(1), Recycle(), Frame(2), Recycle(), Frame(3), Recycle(), Advance(10), Frame(5), Serve({}),
      Recycle(), Frame(6)},
     {{4, 0, 5}},
     {{1, 0}, {2, 0}, {3, 0}, {5, 0}, {6, 0}},
     0,
     1},
    // Frames lost in a long outage: the last few before it ended, which the camera may still
    // hold, are asked for, and those it holds come out after the frames that ended the outage.
    {"FramesLostInALongOutage",
     Buffers(4),
     true,
     {Frame(1), Recycle(), Advance(2000), P(40, kPayload, 1), P(40, kPayload, 2), P(40, kPayload, 3),
      P(40, kPayload, 4), P(40, kTrailer, 5), Frame(41), Serve({39, 40}), Recycle()},
     {{32, 0, 5}, {33, 0, 5}, {34, 0, 5}, {35, 0, 5}, {36, 0, 5}, {37, 0, 5}, {38, 0, 5}, {39, 0, 5}, {40, 0, 0}},
     {{1, 0}, {40, 0}, {41, 0}, {39, 0}},
     0,
     7},
    {"PacketTimeoutRequestsTheCutOffTail",
     Buffers(1),
     true,
     {P(1, kLeader, 0), P(1, kPayload, 1), Advance(41), Timeout()},
     {{1, 2, 5}},
     {}},
    // A frame an answer makes whole comes out at once, and so does the whole frame that waited
    // in order behind it.
    {"FramesBehindAnAnsweredFrameComeOutWithIt",
     Buffers(3),
     true,
     {Every(10), Frame(1, {3}), Frame(2), DeliveredSoFar(0), Serve({1}), DeliveredSoFar(2), Frame(3),
      DeliveredSoFar(3)},
     {{1, 3, 3}},
     WholeFrames(1, 3)},
    // Forged whole blocks far ahead, one a millisecond, while the receive thread reads nothing
    // for 40 ms: read late, they came while the camera streamed, not after it fell silent, so
    // nothing is taken from them, and nothing is asked.
    {"ForgedRunAheadReadLateMovesNothing",
     Buffers(5),
     true,
     {Every(10), Frames(1, 5), Hold(), Advance(2), ForgedFrame(1000), Advance(1), ForgedFrame(1001), Advance(1),
      ForgedFrame(1002), Frame(6), Advance(2), ForgedFrame(1003), Frame(7), Advance(20), ReadHeld(), Recycle(),
      Frame(8)},
     {},
     WholeFrames(1, 8),
     0,
     24},
    // The camera's frame 6 is lost whole while forged packets run on far ahead: the camera's
    // stream is overdue and the forged run is taken. When the camera's frame 7 goes on where the
    // stream stood, the stream goes back to it: the forged blocks go back to the queue unfilled,
    // and frame 6 is asked for.
    {"ForgedLeapUndoneWhenTheCamerasStreamGoesOn",
     Buffers(6),
     true,
     {Every(10), Frames(1, 5), Advance(5), F(1000, kLeader, 0), F(1000, kPayload, 1), Advance(5),
      F(1001, kLeader, 0), F(1001, kPayload, 1), Advance(6), F(1002, kLeader, 0), F(1002, kPayload, 1), Advance(4),
      Frame(7), Serve({6}), Recycle(), Frame(8)},
     {{999, 0, 5}, {1000, 2, 5}, {1001, 2, 5}, {6, 0, 5}},
     {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {7, 0}, {6, 0}, {8, 0}},
     0,
     3},
    // Forged payloads of the ten blocks after the camera's, back to back, while the camera is
    // in the middle of its block: none is the camera's next block before its block ended, so
    // they wait, and the camera's next packet drops them. Nothing is asked, nothing lost.
    {"ForgedChainOfNextBlocksMovesNothing",
     Buffers(4),
     true,
     {Every(10), Frame(1), P(2, kLeader, 0), P(2, kPayload, 1), F(3, kPayload, 2), F(4, kPayload, 2),
      F(5, kPayload, 2), F(6, kPayload, 2), F(7, kPayload, 2), F(8, kPayload, 2), F(9, kPayload, 2), F(10, kPayload, 2),
      F(11, kPayload, 2), F(12, kPayload, 2), P(2, kPayload, 2), P(2, kPayload, 3), P(2, kPayload, 4), P(2, kTrailer, 5),
      Recycle(), Frame(3)},
     {},
     WholeFrames(1, 3),
     0,
     10},
    // The camera lost the end of block 1: its next block waits for block 1 to fall silent, then
    // goes on, and what block 1 lacks is asked for.
    {"LostEndOfABlockIsAskedForOnceItFellSilent",
     Buffers(3),
     true,
     {Every(10), P(1, kLeader, 0), P(1, kPayload, 1), P(1, kPayload, 2), Advance(1), P(2, kLeader, 0),
      P(2, kPayload, 1), DeliveredSoFar(0), Advance(1), P(2, kPayload, 2), Serve({1}), DeliveredSoFar(1),
      P(2, kPayload, 3), P(2, kPayload, 4), P(2, kTrailer, 5)},
     {{1, 3, 5}},
     WholeFrames(1, 2)},
    // Block 1's leader lost and asked for twice: the first answer completes the block, the
    // second is a late copy, not a camera that began its ids again: block 1 comes out once.
    {"SecondAnswerForBlockOneIsALateCopy",
     Buffers(3),
     true,
     {Every(10), P(1, kPayload, 1), P(1, kPayload, 2), P(1, kPayload, 3), P(1, kPayload, 4), P(1, kTrailer, 5),
      Advance(41), Timeout(), Serve({1}), Recycle(), Frame(2), Recycle(), Frame(3)},
     {{1, 0, 0}, {1, 0, 0}},
     WholeFrames(1, 3)},
    // A camera that began its ids again twice within a frame interval, its first new block 1
    // cut short: the second new block 1's packets, which came back to back after the first one
    // fell silent, go to the second run, trailer included; no frame is made of both.
    {"RestartTwiceInQuickSuccession",
     Buffers(4),
     true,
     {Every(10), Frame(498), Frame(499), Recycle(), Advance(20), NewRun(), P(1, kLeader, 0), P(1, kPayload, 1),
      P(1, kPayload, 2), P(1, kPayload, 3), Advance(33), NewRun(), P(1, kLeader, 0), P(1, kPayload, 1),
      P(1, kPayload, 2), P(1, kPayload, 3), P(1, kTrailer, 5), Recycle(), Advance(20), Frame(2), Serve({1}),
      Recycle(), Frame(3)},
     {{1, 4, 4}},
     {{498, 0}, {499, 0}, {1, kIncomplete}, {1, 0, 0, false, 2}, {2, 0, 0, false, 2}, {3, 0, 0, false, 2}},
     0,
     0},
    // A forged block far behind, with other bytes than the camera's under that id, while the
    // camera's frames are lost: taken as a camera that began its ids again, whose first blocks
    // are asked for. The camera, still in its old run, answers with the frames it sent under
    // those ids before: they are not delivered again as new ones.
    {"AnswersOfTheOldRunAfterAForgedRestartAreNoNewFrames",
     Buffers(6),
     true,
     {Every(10), Frames(1, 12), Advance(100), ForgedFrame(3), Advance(10), ForgedFrame(4), Serve({1, 2}), Recycle()},
     {{1, 0, 5}, {2, 0, 5}},
     [] {
         std::vector<Expected> frames = WholeFrames(1, 12);
         frames.push_back({3, 0, 0, true});
         frames.push_back({4, 0, 0, true});
         frames.push_back({1, kIncomplete});
         frames.push_back({2, kIncomplete});
         return frames;
     }()},
    // An outage of 16 frame intervals: every frame the camera can have sent meanwhile is asked
    // for, not only the last eight; the camera still holds its last eight and sends them again.
    {"OutageLongerThanEightFramesAsksForWhatTheCameraHolds",
     Buffers(12),
     true,
     {Every(10), Frames(1, 5), Advance(150), Frame(21), Frame(22), Serve({13, 14, 15, 16, 17, 18, 19, 20}), Recycle()},
     [] {
         std::vector<ResendRequest> requests;
         for (uint64_t block = 6; block <= 20; ++block)
             requests.push_back({block, 0, 5});
         return requests;
     }(),
     [] {
         std::vector<Expected> frames = WholeFrames(1, 5);
         for (uint64_t block : {21, 22, 13, 14, 15, 16, 17, 18, 19, 20})
             frames.push_back({block, 0});
         return frames;
     }(),
     0,
     7},
    // A long outage at 1,000 frames/s asks for the 32 blocks the camera holds, and asks again
    // once; the budget of packets asked refuses the third try of all but two. The camera's
    // answers to the earlier requests still come, and are answers, not a camera that began its
    // ids again behind the stream: the frames come out whole, and so does block 105 that
    // waited for its own answer meanwhile.
    {"AnswersToARequestWhoseRepeatTheBudgetRefusedAreAnswers",
     Buffers(40),
     true,
     {Every(1), Frames(1, 3), Advance(100), Frame(104), Frame(105, {2}), Recycle(), Advance(41), Timeout(), Advance(41),
      Timeout(), Serve(BlockRange(74, 105)), Recycle()},
     [] {
         std::vector<ResendRequest> requests;
         for (int tries = 0; tries < 2; ++tries) {
             for (uint64_t block = 72; block <= 103; ++block)
                 requests.push_back({block, 0, 5});
             requests.push_back({105, 2, 2});
         }
         requests.push_back({72, 0, 5});
         requests.push_back({73, 0, 5});
         requests.push_back({105, 2, 2});
         return requests;
     }(),
     [] {
         std::vector<Expected> frames = WholeFrames(1, 3);
         frames.push_back({104, 0});
         frames.push_back({105, 0});
         for (const Expected& frame : WholeFrames(74, 103))
             frames.push_back(frame);
         return frames;
     }(),
     0,
     31 * 6},
    // The camera's ids jump while two frames wait for answers and hold two of three buffers: the
    // jump's block may not take the last one, and is lost as in an underrun. Once the jump is
    // found to be the camera's, that block is asked for with the others.
    {"BlockOfAJumpLeftWithoutABufferIsAskedFor",
     Buffers(3),
     true,
     {Every(10), Frame(1, {2}), Frame(2, {2}), Frame(50), Advance(10), Timeout(), Serve({1, 2, 50}), Recycle()},
     {{1, 2, 2}, {2, 2, 2}, {48, 0, 5}, {49, 0, 5}, {50, 0, 5}},
     {{1, 0}, {2, 0}, {50, 0}},
     0,
     2},
    // A receive thread that reads frames 5 to 18 in one batch, 150 ms after frame 5 came, finds
    // frame 4 lost whole: it is asked for once, however late the packets that showed the loss
    // were read, and asked again a packet time-out after that request went out when its answer
    // is lost too.
    {"LateReadAsksForALostFrameOnceAndAgainAfterThePacketTimeout",
     Buffers(20),
     true,
     {Every(10), Frame(1), Frame(2), Frame(3), Recycle(), Hold(), Advance(10), Frames(5, 18), Advance(20), ReadHeld(),
      LoseAnswers(), Advance(40), Timeout(), Serve({4}), Recycle()},
     {{4, 0, 5}, {4, 0, 5}},
     [] {
         std::vector<Expected> frames = WholeFrames(1, 3);
         for (const Expected& frame : WholeFrames(5, 18))
             frames.push_back(frame);
         frames.push_back({4, 0});
         return frames;
     }()},
    {"LateReadAsksForALostPacketOnceAndAgainAfterThePacketTimeout",
     Buffers(20),
     true,
     {Every(10), Frame(1), Frame(2), Frame(3), Recycle(), Hold(), Frame(4, {2}), Frames(5, 18), Advance(20), ReadHeld(),
      LoseAnswers(), Advance(40), Timeout(), Serve({4}), Recycle()},
     {{4, 2, 2}, {4, 2, 2}},
     WholeFrames(1, 18)},
    // A camera that began its ids again lost its block 1 whole and the leader of its block 2;
    // of the answers, packet 4 and the leader are lost. Then it begins its ids once more: its
    // new block 1 brings other bytes than the one held, and its leader of block 2 is no answer
    // for the old run's block 2. Each frame comes out with one run's bytes.
    {"NewRunsLeaderIsNoAnswerForTheOldRunsBlock",
     Buffers(4),
     true,
     {Every(30), Frame(7), Frame(8), Recycle(), NewRun(), Advance(60), P(2, kPayload, 1), P(2, kPayload, 2),
      P(2, kPayload, 3), P(2, kPayload, 4), P(2, kTrailer, 5), Advance(50), Timeout(), ServeLosing({1, 2}, {0, 4}),
      NewRun(), Advance(20), Frame(1), Frame(2), Recycle(), Frame(3), Serve({1, 2, 3}), Recycle()},
     {{1, 0, 5}, {2, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 0, 0}},
     {{7, 0}, {8, 0}, {2, kIncomplete}, {1, kIncomplete}, {1, 0, 0, false, 2}, {2, 0, 0, false, 2},
      {3, 0, 0, false, 2}}},
    // A camera that paces its packets 7 ms apart loses packets 4 to 9 of block 1; the block's
    // tail is asked for once it stayed silent for the packet time-out, before the camera has
    // sent all of it, and the camera answers what it has sent. Packet 9 is lost after that: it
    // is asked for a packet time-out after the trailer came, not once the frame's retention is
    // over.
    {"PacedCamerasLateLossIsAskedForAPacketTimeoutAfterItsTrailer",
     Buffers(2, 160),
     true,
     {P(1, kLeader, 0), Advance(7), P(1, kPayload, 1), Advance(7), P(1, kPayload, 2), Advance(7), P(1, kPayload, 3),
      Advance(41), Timeout(), Advance(1), P(1, kPayload, 4, 0x0100), P(1, kPayload, 5, 0x0100),
      P(1, kPayload, 6, 0x0100), P(1, kPayload, 7, 0x0100), P(1, kPayload, 8, 0x0100), Advance(6), P(1, kPayload, 10),
      Advance(7), P(1, kTrailer, 11), Advance(40), Timeout(), Serve({1})},
     {{1, 4, 11}, {1, 9, 9}},
     {{1, 0}}},
    // The stream's first block, whose payload packets and trailer are lost, of a camera that
    // sends a frame only now and then: once nothing more came for the packet time-out, what the
    // block lacks is asked for, and the block comes out whole.
    {"FirstBlocksLostTailBeforeASilenceIsAskedFor",
     Buffers(2),
     true,
     {P(1, kLeader, 0), Advance(40), Timeout(), Serve({1}), Recycle(), Advance(460), Frame(2)},
     {{1, 1, 5}},
     {{1, 0}, {2, 0}}},
    // After an outage of 30 frames at 100 frames/s, with 32 buffers, the 30 lost blocks are
    // asked for; their answers lack a packet each and wait for its repeat, holding the frames
    // behind them. When the camera's next frames find no buffer free, the oldest of those
    // blocks give theirs up: none of the camera's frames after the outage is dropped for the
    // sake of frames of the past.
    {"LostBlocksAskedForAfterAnOutageLeaveBuffersForTheCamerasNextFrames",
     Buffers(32),
     true,
     {Every(10), Frames(1, 20), Advance(300), Frame(51), ServeLosing(BlockRange(21, 50), {3}), Frames(52, 55),
      Serve(BlockRange(21, 50)), Recycle(), Frames(56, 60)},
     [] {
         std::vector<ResendRequest> requests;
         for (uint64_t block = 21; block <= 50; ++block)
             requests.push_back({block, 0, 5});
         for (uint64_t block = 23; block <= 50; ++block)
             requests.push_back({block, 3, 3});
         return requests;
     }(),
     [] {
         std::vector<Expected> frames = WholeFrames(1, 20);
         frames.push_back({51, 0});
         for (const Expected& frame : WholeFrames(23, 50))
             frames.push_back(frame);
         for (const Expected& frame : WholeFrames(52, 60))
             frames.push_back(frame);
         return frames;
     }(),
     2},
    // A forged leader of the block just finished, while the camera's next frame comes in: the
    // frame in progress and those after it come out whole, as they arrive.
    {"ForgedLeaderOfTheBlockJustFinishedTakesNothingFromTheFrameInProgress",
     Buffers(4),
     true,
     {Every(10), Frame(4), Frame(5), Recycle(), Advance(10), P(6, kLeader, 0), P(6, kPayload, 1), F(5, kLeader, 0),
      P(6, kPayload, 2), P(6, kPayload, 3), P(6, kPayload, 4), P(6, kTrailer, 5), DeliveredSoFar(3), Recycle(),
      Frame(7), DeliveredSoFar(4), Recycle(), Frame(8)},
     {},
     WholeFrames(4, 8)},
    // The same four times, without resends: every frame comes out whole.
    {"ForgedLeadersOfBlocksJustFinishedWithoutResends",
     NoResends(4),
     true,
     {Every(10), Frame(4), Frame(5), Recycle(), Advance(10), P(6, kLeader, 0), F(5, kLeader, 0), P(6, kPayload, 1),
      P(6, kPayload, 2), P(6, kPayload, 3), P(6, kPayload, 4), P(6, kTrailer, 5), Recycle(), Advance(10),
      P(7, kLeader, 0), F(6, kLeader, 0), P(7, kPayload, 1), P(7, kPayload, 2), P(7, kPayload, 3), P(7, kPayload, 4),
      P(7, kTrailer, 5), Recycle(), Advance(10), P(8, kLeader, 0), P(8, kPayload, 1), F(7, kLeader, 0),
      P(8, kPayload, 2), P(8, kPayload, 3), P(8, kPayload, 4), P(8, kTrailer, 5), Recycle(), Advance(10),
      P(9, kLeader, 0), P(9, kPayload, 1), P(9, kPayload, 2), F(8, kLeader, 0), P(9, kPayload, 3), P(9, kPayload, 4),
      P(9, kTrailer, 5), Recycle()},
     {},
     WholeFrames(4, 9)},
    // A chain of forged packets in the camera's pause, one payload packet in each of blocks 6 to
    // 15, back to back, 3 ms after the camera's frame 5 began. The first, in step, costs the
    // camera's frame 6 (it holds two frames' bytes); the chain after it, a packet of each block,
    // is no run of the camera's whose block fell silent: the camera's next frames come out whole.
    {"ForgedChainInTheCamerasPause",
     Buffers(5),
     true,
     {Every(10), Frames(1, 5), Advance(3), F(6, kPayload, 2), F(7, kPayload, 2), F(8, kPayload, 2), F(9, kPayload, 2),
      F(10, kPayload, 2), F(11, kPayload, 2), F(12, kPayload, 2), F(13, kPayload, 2), F(14, kPayload, 2),
      F(15, kPayload, 2), Advance(1), Serve({}), Advance(6), Every(0), Frame(6), Recycle(), Every(10), Frames(7, 12)},
     {{6, 0, 1}},
     [] {
         std::vector<Expected> frames = WholeFrames(1, 5);
         frames.push_back({6, kIncomplete});
         for (const Expected& frame : WholeFrames(7, 12))
             frames.push_back(frame);
         return frames;
     }(),
     0,
     11},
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
            const size_t index = delivered.size();
            delivered.push_back(d);
            const uint32_t buffer = stream.IndexOf(d.userContext);
            const bool known = index < script.delivered.size();
            const bool otherFrame = known && script.delivered[index].otherFrame;
            const uint32_t run = known ? script.delivered[index].run : 0;
            holdsItsImage.push_back(stream.GuardsIntact(buffer) &&
                                    (d.status != 0 || (stream.HoldsImage(buffer, d.block, d.payloadBytes, otherFrame, run) &&
                                                       stream.HoldsLeaderOf(buffer, run, otherFrame))));
        }
    };
    size_t served = 0;
    uint32_t frameInterval = 0;
    for (const Step& step : script.steps) {
        switch (step.kind) {
        case Step::kPacket:
            stream.Feed(step.status, step.block, step.format, step.id);
            break;
        case Step::kForgedPacket: {
            std::vector<uint8_t> bytes = stream.PayloadOf(step.block, step.format, step.id);
            for (uint8_t& byte : bytes)
                byte = static_cast<uint8_t>(~byte);
            stream.Feed(MakePacket(stream.ExtendedIds(), step.status, step.block, step.format, step.id, bytes));
            break;
        }
        case Step::kForgedFrame:
            for (uint32_t id = 0; id <= stream.PayloadPackets() + 1; ++id) {
                const uint8_t format = id == 0 ? kLeader : id == stream.PayloadPackets() + 1 ? kTrailer : kPayload;
                std::vector<uint8_t> bytes = stream.PayloadOf(step.block, format, id);
                for (uint8_t& byte : bytes)
                    byte = static_cast<uint8_t>(~byte);
                stream.Feed(MakePacket(stream.ExtendedIds(), 0, step.block, format, id, bytes));
            }
            break;
        case Step::kShortPacket: {
            std::vector<uint8_t> bytes = stream.PayloadOf(step.block, kPayload, step.id);
            bytes.resize(step.value);
            stream.Feed(MakePacket(stream.ExtendedIds(), step.status, step.block, kPayload, step.id, bytes));
            break;
        }
        case Step::kFrame:
            clock.Advance(frameInterval);
            stream.FeedFrame(step.block, step.skipped);
            break;
        case Step::kFrames:
            for (uint64_t block = step.block; block <= step.value; ++block) {
                clock.Advance(frameInterval);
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
        case Step::kEvery:
            frameInterval = step.value;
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
                stream.Answer(stream.requests[served], step.blocks, step.status, step.skipped);
            break;
        case Step::kCheckDelivered:
            take();
            ASSERT_EQ(delivered.size(), step.value);
            break;
        case Step::kNewRun:
            ++stream.cameraRun;
            break;
        case Step::kHold:
            stream.Hold();
            break;
        case Step::kReadHeld:
            stream.ReadHeld();
            break;
        case Step::kLoseAnswers:
            served = stream.requests.size();
            break;
        }
    }
    // What has come out by now: a frame is delivered as soon as it is whole, not later.
    take();
    EXPECT_EQ(stream.requests, script.requests) << [&] {
        std::string list;
        for (const ResendRequest& r : stream.requests)
            list += std::to_string(r.block) + ":" + std::to_string(r.first) + "-" + std::to_string(r.last) + " ";
        return "requests: " + list;
    }();
    ASSERT_EQ(delivered.size(), script.delivered.size()) << [&] {
        std::string list;
        for (size_t i = 0; i < delivered.size(); ++i)
            list += std::to_string(delivered[i].block) + (delivered[i].status ? " incomplete" : " whole") +
                    (holdsItsImage[i] ? "" : " (not its image)") + ", ";
        return "delivered: " + list;
    }();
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
    clock.Advance(2);
    stream.Feed(0, 2, kLeader, 0);
    stream.Feed(0, 2, kPayload, 1);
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
