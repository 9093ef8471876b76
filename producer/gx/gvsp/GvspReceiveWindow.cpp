// The receive window follows the packet stream: it expects the packet after the last one
// in order and records a gap when a packet skips ahead. Older or repeated packets leave it
// where it is.
#include "gx/gvsp/GvspBlockOrder.h"
#include "gx/gvsp/GvspClock.h"
#include "gx/gvsp/GvspHeader.h"
#include "gx/gvsp/GvspStreamState.h"
#include "gx/gvsp/GvspTrace.h"

namespace GvspImp {

// Overwrites any gap recorded before; `since` and `until` bound the time the gap spans.
void RecordGap(GvspStream* stream, uint64_t startBlock, uint32_t startPacket, uint64_t endBlock, uint32_t endPacket,
               uint32_t since, uint32_t until) {
    GVSP_TRACE(kTraceErrors, 4, "GvspPacketLoss", "Missing packets detected expected:%llu:%lu - received: %llu:%lu",
               static_cast<unsigned long long>(startBlock), static_cast<unsigned long>(startPacket),
               static_cast<unsigned long long>(endBlock), static_cast<unsigned long>(endPacket));
    GvspReceiveWindow& window = stream->window;
    window.gapStartBlock = startBlock;
    window.gapStartPacket = startPacket;
    window.gapEndBlock = endBlock;
    window.gapEndPacket = endPacket;
    window.gapSince = since;
    window.gapUntil = until;
}

void ClearWindowAndResends(GvspStream* stream) {
    // An expectedBlock of 0 marks "no position yet", which the functions below treat as nothing
    // received.
    stream->window = GvspReceiveWindow{};
    stream->resendTable.Clear();
    stream->leap = GvspLeap{};
    stream->blockBeforeLeap = 0;
    stream->timeOfLastInStep = 0;
    stream->positionBlock = 0;
}

void MovePosition(GvspStream* stream, uint64_t block, uint32_t now) {
    // The start time restarts only when the block changes, so further packets of one block do not
    // push its overdue time back.
    if (block != stream->positionBlock) {
        stream->positionBlock = block;
        stream->positionStart = now;
    }
}

bool PositionOverdue(const GvspStream* stream, uint32_t now) {
    // Without a position the stream counts as overdue at once.
    if (stream->window.expectedBlock == 0)
        return true;
    // Before the camera's frame interval is known, the packet time-out.
    const uint32_t unknown = static_cast<uint32_t>(stream->packetTimeoutMs.load(std::memory_order_relaxed));
    // Packet time-out as the fallback until the frame interval is known.
    return Elapsed(stream->positionStart, static_cast<int32_t>(stream->frameTiming.OverdueAfterMs(unknown)), now);
}

bool PositionSilent(const GvspStream* stream, uint32_t now) {
    // Silent when no in-step packet arrived within the packet time-out, or when there is no
    // position.
    return stream->window.expectedBlock == 0 ||
           Elapsed(stream->timeOfLastInStep, stream->packetTimeoutMs.load(std::memory_order_relaxed), now);
}

uint64_t LastReachedBlock(const GvspStream* stream) {
    const GvspReceiveWindow& window = stream->window;
    if (window.expectedBlock == 0)
        return stream->lastCompletedBlockId;
    // A nonzero expected packet means this block is still open; expecting packet 0 of block 8
    // means block 7's trailer came, so 7 is returned.
    if (window.expectedPacket != 0)
        return window.expectedBlock;
    return PreviousBlock(window.expectedBlock, stream->ExtendedIds());
}

void ReceiveWindowOnPacket(GvspStream* stream, uint64_t blockId, uint32_t packetId, uint8_t format, uint32_t now) {
    GvspReceiveWindow& window = stream->window;
    const bool extendedIds = stream->ExtendedIds();
    const uint64_t expectedBlock = window.expectedBlock;
    const uint32_t expectedPacket = window.expectedPacket;
    if (expectedBlock != 0) {
        // Once a position exists, every packet reaches the resend table, resends and duplicates
        // included.
        stream->resendTable.OnPacket(blockId, packetId, now);
        if (blockId != expectedBlock || packetId != expectedPacket) {
            // An older block, or an earlier id of the same block, is a resend answer or a
            // duplicate: the window, times and position stay as they are.
            if (BlockOlder(blockId, expectedBlock, extendedIds) ||
                (blockId == expectedBlock && packetId < expectedPacket)) {
                GVSP_TRACE(kTraceErrors, 4, "GvspReceiveWindowOnPacket",
                           "Resend or duplicate packet received %llu:%lu (%llu:%lu)",
                           static_cast<unsigned long long>(blockId), static_cast<unsigned long>(packetId),
                           static_cast<unsigned long long>(expectedBlock), static_cast<unsigned long>(expectedPacket));
                return;
            }
            // A skip ahead: the gap runs from the expected packet to the one received, timed from
            // the last in-step packet.
            RecordGap(stream, expectedBlock, expectedPacket, blockId, packetId, stream->timeOfLastInStep, now);
        }
    } else {
        // The first packet sets the position; ids before it in its block are recorded as a gap
        // spanning no time.
        window.expectedBlock = blockId;
        if (packetId > 0 && expectedPacket < packetId)
            RecordGap(stream, blockId, expectedPacket, blockId, packetId, now, now);
    }
    stream->timeOfLastInStep = now;
    MovePosition(stream, blockId, now);
    stream->frameTiming.OnPacketInStep(blockId, now, extendedIds);
    // A trailer ends its block: after block 7's trailer the window expects 8:0, after packet 5 of
    // block 7 it expects 7:6.
    if (format == kFormatTrailer)
        window.Expect(NextBlock(blockId, extendedIds), 0);
    else
        window.Expect(blockId, packetId + 1);
}

}  // namespace GvspImp
