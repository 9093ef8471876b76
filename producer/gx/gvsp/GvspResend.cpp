// Asking for missing packets again: the decision whether a range may be requested, the
// requests for a detected gap, the repeats of requests whose packets are still missing, and
// the packet time-out hook. The rules:
// - A request goes out at the host's time of the call that makes it, however late the packets
//   that showed the loss were read; it is repeated, for what is still missing, a packet time-out
//   after it went out or after the newest packet of its range arrived, and a repeat's answers
//   count from the range's first request on.
// - Every request and repeat draws on the one budget of packets asked. Gaps across blocks and
//   what a leap's run lacks, which forged packets make most cheaply, may not take its reserve;
//   the camera's own losses in its stream, and what an answer left missing, may.
// - A gap across blocks asks for the blocks lost whole that the camera can have sent in the
//   time, at most what the frame retention spans and the budget affords, the newest first to
//   be kept; a range asked for as often as allowed stays asked for until its block is finished
//   or the retention passes.
#include "gx/gvsp/GvspBlockOrder.h"
#include "gx/gvsp/GvspClock.h"
#include "gx/gvsp/GvspPacket.h"
#include "gx/gvsp/GvspStreamState.h"
#include "gx/gvsp/GvspTrace.h"

#include <algorithm>
#include <optional>

using namespace GvspImp;

namespace {

enum class Decision {
    Requested,         // handed to the callback
    CallbackDeclined,  // the callback answered GX_S_FALSE
    Skipped,           // too old, already requested or nothing to ask for
    Refused,           // no callback, no free entry, over the limit or no retries left
    OverBudget,        // a request across blocks the stream's request budget refused
};

unsigned long long Ull(uint64_t value) {
    return static_cast<unsigned long long>(value);
}

unsigned long Ul(uint32_t value) {
    return static_cast<unsigned long>(value);
}

// The request goes out at the stream's request time. `askedSince`: when the range was first
// asked for, for a repeat; its earlier requests' answers are answers too.
Decision DecideResend(GvspStream* stream, uint64_t block, uint32_t first, uint32_t last, uint8_t retries,
                      bool acrossBlocks = false, std::optional<uint32_t> askedSince = std::nullopt) {
    const bool extendedIds = stream->ExtendedIds();
    // A newer block that found no buffer moves the last completed id past blocks that
    // buffers still hold; those are still received and must still be asked for.
    if (BlockPastRequesting(stream, block)) {
        GVSP_TRACE(kTraceResend, 2, "GvspResendRequest", "Drop resend request for too old block ID %llu", Ull(block));
        return Decision::Skipped;
    }
    const uint32_t clippedLast = std::min(last, stream->packetsPerBuffer + 1);
    // A range that starts past the buffer's last id asks for nothing a buffer could hold.
    if (clippedLast < first)
        return Decision::Skipped;
    const uint32_t count = clippedLast - first + 1;
    const int freeEntry = stream->resendTable.FindFree();
    const uint32_t limitPercent = stream->frameResendLimitPercent.load(std::memory_order_relaxed);
    if (!stream->resendRequestCallback) {
        Count(stream->counters.packetsFailed, count);
        GVSP_TRACE(kTraceResend, 3, "GvspResendRequest",
                   "Not sending resend request due to missing ResendRequestCallback for Block:%llu (%u,%u) Stream %p",
                   Ull(block), first, last, static_cast<void*>(stream));
        return Decision::Refused;
    }
    if (freeEntry == GvspResendTable::kNone) {
        Count(stream->counters.packetsFailed, count);
        GVSP_TRACE(kTraceResend, 3, "GvspResendRequest",
                   "Not sending resend request, no free resend slots available for Block:%llu (%u,%u) Stream %p",
                   Ull(block), first, last, static_cast<void*>(stream));
        return Decision::Refused;
    }
    if (limitPercent < 100 && count > (uint64_t{stream->packetsPerBuffer} * limitPercent + 50) / 100) {
        Count(stream->counters.packetsFailed, count);
        GVSP_TRACE(kTraceResend, 3, "GvspResendRequest", "Not sending resend request, packet count limit exceeded:%llu (%u,%u)",
                   Ull(block), first, last);
        return Decision::Refused;
    }
    if (retries == 0) {
        Count(stream->counters.packetsFailed, count);
        GVSP_TRACE(kTraceResend, 3, "GvspResendRequest", "Not sending resend request no retries left Block:%llu (%u,%u)",
                   Ull(block), first, last);
        return Decision::Refused;
    }
    if (stream->resendTable.Covers(block, first, clippedLast)) {
        GVSP_TRACE(kTraceResend, 3, "GvspResendRequest", "Resend request for range already requested %llu (%u,%u)",
                   Ull(block), first, last);
        return Decision::Skipped;
    }
    // Every request draws on the budget; what the camera lost in its own stream, where the
    // stream stands, may also take its reserve, so that it is asked for first.
    if (!stream->requestBudget.Take(stream->requestTime, count, !acrossBlocks)) {
        Count(stream->counters.packetsFailed, count);
        GVSP_TRACE(kTraceResend, 3, "GvspResendRequest",
                   "Not sending resend request, the budget of packets asked is spent:%llu (%u,%u)",
                   Ull(block), first, last);
        return Decision::OverBudget;
    }
    // A range too long for an entry is asked for once and never repeated.
    stream->resendTable.Fill(freeEntry, block, first, clippedLast, retries, stream->requestTime, acrossBlocks,
                             askedSince.value_or(stream->requestTime));
    const GxStatus answer =
        stream->resendRequestCallback(block, extendedIds ? 1 : 0, first, clippedLast, stream->callbackUserData);
    Count(stream->counters.resendRequests);
    Count(stream->counters.resendPackets, count);
    return answer == GX_S_FALSE ? Decision::CallbackDeclined : Decision::Requested;
}

// Separate requests that one repeat of a range may make.
constexpr int kMaximumRunsPerRepeat = 32;

uint8_t MaximumRetries(GvspStream* stream) {
    return stream->maximumResendRequests.load(std::memory_order_relaxed);
}

uint8_t TriesAcrossBlocks(GvspStream* stream) {
    return std::min(MaximumRetries(stream), kTriesAcrossBlocks);
}

// The runs of packets first..last that a buffer lacks, at most `capacity`, the last one
// stretched over whatever lies beyond. The count written.
int MissingRunsOf(const GvspBufferContext* context, uint32_t first, uint32_t last, uint32_t (*runs)[2],
                  int capacity) {
    int count = 0;
    bool inRun = false;
    for (uint32_t id = first; id <= last && id >= first; ++id) {
        if (context->receiveMap.Has(id)) {
            inRun = false;
            continue;
        }
        if (inRun || count == capacity) {
            runs[count - 1][1] = id;
        } else {
            runs[count][0] = runs[count][1] = id;
            ++count;
        }
        inRun = true;
    }
    return count;
}

// Asks for packets first..last of a block: when a buffer holds the block, only the runs it
// lacks, so that the camera sends nothing again that arrived. The decision of the last
// request made, OverBudget when the budget refused one, or Skipped when the buffer lacks none.
Decision RequestRange(GvspStream* stream, uint64_t block, uint32_t first, uint32_t last, uint8_t retries,
                      bool acrossBlocks = false) {
    const GvspBufferContext* holder = InputListBufferOf(stream, block);
    if (!holder)
        return DecideResend(stream, block, first, last, retries, acrossBlocks);
    uint32_t runs[kMaximumRunsPerRepeat][2];
    const int count = MissingRunsOf(holder, first, std::min(last, stream->packetsPerBuffer + 1), runs,
                                    kMaximumRunsPerRepeat);
    Decision decision = Decision::Skipped;
    for (int run = 0; run < count && decision != Decision::OverBudget; ++run)
        decision = DecideResend(stream, block, runs[run][0], runs[run][1], retries, acrossBlocks);
    return decision;
}

// A request for a gap across blocks or for what a leap's run lacks: forged runs can make such
// gaps at will, so each draws on the stream's budget of packets asked.
Decision RequestAcrossBlocks(GvspStream* stream, uint64_t block, uint32_t first, uint32_t last) {
    return RequestRange(stream, block, first, last, TriesAcrossBlocks(stream), true);
}

}  // namespace

namespace GvspImp {

void RequestOutstandingResendRequests(GvspStream* stream, uint32_t now) {
    GvspResendTable& table = stream->resendTable;
    if (table.Empty())
        return;
    const int32_t packetTimeout = stream->packetTimeoutMs.load(std::memory_order_relaxed);
    const int32_t retention = stream->frameRetentionMs.load(std::memory_order_relaxed);
    int index;
    while ((index = table.FindExpired(now, packetTimeout, retention)) != GvspResendTable::kNone) {
        const GvspResendEntry& entry = table.Entry(index);
        const uint64_t block = entry.blockId;
        const uint8_t retriesLeft = entry.retriesLeft;
        // What an answer left missing is the camera's own loss, asked for first.
        const bool acrossBlocks = entry.acrossBlocks && !entry.answered;
        const uint32_t sentAt = entry.sentAt;
        if (BlockPastRequesting(stream, block)) {
            GVSP_TRACE(kTraceResend, 2, "RequestOutstandingResendRequests",
                       "Internal error. Resend request for too old block %llu", Ull(block));
            Count(stream->counters.packetsFailed, entry.packetCount);
            table.Free(index);
            continue;
        }
        uint32_t first;
        uint32_t last;
        table.MissingRange(index, &first, &last);
        if (last < first)
            table.Free(index);
        else if (retriesLeft < 2)
            table.Exhaust(index);
        if (retriesLeft < 2) {
            GVSP_TRACE(kTraceResend, 2, "RequestOutstandingResendRequests",
                       "Retry limit reached for resend request for block %llu from packet %lu to packet %lu", Ull(block),
                       Ul(first), Ul(last));
            if (last >= first)
                Count(stream->counters.packetsFailed, last - first + 1);
            continue;
        }
        if (last < first) {
            GVSP_TRACE(kTraceResend, 2, "RequestOutstandingResendRequests",
                       "Internal error. Invalid resend request retry data generated for block %llu from packet %lu to "
                       "packet %lu",
                       Ull(block), Ul(first), Ul(last));
            continue;
        }
        // Each run still missing is asked for on its own: one request over the whole span
        // would make the camera send every packet in between again, which on a lossy link
        // loses some of them anew and delays the frame past its retention. Runs beyond the
        // free entries share the last request.
        uint32_t runs[kMaximumRunsPerRepeat][2];
        const int room = std::max(1, std::min(kMaximumRunsPerRepeat, table.FreeEntries() + 1));
        const int count = table.MissingRuns(index, runs, room);
        table.Free(index);
        for (int run = 0; run < count; ++run) {
            GVSP_TRACE(kTraceResend, 4, "RequestOutstandingResendRequests",
                       "Tick %u: Emitting repeated resend request for block %llu from packet %lu to packet %lu", now,
                       Ull(block), Ul(runs[run][0]), Ul(runs[run][1]));
            const Decision decision = DecideResend(stream, block, runs[run][0], runs[run][1],
                                                   static_cast<uint8_t>(retriesLeft - 1), acrossBlocks, sentAt);
            // The camera may still answer the request made before: a repeat the budget or a
            // limit refused leaves its packets answers, not strangers that could begin a leap.
            if (decision == Decision::Refused || decision == Decision::OverBudget)
                table.KeepAskedFor(block, runs[run][0], runs[run][1], sentAt, acrossBlocks);
        }
    }
}

void RequestMissing(GvspStream* stream, uint64_t blockId, uint32_t first, uint32_t last, uint32_t now) {
    GVSP_TRACE(kTraceResend, 4, "GvspRequestMissing", "Tick %u: Emitting resend for %llu:%lu - %lu", now,
               Ull(blockId), Ul(first), Ul(last));
    RequestRange(stream, blockId, first, last, MaximumRetries(stream));
}

void RequestPacketAgain(GvspStream* stream, uint64_t blockId, uint32_t packetId, uint32_t now) {
    GVSP_TRACE(kTraceResend, 4, "GvspRequestPacketAgain", "Tick %u: Emitting resend for %llu:%lu", now, Ull(blockId),
               Ul(packetId));
    DecideResend(stream, blockId, packetId, packetId, MaximumRetries(stream));
}

void RequestMissingOfLeap(GvspStream* stream, uint64_t blockId, uint32_t first, uint32_t last, uint32_t now,
                          bool whereTheStreamStands) {
    GVSP_TRACE(kTraceResend, 4, "GvspRequestMissing", "Tick %u: Emitting resend for %llu:%lu - %lu", now,
               Ull(blockId), Ul(first), Ul(last));
    RequestRange(stream, blockId, first, last, TriesAcrossBlocks(stream), !whereTheStreamStands);
}

void RequestCutOffTail(GvspStream* stream) {
    GvspReceiveWindow& window = stream->window;
    if (window.expectedPacket == 0 || window.expectedBlock == 0)
        return;
    const bool extendedIds = stream->ExtendedIds();
    GVSP_TRACE(kTraceErrors, 4, "GvspStreamHandlePacketTimeout", "Emitting resend (3) for %llu:%u - -1",
               Ull(window.expectedBlock), window.expectedPacket);
    RequestRange(stream, window.expectedBlock, window.expectedPacket, LargestPacketId(extendedIds),
                 MaximumRetries(stream));
    window.Expect(NextBlock(window.expectedBlock, extendedIds), 0);
}

void RequestCutOffTailOfASilentBlock(GvspStream* stream, uint32_t now) {
    if (stream->window.expectedPacket != 0 && !stream->leap.pending &&
        Elapsed(stream->timeOfLastInStep, stream->packetTimeoutMs.load(std::memory_order_relaxed), now))
        RequestCutOffTail(stream);
}

int64_t LostBlocksAskedFor(GvspStream* stream, uint32_t elapsedMs) {
    const int64_t affordable =
        static_cast<int64_t>(stream->requestBudget.Left(stream->requestTime, false) / (stream->packetsPerBuffer + 2));
    const uint32_t interval = stream->frameTiming.IntervalMs();
    if (interval == 0)
        return std::min(kFewestLostBlocksAskedFor, affordable);
    const int64_t retention = std::max(0, stream->frameRetentionMs.load(std::memory_order_relaxed));
    const int64_t held = std::clamp<int64_t>(retention / interval, kFewestLostBlocksAskedFor, kMostLostBlocksAskedFor);
    // One more than the intervals that passed: a frame a little early, or one begun before.
    const int64_t sent = int64_t{elapsedMs} / interval + 1;
    return std::min({sent, held, affordable});
}

void EmitPendingResend(GvspStream* stream, uint32_t now) {
    if (!stream->resendTable.Empty())
        RequestOutstandingResendRequests(stream, now);
    GvspReceiveWindow& window = stream->window;
    if (window.gapStartBlock == 0)
        return;
    const uint64_t startBlock = window.gapStartBlock;
    const uint32_t startPacket = window.gapStartPacket;
    const uint64_t endBlock = window.gapEndBlock;
    const uint32_t endPacket = window.gapEndPacket;
    window.gapStartBlock = 0;

    const bool extendedIds = stream->ExtendedIds();
    const uint32_t largestId = LargestPacketId(extendedIds);
    const uint8_t retries = MaximumRetries(stream);
    if (startBlock == endBlock) {
        GVSP_TRACE(kTraceResend, 4, "GvspEmitPendingResend", "Tick %u: Emitting resend (1) for %llu:%lu - %lu", now,
                   Ull(startBlock), Ul(startPacket), Ul(endPacket - 1));
        RequestRange(stream, startBlock, startPacket, endPacket - 1, retries);
        return;
    }
    // A gap across blocks: what forged runs can make at will, so each request draws on the
    // budget; a request the budget refuses ends the requests of this gap.
    auto request = [&](uint64_t block, uint32_t first, uint32_t last) {
        const Decision decision = RequestAcrossBlocks(stream, block, first, last);
        return decision == Decision::OverBudget ? Decision::Refused : decision;
    };
    if (startPacket > 0) {
        GVSP_TRACE(kTraceResend, 4, "GvspEmitPendingResend", "Tick %u: Emitting resend (1) for %llu:%lu - %lu", now,
                   Ull(startBlock), Ul(startPacket), static_cast<unsigned long>(-1));
        if (request(startBlock, startPacket, largestId) == Decision::Refused)
            return;
    }
    if (endPacket > 0) {
        GVSP_TRACE(kTraceResend, 4, "GvspEmitPendingResend", "Tick %u: Emitting resend (2) for %llu:%lu - %lu", now,
                   Ull(endBlock), 0ul, Ul(endPacket - 1));
        if (request(endBlock, 0, endPacket - 1) == Decision::Refused)
            return;
    }
    // The blocks lost whole: from the one the gap began in when none of it came, up to the
    // one before the block that ended the gap; the last few of them, those a camera may
    // still hold. A gap that forged packets opened far from the camera's blocks thus asks
    // for no more than those few, which the camera answers as unavailable.
    const uint64_t firstLost = startPacket > 0 ? NextBlock(startBlock, extendedIds) : startBlock;
    const int64_t lostBlocks = BlocksAfter(endBlock, firstLost, extendedIds);
    const int64_t asked = LostBlocksAskedFor(stream, window.gapUntil - window.gapSince);
    uint64_t block = endBlock;
    for (int64_t step = 0; step < std::min(lostBlocks, asked); ++step)
        block = PreviousBlock(block, extendedIds);
    if (lostBlocks > asked)
        GVSP_TRACE(kTraceResend, 3, "GvspEmitPendingResend",
                   "Tick %u: Too many lost frames, not requesting the %lld frames from %llu before %llu", now,
                   static_cast<long long>(lostBlocks - asked), Ull(firstLost), Ull(block));
    for (; lostBlocks > 0 && block != endBlock; block = NextBlock(block, extendedIds)) {
        GVSP_TRACE(kTraceResend, 4, "GvspEmitPendingResend", "Tick %u: Emitting lost frame resend for %llu", now,
                   Ull(block));
        const Decision decision = request(block, 0, largestId);
        if (decision == Decision::Refused || decision == Decision::CallbackDeclined)
            break;
    }
}

}  // namespace GvspImp

void GvspStreamHandlePacketTimeout(GvspStream* stream) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamHandlePacketTimeout",
                   "Failed to handle packet timeout, pStream is NULL (invalid parameter).");
        return;
    }
    std::lock_guard<std::recursive_mutex> packetLock(stream->packetMutex);
    const uint32_t now = Now();
    stream->requestTime = now;
    const bool resendEnabled = stream->resendEnabled.load(std::memory_order_relaxed);
    TakeLeapWhenOverdue(stream, now);
    if (!resendEnabled)
        return;
    if (!Reached(stream->timeOfLastPacket, stream->packetTimeoutMs.load(std::memory_order_relaxed), now))
        return;
    GVSP_TRACE(kTraceErrors, 4, "GvspStreamHandlePacketTimeout", "timeout detected");
    RequestOutstandingResendRequests(stream, now);
    RequestCutOffTail(stream);
}

int32_t GvspStreamWaitLimitMs(GvspStream* stream, int32_t longestMs) {
    if (!stream)
        return longestMs;
    std::lock_guard<std::recursive_mutex> packetLock(stream->packetMutex);
    // The silence is measured in whole clock ticks: one more, and it has passed.
    return NearLeapPending(stream) ? std::min(longestMs, kBlockEndSilenceMs + 1) : longestMs;
}

bool GvspStreamIsIdle(GvspStream* stream) {
    if (!stream)
        return true;
    std::lock_guard<std::recursive_mutex> packetLock(stream->packetMutex);
    // A pending leap is taken once the camera's stream is overdue where the stream stands;
    // without resends the window and the table have nothing to ask for on a time-out.
    if (stream->leap.pending)
        return false;
    const GvspReceiveWindow& window = stream->window;
    if (stream->resendEnabled.load(std::memory_order_relaxed) &&
        (!stream->resendTable.Empty() || window.gapStartBlock != 0 || window.expectedPacket != 0))
        return false;
    std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
    const GvspBufferContext* head = stream->inputList.Front();
    return !head || head->blockId == 0;
}
