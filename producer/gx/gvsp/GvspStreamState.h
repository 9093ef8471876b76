// What a reassembly stream keeps: its parameters and counters, the buffer pool with one
// context per attachable buffer, the input and output lists, the receive window and the
// resend table. Shared by the library's sources only.
//
// Locks, always taken in this order when more than one is held: pool, packet, input,
// output. Parameters, counters and the id mode are atomics because any thread may read or
// set them while the packet path runs.
#pragma once

#include "gx/gvsp/GvspContextList.h"
#include "gx/gvsp/GvspFinishedBlocks.h"
#include "gx/gvsp/GvspFrameTiming.h"
#include "gx/gvsp/GvspHeader.h"
#include "gx/gvsp/GvspReceiveMap.h"
#include "gx/gvsp/GvspRequestBudget.h"
#include "gx/gvsp/GvspResendTable.h"
#include "gx/gvsp/GvspStream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

enum class GvspContextState : int32_t { Free = 0, Attached = 1, Queued = 2, Completed = 3 };

struct GvspArea {
    uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t bytesStored = 0;
};

struct GvspBufferContext : GvspListLink {
    // Atomic: retrieval (output lock) hands a context back to queue and detach (pool lock).
    std::atomic<GvspContextState> state{GvspContextState::Free};
    GvspReceiveMap receiveMap;
    void* userContext = nullptr;
    GvspArea leader;
    GvspArea payload;
    GvspArea trailer;
    uint32_t expectedPayloadPackets = 0;
    uint32_t testImage = 0;
    uint32_t status = 0;
    uint64_t blockId = 0;
    int32_t trailerReceived = 0;
    // The leader carries the block's image description: a block without it is no frame.
    bool leaderReceived = false;
    bool leaderCopied = false;        // its bytes are in the leader area
    bool firstPayloadCopied = false;  // payload packet 1's bytes are in the payload area
    int32_t payloadPacketsReceived = 0;
    // Every payload packet but a block's last fills its whole share of the block. A shorter
    // one is taken as the last until a later packet or the trailer shows the block goes on.
    uint32_t shortPacketId = 0;  // 0 = none
    // The highest payload id the block is known to reach, from its packets and its trailer.
    uint32_t highestPayloadId = 0;
    uint32_t timeOfFirstPacket = 0;
    uint32_t timeOfLastPacket = 0;
    // The camera answered that it has no packet of this block it was asked for. Its own
    // packets may still come (a block asked for before the camera sent it), so the buffer
    // is given up only once they have stopped and the stream has gone past it.
    bool refused = false;
    // Holds the block of a pending leap: not delivered, and given back to the queue unfilled
    // when the leap is not the camera's.
    bool tentative = false;
    // A position came twice with other bytes: the frame is no longer known to be the
    // camera's, however whole it looks.
    bool conflicted = false;
    // It took an answer to a request. Any datagram may answer first; the camera's own answer
    // may come after the frame was delivered, with other bytes.
    bool answered = false;
    // An answer took it for a block the stream had lost whole: a frame of the past, whose
    // buffer the camera's next frame takes when no other is free and its answer stopped short.
    bool lostWhole = false;
};

struct GvspBufferPool {
    std::vector<uint32_t> freeList;  // handles; the last one is taken first
    uint32_t contextCount = 0;
    uint64_t largestPayloadArea = 0;
    uint32_t payloadBytesPerPacket = 0;
    uint32_t packetsPerBuffer = 0;
    std::unique_ptr<GvspBufferContext[]> contexts;
};

struct GvspReceiveWindow {
    uint64_t expectedBlock = 0;  // 0 = no packet seen since the last reset
    uint32_t expectedPacket = 0;
    uint64_t gapStartBlock = 0;  // 0 = no gap pending
    uint32_t gapStartPacket = 0;
    uint64_t gapEndBlock = 0;  // the packet that revealed the gap
    uint32_t gapEndPacket = 0;
    // When the camera's packets last came before the gap, and when the packet that ended it
    // came: the camera sent no more blocks in between than its frame interval allows.
    uint32_t gapSince = 0;
    uint32_t gapUntil = 0;

    void Expect(uint64_t block, uint32_t packet) {
        expectedBlock = block;
        expectedPacket = packet;
    }
};

// A run of packets the stream's position does not expect: ahead of it, or a camera that
// began its ids again. Until the camera's stream where the stream stands is overdue, or
// goes on there, its packets are kept in buffers of their blocks that are not delivered, and
// nothing is asked for them.
struct GvspLeap {
    bool pending = false;
    bool startsOver = false;  // a camera that began its ids again
    bool behind = false;      // such a camera, seen first behind the stream
    // The stream had no position: nothing can be carried away, so its next packet in
    // sequence decides.
    bool firstPackets = false;
    uint64_t firstBlock = 0;
    uint32_t firstPacket = 0;
    uint64_t lastBlock = 0;   // the newest block of its run
    uint32_t lastPacket = 0;  // the highest packet of that block that came
    uint8_t lastFormat = 0;
    uint32_t lastTime = 0;  // when its newest packet came
    uint32_t packets = 0;
    uint32_t positions = 0;  // of its packets, those new to it
    uint32_t buffers = 0;
    // When the first blocks of its run began: once the leap is the camera's, they tell its
    // frame interval.
    static constexpr int kStarts = 4;
    struct Start {
        uint64_t block;
        uint32_t time;
    };
    Start starts[kStarts] = {};
    int startCount = 0;
    // Blocks of its run that lost packets for want of a free buffer (a consumer that queued
    // its buffers after the camera began, or had them all), the newest last. Once the leap is
    // the camera's, what they lost is asked for; without resends they are buffer underruns, as
    // in the stream, and take no buffer meanwhile: a frame with holes would hold back the ones
    // after it.
    static constexpr int kUnderruns = 4;
    uint64_t underruns[kUnderruns] = {};
    int underrunCount = 0;

    bool LostToUnderrun(uint64_t block) const {
        for (int i = 0; i < underrunCount; ++i)
            if (underruns[i] == block)
                return true;
        return false;
    }
    void NoteUnderrun(uint64_t block) {
        if (LostToUnderrun(block))
            return;
        if (underrunCount == kUnderruns) {
            for (int i = 1; i < kUnderruns; ++i)
                underruns[i - 1] = underruns[i];
            --underrunCount;
        }
        underruns[underrunCount++] = block;
    }
};

struct GvspCounters {
    std::atomic<uint32_t> buffersTotal{0};
    std::atomic<uint32_t> buffersFailed{0};
    std::atomic<uint32_t> bufferUnderruns{0};
    std::atomic<uint32_t> packetsTotal{0};
    std::atomic<uint32_t> packetsFailed{0};
    std::atomic<uint32_t> resendRequests{0};
    std::atomic<uint32_t> resendPackets{0};

    void Reset();
};

struct GvspStream {
    GvspStream(void* userData, ResendRequestCallback callback)
        : callbackUserData(userData), resendRequestCallback(callback), resendEnabled(callback ? 1 : 0) {}

    void* const callbackUserData;
    const ResendRequestCallback resendRequestCallback;

    std::atomic<uint32_t> resendEnabled;
    std::atomic<int32_t> packetTimeoutMs{40};
    std::atomic<int32_t> frameRetentionMs{300};
    std::atomic<uint32_t> dropEveryNthPayloadPacket{0};
    std::atomic<uint32_t> checkTestImage{0};
    std::atomic<uint32_t> frameResendLimitPercent{100};
    std::atomic<uint8_t> maximumResendRequests{10};
    std::atomic<uint32_t> extendedIdMode{0};

    std::recursive_mutex poolMutex;
    std::unique_ptr<GvspBufferPool> pool;  // set and reset under the pool and packet locks

    std::recursive_mutex packetMutex;
    // The packet path's copies of the pool's geometry; 0 while no resources are allocated.
    uint32_t payloadBytesPerPacket = 0;
    uint32_t packetsPerBuffer = 0;
    GvspReceiveWindow window;
    GvspResendTable resendTable;
    // Moves only to blocks the receive window has reached; where the stream stands while
    // the window has no position. Which blocks are done with is the finished record's to
    // tell: an id alone cannot, when forged packets or a restart put others around it.
    uint64_t lastCompletedBlockId = 0;
    GvspFinishedBlocks finishedBlocks;
    uint32_t timeOfLastPacket = 0;
    // When the requests the current call makes go out: the host's clock as the call began.
    // The camera's stream is judged by when its packets arrived; a request's repeat by when
    // the request went out, so that a receive thread that read late sends each try once.
    uint32_t requestTime = 0;
    // The arrival of the newest packet handed in: packets are taken in the order they
    // arrived, so none is taken as earlier than one before it.
    uint32_t latestArrival = 0;
    bool anyArrival = false;
    // When a packet last went on where the receive window stood: the camera's stream at
    // the stream's position. 0 with no position.
    uint32_t timeOfLastInStep = 0;
    // The block the camera's packets last brought the window into, and when its first packet
    // came: the camera's next frame is due an interval after that, however long the camera
    // spreads a frame's packets.
    uint64_t positionBlock = 0;
    uint32_t positionStart = 0;
    GvspLeap leap;
    // Where the receive window stood before the last leap taken: should the camera's packets
    // come back behind the leap, what it lost since then is asked for. 0 = none.
    uint64_t blockBeforeLeap = 0;
    uint32_t packetBeforeLeap = 0;
    uint32_t timeBeforeLeap = 0;  // when the camera's packets last came there
    uint32_t leapTakenAt = 0;
    uint64_t firstBlockOfLeap = 0;
    GvspFrameTiming frameTiming;
    // For requests of gaps that span blocks.
    GvspRequestBudget requestBudget;

    std::recursive_mutex inputMutex;
    GvspContextList<GvspBufferContext> inputList;

    std::recursive_mutex outputMutex;
    GvspContextList<GvspBufferContext> outputList;
    // The registered pipe's {read end, write end}, copied: the caller's array need not
    // outlive the registration. eventPipe points at the copy while one is registered.
    int eventPipeEnds[2] = {-1, -1};
    const int* eventPipe = nullptr;

    GvspCounters counters;

    bool ExtendedIds() const { return extendedIdMode.load(std::memory_order_relaxed) != 0; }
};

namespace GvspImp {

// Whole blocks one gap asks for again, the last ones before the block that ended it: those a
// camera may still hold. As many as the frame retention spans at the camera's frame interval,
// but at least the fewest (a slow camera keeps its last few frames all the same) and at most
// half of what the budget of packets asked holds at once.
constexpr int64_t kFewestLostBlocksAskedFor = 8;
constexpr int64_t kMostLostBlocksAskedFor = (GvspRequestBudget::kBurstBlocks - GvspRequestBudget::kReserveBlocks) / 2;
// A block whose packets stopped for longer than this has ended, its last packets lost: a
// camera sends a block's packets back to back.
constexpr int32_t kBlockEndSilenceMs = 1;
// How many blocks a run of the camera's packets may skip and still be the same run: a
// pending leap goes on with a packet that far beyond its newest one, and a block behind the
// stream follows the camera's recent blocks when one that far before it was received.
constexpr int64_t kLargestNearStep = 5;
// The ids a camera that began its ids again sends first: what is learnt of a restart from
// them, and what may be asked for of a new run, lies among them.
constexpr uint64_t kFirstIdsOfARun = 1 + kFewestLostBlocksAskedFor;
// The first blocks of a run whose other bytes under an id this run finished show a restart.
constexpr uint64_t kBlocksThatShowARestart = 2;
// How often a range of a gap across blocks is asked for in all: a camera that answers none of
// three requests holds no more of that frame, or is gone; forged gaps cost no more.
constexpr uint8_t kTriesAcrossBlocks = 3;
inline void Count(std::atomic<uint32_t>& counter, uint32_t amount = 1) {
    counter.fetch_add(amount, std::memory_order_relaxed);
}

// Buffer pool (pool lock held by the caller).
GxStatus BufferPoolCreate(uint32_t contextCount, uint64_t largestPayloadArea, uint32_t payloadBytesPerPacket,
                          std::unique_ptr<GvspBufferPool>* pool);
GxStatus BufferPoolAttach(GvspBufferPool& pool, void* leader, uint64_t leaderSize, void* payload, uint64_t payloadSize,
                          void* trailer, uint64_t trailerSize, void* userContext, uint32_t* handle);
GxStatus BufferPoolDetach(GvspBufferPool& pool, uint32_t handle);
GvspBufferContext* BufferPoolGetContext(GvspBufferPool* pool, uint32_t handle);

// Delivery (packet lock held by the caller).
void CompleteBuffer(GvspStream* stream, GvspBufferContext* context, uint32_t status);
// A queued buffer begins to receive a block: nothing of it stored yet (input lock held).
void AssignBlock(GvspBufferContext* context, uint64_t blockId);
// A block is done with: completed, given up, or found without a buffer (`context` null).
void NoteBlockFinished(GvspStream* stream, uint64_t blockId, const GvspBufferContext* context);
// Whether a block was finished since the camera's stream last began again: its late
// packets take no buffer, so that no frame is delivered twice.
bool BlockFinished(const GvspStream* stream, uint64_t blockId);
// Whether a block may no longer be asked for: no queued buffer holds it, and it was finished,
// in this run of the camera's stream or, but for the first ids of a run, before.
bool BlockPastRequesting(GvspStream* stream, uint64_t blockId);
// Whether a block goes on from the camera's latest blocks: one of the few before it is
// received by a buffer or was finished in this run. A block behind the stream's position
// that no buffer holds and nobody asked for takes a buffer only then: the camera's own
// stream when forged packets have moved the position, never a replay of its old blocks.
bool FollowsRecentBlocks(GvspStream* stream, uint64_t blockId);
// Completes every buffer that holds a block of the stream (not of a pending leap), in queue
// order: whole ones as they are, the rest as incomplete. A camera that began its stream again
// sends none of those blocks.
void GiveUpReceivingBuffers(GvspStream* stream);
void DeliverBuffers(GvspStream* stream, int32_t retentionMs, uint32_t now);
// Whether a queued context of the stream (not of a pending leap), searched from the head up
// to the first unassigned one, holds the block (input lock taken inside).
bool InputListHoldsBlock(GvspStream* stream, uint64_t blockId);
// The queued context that holds the block, searched the same way; null when none does.
// `tentative` picks the buffers of a pending leap instead of the stream's.
GvspBufferContext* InputListBufferOf(GvspStream* stream, uint64_t blockId, bool tentative = false);
// Whether a buffer holds its whole block, known to be the camera's.
bool Whole(const GvspBufferContext* context);
// Clears what a buffer received, as for a buffer the consumer queues: no block, nothing stored.
void PrepareForQueue(GvspStream* stream, GvspBufferContext* context);
// Gives a buffer back to the queue as if just queued: unassigned, behind every buffer that
// holds a block (input lock taken inside).
void ReleaseBuffer(GvspStream* stream, GvspBufferContext* context);

// Receive window and resends (packet lock held by the caller).
void ClearWindowAndResends(GvspStream* stream);
// The newest block the camera's packets have brought the window to (0 = none yet): the
// expected block once a packet of it arrived, else the one before it; without a window,
// the last completed block.
uint64_t LastReachedBlock(const GvspStream* stream);
void ReceiveWindowOnPacket(GvspStream* stream, uint64_t blockId, uint32_t packetId, uint8_t format, uint32_t now);
// Records a gap from the packet expected to the packet given (it arrived), to be asked for.
// `since`: when the camera's packets last came before the gap; `until`: when the packet that
// ended it came.
void RecordGap(GvspStream* stream, uint64_t startBlock, uint32_t startPacket, uint64_t endBlock, uint32_t endPacket,
               uint32_t since, uint32_t until);
void EmitPendingResend(GvspStream* stream, uint32_t now);
// How many whole blocks lost before a block received are asked for again: those the camera
// can have sent in the `elapsedMs` between the packets around them, at most what the frame
// retention spans and what the budget of packets asked affords now; the newest are the
// likeliest still held.
int64_t LostBlocksAskedFor(GvspStream* stream, uint32_t elapsedMs);
// Asks for one packet of a block again, with the full number of retries.
void RequestPacketAgain(GvspStream* stream, uint64_t blockId, uint32_t packetId, uint32_t now);
// Asks for the packets first..last of a block again, with the full number of retries:
// those its buffer still lacks, when a buffer holds it.
void RequestMissing(GvspStream* stream, uint64_t blockId, uint32_t first, uint32_t last, uint32_t now);
// Asks for the packets first..last of a block that its buffer of a pending leap, now the
// stream's, lacks; drawing on the budget of requests for runs the stream moved to.
// `whereTheStreamStands`: the run's newest block, where the stream moves to, whose losses are
// the camera's own in its stream.
void RequestMissingOfLeap(GvspStream* stream, uint64_t blockId, uint32_t first, uint32_t last, uint32_t now,
                          bool whereTheStreamStands = false);
// The camera's packets brought the window into `block` at `now`, or went on in it.
void MovePosition(GvspStream* stream, uint64_t block, uint32_t now);
// Whether the camera's next frame where the stream stands is overdue: its block began more
// than a frame interval and a half ago (always, without a position).
bool PositionOverdue(const GvspStream* stream, uint32_t now);
// Whether the packets the camera's stream brings at the window's position have stopped
// for longer than the packet time-out (always, without a position).
bool PositionSilent(const GvspStream* stream, uint32_t now);
void RequestOutstandingResendRequests(GvspStream* stream, uint32_t now);
// Asks for the rest of the block the window is in, cut off, and moves the window past it.
void RequestCutOffTail(GvspStream* stream);
// The same once the camera's packets there stopped for the packet time-out, whatever else
// came meanwhile (answers, refusals): the receiver's time-out waits for silence on the socket.
void RequestCutOffTailOfASilentBlock(GvspStream* stream, uint32_t now);

}  // namespace GvspImp
