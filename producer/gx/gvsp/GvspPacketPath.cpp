// One received packet: validated, matched to the queued buffer of its block, stored in
// place, and followed by the resend emission and the delivery loop.
#include "gx/gvsp/GvspBlockOrder.h"
#include "gx/gvsp/GvspClock.h"
#include "gx/gvsp/GvspHeader.h"
#include "gx/gvsp/GvspPacket.h"
#include "gx/gvsp/GvspStreamState.h"
#include "gx/gvsp/GvspTrace.h"

#include <algorithm>
#include <cstring>
#include <optional>

using namespace GvspImp;

namespace {

constexpr const char* kLookup = "GvspStreamLookup";
constexpr uint64_t kTestPatternBytes = 16;
// A datagram older than this is taken as this old: the clock it was stamped by was set aside.
constexpr uint32_t kLongestAgeMs = 60 * 1000;

unsigned long long Ull(uint64_t value) {
    return static_cast<unsigned long long>(value);
}

void DetectTestImage(GvspBufferContext* context) {
    if (context->payload.bytesStored < kTestPatternBytes) {
        GVSP_TRACE(kTraceErrors, 2, "DetectTestimageData", "sizeData (%llu) less than numPixlToCheck (%llu)",
                   Ull(context->payload.bytesStored), Ull(kTestPatternBytes));
        context->testImage = 0;
    } else {
        // A test image counts up by one from pixel to pixel; one step may wrap.
        const uint8_t* pixels = context->payload.data;
        int differing = 0;
        for (uint64_t i = 0; i + 1 < kTestPatternBytes && differing < 2; ++i)
            differing += static_cast<int8_t>(pixels[i + 1]) - static_cast<int8_t>(pixels[i]) != 1;
        context->testImage = differing <= 1;
    }
    GVSP_TRACE(kTracePackets, 4, kLookup, "Buffer IsTestimage = %u", context->testImage);
}

bool CarriesData(const Packet& packet) {
    return packet.header.status == kStatusSuccess || packet.header.status == kStatusPacketResent;
}

// A payload packet that falls short of its share of the block and of the buffer's end: only
// the block's last packet may, any other lost bytes on the way.
bool IsShortPayload(const GvspStream* stream, const GvspBufferContext* context, const Packet& packet) {
    if (packet.header.format != kFormatPayload || !CarriesData(packet) ||
        packet.length >= stream->payloadBytesPerPacket)
        return false;
    const uint64_t offset = uint64_t{packet.header.packetId - 1} * stream->payloadBytesPerPacket;
    return offset + packet.length < context->payload.size;
}

// A short packet once taken as the block's last turned out not to be: it is missing again,
// and asked for again like any lost packet.
void ReopenShortPacket(GvspStream* stream, GvspBufferContext* context, uint32_t now) {
    // A leap's block is asked for once the stream moves to it: by what its buffer lacks.
    const uint32_t id = context->shortPacketId;
    context->shortPacketId = 0;
    GVSP_TRACE(kTracePackets, 3, kLookup, "Block: %llu Packet : %u was short but is not the block's last: missing.",
               Ull(context->blockId), id);
    context->receiveMap.Unset(id);
    --context->payloadPacketsReceived;
    if (!context->tentative && stream->resendEnabled.load(std::memory_order_relaxed))
        RequestPacketAgain(stream, context->blockId, id, now);
}

// After a data packet was stored: what it tells of where the block ends.
void NoteBlockExtent(GvspStream* stream, GvspBufferContext* context, const Packet& packet, bool isShort,
                     uint32_t now) {
    uint32_t reaches;
    if (packet.header.format == kFormatPayload)
        reaches = packet.header.packetId;
    else if (packet.header.format == kFormatTrailer && packet.header.packetId >= 1)
        reaches = packet.header.packetId - 1;
    else
        return;
    if (context->shortPacketId != 0 && context->shortPacketId < reaches)
        ReopenShortPacket(stream, context, now);
    if (isShort)
        context->shortPacketId = packet.header.packetId;
    context->highestPayloadId = std::max(context->highestPayloadId, reaches);
}

// Whether a data packet whose position the buffer holds brings the bytes stored there.
bool SameAsStored(const GvspStream* stream, const GvspBufferContext* context, const Packet& packet) {
    auto same = [&](const GvspArea& area, uint64_t offset, bool lengthStored) {
        const uint64_t length = offset >= area.size ? 0 : std::min<uint64_t>(packet.length, area.size - offset);
        if (lengthStored && area.bytesStored != length)
            return false;
        return length == 0 || std::memcmp(area.data + offset, packet.payload, length) == 0;
    };
    switch (packet.header.format) {
    case kFormatLeader:
        return same(context->leader, 0, true);
    case kFormatTrailer:
        return same(context->trailer, 0, true);
    default:
        return same(context->payload, uint64_t{packet.header.packetId - 1} * stream->payloadBytesPerPacket, false);
    }
}

// A position that arrives again: a resend of what came, or, with other bytes, a packet that
// is not the camera's in one of the two places. Which one cannot be told; the frame can no
// longer be delivered as the camera's.
void OnDuplicate(GvspStream* stream, GvspBufferContext* context, const Packet& packet, GvspCopyFunction copy) {
    const uint64_t block = packet.header.blockId;
    const uint32_t id = packet.header.packetId;
    // Without a copy nothing was stored to compare with.
    if (!copy || SameAsStored(stream, context, packet)) {
        GVSP_TRACE(kTracePackets, 4, kLookup, "Block: %llu Packet : %u, Duplicated packet ignored.", Ull(block), id);
        return;
    }
    GVSP_TRACE(kTracePackets, 3, kLookup,
               "Block: %llu Packet : %u received again with other bytes: the frame is no longer known to be the "
               "camera's.",
               Ull(block), id);
    MarkConflicted(context);
    Count(stream->counters.packetsFailed);
}

// True when the packet was new to the buffer.
bool StoreData(GvspStream* stream, GvspBufferContext* context, const Packet& packet, GvspCopyFunction copy) {
    const uint64_t block = packet.header.blockId;
    const uint32_t id = packet.header.packetId;
    switch (context->receiveMap.Set(id)) {
    case GvspReceiveMap::SetResult::OutOfRange:
        GVSP_TRACE(kTracePackets, 3, kLookup, "Block: %llu Packet : %u rejected, packet id beyond the buffer.",
                   Ull(block), id);
        Count(stream->counters.packetsFailed);
        return false;
    case GvspReceiveMap::SetResult::AlreadySet:
        OnDuplicate(stream, context, packet, copy);
        return false;
    case GvspReceiveMap::SetResult::NewlySet:
        break;
    }
    switch (packet.header.format) {
    case kFormatTrailer: {
        context->trailerReceived = 1;
        if (id >= 1 && id - 1 < context->expectedPayloadPackets)
            context->expectedPayloadPackets = id - 1;
        const uint64_t length = std::min<uint64_t>(context->trailer.size, packet.length);
        if (copy && length)
            copy(context->trailer.data, packet.payload, length);
        context->trailer.bytesStored = length;
        break;
    }
    case kFormatPayload: {
        // 64-bit arithmetic, and id 0 was refused before: the offset cannot wrap.
        const uint64_t offset = uint64_t{id - 1} * stream->payloadBytesPerPacket;
        GvspArea& area = context->payload;
        const uint64_t length = offset >= area.size ? 0 : std::min<uint64_t>(packet.length, area.size - offset);
        if (length) {
            if (copy)
                copy(area.data + offset, packet.payload, length);
            area.bytesStored = std::max(area.bytesStored, offset + length);
        }
        ++context->payloadPacketsReceived;
        if (id == 1) {
            context->firstPayloadCopied = copy != nullptr && length != 0;
            if (stream->checkTestImage.load(std::memory_order_relaxed))
                DetectTestImage(context);
        }
        break;
    }
    case kFormatLeader: {
        GVSP_TRACE(kTracePackets, 5, kLookup, "Starting frame with block ID %llu packet.", Ull(block));
        const uint64_t length = std::min<uint64_t>(context->leader.size, packet.length);
        if (copy && length)
            copy(context->leader.data, packet.payload, length);
        context->leader.bytesStored = length;
        context->leaderReceived = true;
        context->leaderCopied = copy != nullptr;
        break;
    }
    default:  // refused before: only the three formats reach a buffer
        break;
    }
    return true;
}

// `context` is null for an error status of a block no buffer holds.
void MarkFailed(GvspStream* stream, GvspBufferContext* context) {
    if (context)
        context->refused = true;
    Count(stream->counters.packetsFailed);
}

// A status that brings no data. `context` is the buffer of the packet's block, or null
// for an error status of a block no buffer holds.
void HandleStatus(GvspStream* stream, GvspBufferContext* context, const Packet& packet) {
    const uint64_t block = packet.header.blockId;
    const uint32_t id = packet.header.packetId;
    const uint16_t status = packet.header.status;
    switch (status) {
    case kStatusPacketUnavailable:
        GVSP_TRACE(kTracePackets, 3, kLookup, "Block: %llu Packet : %u with GEV_STATUS_PACKET_UNAVAILABLE.",
                   Ull(block), id);
        stream->resendTable.FreeBlock(block);
        MarkFailed(stream, context);
        break;
    case kStatusDataOverrun:
        GVSP_TRACE(kTracePackets, 4, kLookup, "Block: %llu Packet : %u with GEV_STATUS_DATA_OVERRUN.", Ull(block), id);
        if (packet.header.format == kFormatTrailer) {
            if (!context)
                break;
            context->status = kGvspBufferIncomplete;
            context->trailerReceived = 1;
            context->expectedPayloadPackets = id >= 1 ? id - 1 : 0;
        } else {
            GVSP_TRACE(kTracePackets, 2, kLookup,
                       "Block: %llu Packet : %u with GEV_STATUS_DATA_OVERRUN but not of format Trailer.", Ull(block),
                       id);
        }
        break;
    case kStatusPacketNotYetAvailable:
        GVSP_TRACE(kTracePackets, 3, kLookup, "Block: %llu Packet : %u with GEV_STATUS_PACKET_NOT_YET_AVAILABLE.",
                   Ull(block), id);
        break;
    case kStatusPacketAndPreviousRemoved:
        GVSP_TRACE(kTracePackets, 3, kLookup,
                   "Block: %llu Packet : %u with GEV_STATUS_PACKET_AMDPREVIOUS_REMOVED_FROM_MEMORY.", Ull(block), id);
        MarkFailed(stream, context);
        break;
    case kStatusPacketRemoved:
        GVSP_TRACE(kTracePackets, 3, kLookup, "Block: %llu Packet : %u with GEV_STATUS_PACKER_REMOVED_FROM_MEMORY.",
                   Ull(block), id);
        MarkFailed(stream, context);
        break;
    case kStatusPacketTemporarilyUnavailable:
        GVSP_TRACE(kTracePackets, 3, kLookup, "Block: %llu Packet : %u with GEV_STATUS_PACKET_TEMPORARILY_UNAVAILABLE.",
                   Ull(block), id);
        break;
    default:
        if (status & kStatusErrorBit)
            GVSP_TRACE(kTracePackets, 3, kLookup, "Block: %llu Packet : %u failed", Ull(block), id);
        else
            GVSP_TRACE(kTracePackets, 2, kLookup, "Block: %llu Packet : %u with unexpected status code 0x%04x failed",
                       Ull(block), id, static_cast<unsigned>(status));
        MarkFailed(stream, context);
        break;
    }
}

bool MovesReceiveWindow(uint16_t status) {
    return status != kStatusPacketUnavailable && status != kStatusDataOverrun &&
           status != kStatusPacketNotYetAvailable && status != kStatusPacketTemporarilyUnavailable;
}

void TraceIgnored(const Packet& packet, const char* why) {
    GVSP_TRACE(kTracePackets, 4, kLookup, "Block: %llu Packet : %u %s. Ignored.", Ull(packet.header.blockId),
               packet.header.packetId, why);
}

// With no buffer free for the camera's next frame: the buffer of a frame of the past that an
// answer took, whose answer stopped short of the whole frame (the oldest), given back unfilled
// and its block finished; null when there is none. After an outage the answers to what was
// lost could otherwise take every buffer, and the frames behind one that waits for a repeat
// wait with it, while the camera's next frames find none.
GvspBufferContext* TakeBackFromAFrameOfThePast(GvspStream* stream) {
    for (GvspBufferContext* context = stream->inputList.Front(); context && context->blockId != 0;
         context = stream->inputList.After(context)) {
        if (!context->lostWhole || context->tentative || Whole(context) ||
            !Elapsed(context->timeOfLastPacket, kBlockEndSilenceMs, stream->latestArrival))
            continue;
        GVSP_TRACE(kTracePackets, 3, kLookup,
                   "Block: %llu dropped, lost and asked for: the camera's next frame takes its buffer.",
                   Ull(context->blockId));
        const uint64_t block = context->blockId;
        Count(stream->counters.bufferUnderruns);
        NoteBlockFinished(stream, block, nullptr);
        stream->resendTable.FreeBlock(block);
        ReleaseBuffer(stream, context);
        return context;
    }
    return nullptr;
}

// The queued buffer that receives the packet's block: the one that already does, else the
// first that has no block yet, unless the block is finished, may not take one, or the
// packet brings no data. Null when the packet has no buffer (traced and counted). A leap's
// packets take only the leap's buffers, the stream's only the stream's: a camera that began
// its ids again may send a block the stream still receives under the same id.
GvspBufferContext* LookupBuffer(GvspStream* stream, const Packet& packet, NewBlock newBlock) {
    const uint64_t block = packet.header.blockId;
    const bool ofLeap = newBlock == NewBlock::Leap;
    std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
    GvspBufferContext* unassigned = nullptr;
    for (GvspBufferContext* context = stream->inputList.Front(); context; context = stream->inputList.After(context)) {
        if (context->blockId == block && context->tentative == ofLeap)
            return context;
        if (context->blockId == 0) {
            unassigned = context;
            break;
        }
    }
    // A camera that began its ids again sends ids this run finished before.
    if (BlockFinished(stream, block) && !(ofLeap && stream->leap.startsOver)) {
        TraceIgnored(packet, "is from older completed or buffer underrun block ID");
        return nullptr;
    }
    if (packet.header.status & kStatusErrorBit) {
        // Mostly the camera's answer for a lost frame it no longer holds: a buffer taken
        // for it would come out empty, in place of one of the camera's next frames.
        HandleStatus(stream, nullptr, packet);
        return nullptr;
    }
    if (newBlock == NewBlock::TakeIfNear && !FollowsRecentBlocks(stream, block)) {
        TraceIgnored(packet, "lies behind the stream, far from its recent blocks, and was not asked for");
        return nullptr;
    }
    if (!unassigned && newBlock == NewBlock::Take)
        unassigned = TakeBackFromAFrameOfThePast(stream);
    if (!unassigned || (ofLeap && stream->leap.LostToUnderrun(block) &&
                        !stream->resendEnabled.load(std::memory_order_relaxed))) {
        OnBufferUnderrun(stream, block, ofLeap);
        return nullptr;
    }
    if (ofLeap) {
        // A forged run must not take every buffer: one stays for the camera's answers. The
        // stream's first packets are decided by the next one, and the camera's next block by
        // the end of the one before: they take what there is. A block left without a buffer is
        // lost as in an underrun: should the run be the camera's, what it lost is asked for.
        if (!stream->leap.firstPackets && !LeapToTheNextBlock(stream) && !stream->inputList.After(unassigned)) {
            TraceIgnored(packet, "would take the last free buffer for a leap");
            stream->leap.NoteUnderrun(block);
            return nullptr;
        }
        ++stream->leap.buffers;
    }
    AssignBlock(unassigned, block);
    unassigned->tentative = ofLeap;
    unassigned->lostWhole = newBlock == NewBlock::Answer;
    return unassigned;
}

bool IsKnownFormat(uint8_t format) {
    return format == kFormatLeader || format == kFormatTrailer || format == kFormatPayload;
}

// The packet decoded, or nothing when it has no place in any buffer (traced and counted).
std::optional<Packet> Validate(GvspStream* stream, const uint8_t* headerBytes, const uint8_t* payload,
                               uint64_t length) {
    if (!headerBytes || !payload) {
        GVSP_TRACE(kTraceErrors, 2, kLookup, "failed to lookup packet pStream is %p pPacketHeader = %p payload = %p",
                   static_cast<void*>(stream), static_cast<const void*>(headerBytes),
                   static_cast<const void*>(payload));
        return std::nullopt;
    }
    const uint32_t payloadBytesPerPacket = stream->payloadBytesPerPacket;
    if (payloadBytesPerPacket == 0 || length > payloadBytesPerPacket) {
        GVSP_TRACE(kTraceErrors, 4, kLookup,
                   "Block: %llu Packet : %u rejected, recieived packet payload size(%d) exceeds expected packet "
                   "size(%d).",
                   0ull, 0u, static_cast<int>(length), static_cast<int>(payloadBytesPerPacket));
        Count(stream->counters.packetsFailed);
        return std::nullopt;
    }
    const bool extendedIds = stream->ExtendedIds();
    const bool packetExtendedIds = HeaderHasExtendedId(headerBytes);
    if (packetExtendedIds != extendedIds) {
        GVSP_TRACE(kTracePackets, 4, kLookup,
                   "Block: %llu Packet : %u rejected, expected Extended ID(%d) settings do not match packet "
                   "settings(%d).",
                   0ull, 0u, static_cast<int>(extendedIds), static_cast<int>(packetExtendedIds));
        Count(stream->counters.packetsFailed);
        return std::nullopt;
    }
    const Packet packet{DecodeHeader(headerBytes, extendedIds), payload, static_cast<uint32_t>(length)};
    const uint64_t block = packet.header.blockId;
    const uint32_t id = packet.header.packetId;
    // Block 0 marks a buffer without a block; a payload id of 0 or beyond the receive map
    // has no place in any buffer, nor has a format the stream does not know. None of them
    // may reach the window, the resend table or a buffer: the real packet of that id must
    // still count as missing.
    if (block == 0) {
        GVSP_TRACE(kTracePackets, 1, kLookup, "Block ID 0 encountered.");
        Count(stream->counters.packetsFailed);
        return std::nullopt;
    }
    if (!IsKnownFormat(packet.header.format)) {
        GVSP_TRACE(kTracePackets, 3, kLookup, "Unknown packet format %u encountered.",
                   static_cast<unsigned>(packet.header.format));
        Count(stream->counters.packetsFailed);
        return std::nullopt;
    }
    if (id > stream->packetsPerBuffer + 2 || (packet.header.format == kFormatPayload && id == 0)) {
        GVSP_TRACE(kTracePackets, 3, kLookup, "Block: %llu Packet : %u rejected, packet id beyond the buffer.",
                   Ull(block), id);
        Count(stream->counters.packetsFailed);
        return std::nullopt;
    }
    return packet;
}

}  // namespace

namespace {

// The stream's buffer of the packet's block when it holds the packet's position with bytes to
// compare; null otherwise.
const GvspBufferContext* HolderOf(GvspStream* stream, const Packet& packet, bool tentative = false) {
    const GvspBufferContext* context = InputListBufferOf(stream, packet.header.blockId, tentative);
    const bool comparable = context && context->receiveMap.Has(packet.header.packetId) &&
                            (packet.header.format != kFormatLeader || context->leaderCopied) &&
                            (packet.header.format != kFormatPayload || packet.header.packetId != 1 ||
                             context->firstPayloadCopied);
    return comparable ? context : nullptr;
}

}  // namespace

void GvspImp::MarkConflicted(GvspBufferContext* context) {
    context->conflicted = true;
    context->status = kGvspBufferIncomplete;
}

bool GvspImp::HoldsCopyOf(GvspStream* stream, const Packet& packet) {
    const GvspBufferContext* context = HolderOf(stream, packet);
    return context && SameAsStored(stream, context, packet);
}

bool GvspImp::HoldsOtherThan(GvspStream* stream, const Packet& packet, bool ofLeap) {
    const GvspBufferContext* context = HolderOf(stream, packet, ofLeap);
    return context && !SameAsStored(stream, context, packet);
}

void GvspImp::OnBufferUnderrun(GvspStream* stream, uint64_t block, bool ofLeap) {
    GVSP_TRACE(kTracePackets, 4, kLookup, "Block: %llu, Buffer underrun.", Ull(block));
    // A leap's block is the camera's only once the leap is taken, which asks for it then, or
    // counts the underrun.
    if (ofLeap) {
        stream->leap.NoteUnderrun(block);
        return;
    }
    Count(stream->counters.bufferUnderruns);
    const bool extendedIds = stream->ExtendedIds();
    GvspReceiveWindow& window = stream->window;
    if (block == window.expectedBlock || BlockNewer(block, window.expectedBlock, extendedIds)) {
        window.Expect(NextBlock(block, extendedIds), 0);
    }
    NoteBlockFinished(stream, block, nullptr);
}

Accepted GvspImp::AcceptPacket(GvspStream* stream, const Packet& packet, GvspCopyFunction copy, uint32_t now,
                               NewBlock newBlock) {
    const bool extendedIds = stream->ExtendedIds();
    const uint64_t block = packet.header.blockId;
    const uint32_t id = packet.header.packetId;
    const uint64_t expectedBlock = stream->window.expectedBlock;
    const uint32_t expectedPacket = stream->window.expectedPacket;
    const bool ofLeap = newBlock == NewBlock::Leap;
    stream->timeOfLastPacket = now;
    if (BlockOlder(block, expectedBlock, extendedIds) || (block == expectedBlock && id < expectedPacket)) {
        GVSP_TRACE(kTracePackets, 4, kLookup, "Resend packet for Block: %llu Packet : %u received.", Ull(block), id);
    } else {
        const uint32_t dropEveryNth = stream->dropEveryNthPayloadPacket.load(std::memory_order_relaxed);
        if (dropEveryNth != 0 && packet.header.format == kFormatPayload && id % dropEveryNth == 0) {
            GVSP_TRACE(kTracePackets, 4, kLookup, "Dropping, Block: %llu Packet : %u", Ull(block), id);
            return Accepted::Other;
        }
    }
    GVSP_TRACE(kTracePackets, 4, kLookup, "Block: %llu Packet : %u.", Ull(block), id);

    GvspBufferContext* context = LookupBuffer(stream, packet, newBlock);
    if (!context)
        return Accepted::Other;
    if (context->payloadPacketsReceived == 0)
        context->timeOfFirstPacket = now;
    context->timeOfLastPacket = now;
    if (IsShortPayload(stream, context, packet) && id < context->highestPayloadId && !context->receiveMap.Has(id)) {
        // Known not to be the block's last, so bytes are missing: for the window and the
        // resend table it has not arrived, and its request stays until it comes whole.
        GVSP_TRACE(kTracePackets, 3, kLookup, "Block: %llu Packet : %u short of its size (%u bytes): missing.",
                   Ull(block), id, packet.length);
        if (!ofLeap && stream->resendEnabled.load(std::memory_order_relaxed))
            RequestPacketAgain(stream, block, id, now);
        return Accepted::Other;
    }
    if (!ofLeap && MovesReceiveWindow(packet.header.status))
        ReceiveWindowOnPacket(stream, block, id, packet.header.format, now);
    if (!CarriesData(packet)) {
        HandleStatus(stream, context, packet);
        return Accepted::Other;
    }
    const bool isShort = IsShortPayload(stream, context, packet);
    if (!StoreData(stream, context, packet, copy))
        return Accepted::Other;
    // Asked for after the camera began its ids again, the frame that id named before: the
    // camera is still in its old run (the restart was forged), or made the same frame anew.
    // Either way it is not known to be a new frame, and delivering it would repeat one.
    if (newBlock == NewBlock::Answer &&
        CompareWithFinished(stream, packet, now, true) == GvspFinishedBlocks::Likeness::Same) {
        GVSP_TRACE(kTracePackets, 3, kLookup,
                   "Block: %llu Packet : %u is the frame of that id before the camera began again: not delivered "
                   "as a new one.",
                   Ull(block), id);
        MarkConflicted(context);
    }
    NoteBlockExtent(stream, context, packet, isShort, now);
    if (newBlock == NewBlock::Answer)
        context->answered = true;
    return Accepted::NewData;
}

namespace {

// Before the first packet of a call: no packet is taken as earlier than the one before it,
// nor as older than the longest age.
void BeginArrivals(GvspStream* stream, uint32_t calledAt) {
    const uint32_t oldest = calledAt - kLongestAgeMs;
    if (!stream->anyArrival || TimeBefore(stream->latestArrival, oldest)) {
        stream->latestArrival = oldest;
        stream->anyArrival = true;
    }
}

// When a packet `ageUs` old at `calledAt` arrived, never before the packet handed in before
// it: a system clock set back between a receive and its call would otherwise turn time back.
uint32_t ArrivalOf(GvspStream* stream, uint32_t ageUs, uint32_t calledAt) {
    uint32_t arrival = calledAt - std::min(ageUs / 1000, kLongestAgeMs);
    if (TimeBefore(arrival, stream->latestArrival))
        arrival = stream->latestArrival;
    stream->latestArrival = arrival;
    return arrival;
}

// The caller has counted the packet in packetsTotal when both pointers are set.
void ProcessPacket(GvspStream* stream, const uint8_t* headerBytes, const uint8_t* payload, uint64_t length,
                   GvspCopyFunction copy, uint32_t now) {
    const std::optional<Packet> packet = Validate(stream, headerBytes, payload, length);
    if (!packet)
        return;
    // An error status brings no data and takes no buffer for its block: it can only mark
    // the buffer that holds the block, which a forged block's too must reach.
    if ((packet->header.status & kStatusErrorBit) || GoesOnInStep(stream, packet->header))
        AcceptPacket(stream, *packet, copy, now);
    else
        FollowPacket(stream, *packet, copy, now);
}

}  // namespace

void GvspStreamOnNetworkPacket(GvspStream* stream, const uint8_t* header, const uint8_t* payload,
                               uint64_t payloadLength, GvspCopyFunction copy) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamOnNetworkPacket",
                   "Failed to handle packet, pStream is NULL (invalid parameter).");
        return;
    }
    std::lock_guard<std::recursive_mutex> packetLock(stream->packetMutex);
    const uint32_t calledAt = Now();
    stream->requestTime = calledAt;
    BeginArrivals(stream, calledAt);
    const uint32_t now = ArrivalOf(stream, 0, calledAt);
    if (header && payload)
        Count(stream->counters.packetsTotal);
    ProcessPacket(stream, header, payload, payloadLength, copy, now);
    if (stream->resendEnabled.load(std::memory_order_relaxed))
        EmitPendingResend(stream, now);
    DeliverBuffers(stream, stream->frameRetentionMs.load(std::memory_order_relaxed), now);
}

void GvspStreamOnNetworkPacketBatch(GvspStream* stream, const GvspPacketRecord* packets, uint32_t count,
                                    GvspCopyFunction copy) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamOnNetworkPacketBatch",
                   "Failed to handle packet batch, pStream is NULL (invalid parameter).");
        return;
    }
    if (!packets) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamOnNetworkPacketBatch",
                   "Failed to handle packet batch, pPacketBatch is NULL (invalid parameter).");
        return;
    }
    std::lock_guard<std::recursive_mutex> packetLock(stream->packetMutex);
    // One clock reading and one counter update serve the whole batch, instead of a clock
    // call and a locked add per packet.
    const uint32_t calledAt = Now();
    stream->requestTime = calledAt;
    BeginArrivals(stream, calledAt);
    uint32_t packetsTotal = 0;
    for (uint32_t i = 0; i < count; ++i)
        packetsTotal += packets[i].header && packets[i].payload;
    Count(stream->counters.packetsTotal, packetsTotal);
    const bool resendEnabled = stream->resendEnabled.load(std::memory_order_relaxed);
    uint32_t now = calledAt;
    {
        // Every packet looks up its buffer under the input lock; taken once here, those
        // inner locks are re-entries without a locked instruction. Queueing waits at most
        // one batch.
        std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
        for (uint32_t i = 0; i < count; ++i) {
            now = ArrivalOf(stream, packets[i].ageUs, calledAt);
            ProcessPacket(stream, packets[i].header, packets[i].payload, packets[i].payloadLength, copy, now);
            if (resendEnabled)
                EmitPendingResend(stream, now);
        }
    }
    if (resendEnabled)
        RequestCutOffTailOfASilentBlock(stream, now);
    // As things stood when the batch's last packet arrived: what came after it is still to
    // be read.
    DeliverBuffers(stream, stream->frameRetentionMs.load(std::memory_order_relaxed), now);
}
