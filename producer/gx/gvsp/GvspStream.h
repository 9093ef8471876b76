// The GVSP reassembly library: turns received GVSP packets into filled user buffers.
//
// A stream owns no socket and no thread. Its caller attaches the user's buffers, queues
// them, feeds every received packet in, calls the packet time-out hook when the socket
// stays silent and takes finished buffers out. Finished buffers come out strictly in queue
// order; a pipe registered with GvspStreamRegisterEvent is readable exactly while finished
// buffers wait. Missing packets are asked for again through the ResendRequestCallback.
//
// Any thread may call any function. The ResendRequestCallback runs with the stream's packet
// lock held and must not call back into the stream.
#pragma once

#include "gx/GxStatus.h"

#include <cstddef>
#include <cstdint>

struct GvspStream;

// Asks the device to send packets firstPacketId..lastPacketId of a block again.
// GX_S_FALSE from it ends a walk over lost blocks.
using ResendRequestCallback = GxStatus (*)(uint64_t blockId, uint32_t extendedId, uint32_t firstPacketId,
                                           uint32_t lastPacketId, void* userData);

// Copies packet data into a buffer area.
using GvspCopyFunction = void (*)(void* destination, const void* source, size_t length);

// One received datagram of a batch. `header` points at the GVSP header (kGvspHeaderSize
// bytes, kGvspExtendedHeaderSize with extended ids) and `payload` at what follows it.
// `ageUs` tells how long before the call the datagram reached the host (the system's
// receive timestamp), 0 when unknown: the stream decides by when packets arrived, so that a
// receive thread that ran late never makes a punctual camera look silent.
struct GvspPacketRecord {
    const uint8_t* header;
    const uint8_t* payload;
    uint16_t payloadLength;
    uint16_t receiveIndex;  // the caller's own bookkeeping; not read by the library
    uint32_t ageUs;
};

constexpr size_t kGvspHeaderSize = 8;
constexpr size_t kGvspExtendedHeaderSize = 20;
// IPv4 and UDP headers in front of the GVSP header in a stream packet.
constexpr uint32_t kGvspIpUdpHeaderSize = 28;

// Buffer states as GvspStreamGetBuffer hands them back: complete, incomplete or canceled.
constexpr GxStatus kGvspBufferComplete = GX_S_OK;
constexpr GxStatus kGvspBufferIncomplete = GX_E_BUFFER_INCOMPLETE;
constexpr GxStatus kGvspBufferCanceled = GX_E_BUFFER_CANCELLED;

// Stream and resources.
GxStatus GvspStreamCreate(void* callbackUserData, ResendRequestCallback resendRequestCallback,
                          GvspStream** stream);
void GvspStreamDestroy(GvspStream* stream);
// packetSize is the IP packet size; every packet's payload is that less 36 bytes of
// headers (48 with extended ids).
GxStatus GvspStreamAllocResources(GvspStream* stream, uint32_t maximumNumberOfBuffers, uint64_t maximumBufferSize,
                                  uint16_t packetSize, uint32_t extendedId);
GxStatus GvspStreamFreeResources(GvspStream* stream);
// pipeFds = {read end, write end} of a non-blocking pipe the caller owns, or null.
GxStatus GvspStreamRegisterEvent(GvspStream* stream, const int* pipeFds);
bool GvspStreamIsExtendedId(GvspStream* stream);

// Buffers.
GxStatus GvspStreamAttach(GvspStream* stream, void* leader, uint64_t leaderSize, void* payload, uint64_t payloadSize,
                          void* trailer, uint64_t trailerSize, void* userContext, uint32_t* bufferHandle);
GxStatus GvspStreamDetach(GvspStream* stream, uint32_t bufferHandle);
GxStatus GvspStreamQueue(GvspStream* stream, uint32_t bufferHandle);
// Takes the oldest finished buffer. GX_S_FALSE, with nothing written, when none waits.
GxStatus GvspStreamGetBuffer(GvspStream* stream, void** userContext, uint64_t* leaderBytes, uint64_t* payloadBytes,
                             uint64_t* trailerBytes, uint64_t* blockId, uint32_t* status);
void GvspStreamFlush(GvspStream* stream);
void GvspStreamDeliverBuffers(GvspStream* stream);
void GvspStreamDeliverAllBuffers(GvspStream* stream);
// Delivers one whole image that did not come as packets. Parts longer than the buffer's
// areas are cut at the areas' ends.
GxStatus GvspStreamOnImageData(GvspStream* stream, uint64_t blockId, const void* leader, uint64_t leaderLength,
                               const void* payload, uint64_t payloadLength, const void* trailer,
                               uint64_t trailerLength, uint32_t incomplete, GvspCopyFunction copy);

// Packets.
void GvspStreamOnNetworkPacket(GvspStream* stream, const uint8_t* header, const uint8_t* payload,
                               uint64_t payloadLength, GvspCopyFunction copy);
// The packets in the order they arrived; the delivery loop runs once at the end.
void GvspStreamOnNetworkPacketBatch(GvspStream* stream, const GvspPacketRecord* packets, uint32_t count,
                                    GvspCopyFunction copy);
void GvspStreamHandlePacketTimeout(GvspStream* stream);
// True while nothing can time out before the next packet: no block is being received, no
// packet is awaited to end one and no resend is open. Until then the packet time-out and
// delivery need not run, and the receiver may wait for a packet without end.
bool GvspStreamIsIdle(GvspStream* stream);
// How long the receiver may wait for the next packet before the stream has something to
// decide without one, at most `longestMs`: a block that stopped before its end, while the
// next block's packets came, has ended once it stayed silent a moment; its lost packets are
// then asked for. Until then the next block's packets wait.
int32_t GvspStreamWaitLimitMs(GvspStream* stream, int32_t longestMs);
// Where the stream stands in the camera's block in progress: the id of the packet after the
// last one that came in step (1 or more); 0 between blocks, and while packets that do not go
// on from where the stream stands are being judged. A receiver that lets packets gather in
// its socket between reads foresees by it when the block's last packet comes, which would
// otherwise wait there and hold up the frame.
uint32_t GvspStreamNextPacketId(GvspStream* stream);

// Parameters.
GxStatus GvspStreamGetEnableResend(GvspStream* stream, uint32_t* enableResend);
GxStatus GvspStreamSetEnableResend(GvspStream* stream, uint32_t enableResend);
GxStatus GvspStreamGetPacketTimeout(GvspStream* stream, int32_t* packetTimeoutMs);
GxStatus GvspStreamSetPacketTimeout(GvspStream* stream, int32_t packetTimeoutMs);
GxStatus GvspStreamGetFrameRetention(GvspStream* stream, int32_t* frameRetentionMs);
GxStatus GvspStreamSetFrameRetention(GvspStream* stream, int32_t frameRetentionMs);
GxStatus GvspStreamGetFrameResendLimit(GvspStream* stream, uint32_t* limitPercent);
GxStatus GvspStreamSetFrameResendLimit(GvspStream* stream, uint32_t limitPercent);
GxStatus GvspStreamGetMaximumNumberResendRequests(GvspStream* stream, uint32_t* requests);
// Kept in 8 bits: 300 becomes 44.
GxStatus GvspStreamSetMaximumNumberResendRequests(GvspStream* stream, uint32_t requests);
GxStatus GvspStreamGetDropEveryNthPayloadPacket(GvspStream* stream, uint32_t* n);
GxStatus GvspStreamSetDropEveryNthPayloadPacket(GvspStream* stream, uint32_t n);
GxStatus GvspStreamGetCheckTestimage(GvspStream* stream, uint32_t* checkTestimage);
GxStatus GvspStreamSetCheckTestimage(GvspStream* stream, uint32_t checkTestimage);

// Counters.
GxStatus GvspStreamGetCounterBufferTotal(GvspStream* stream, uint32_t* counter);
GxStatus GvspStreamGetCounterBufferFailed(GvspStream* stream, uint32_t* counter);
GxStatus GvspStreamGetCounterBufferUnderruns(GvspStream* stream, uint32_t* counter);
GxStatus GvspStreamGetCounterPacketsTotal(GvspStream* stream, uint32_t* counter);
GxStatus GvspStreamGetCounterPacketsFailed(GvspStream* stream, uint32_t* counter);
GxStatus GvspStreamGetCounterResendRequests(GvspStream* stream, uint32_t* counter);
GxStatus GvspStreamGetCounterResendPackets(GvspStream* stream, uint32_t* counter);
// Overwrites each counter whose pointer is set with the value it points to.
void GvspStreamOnImageStatistic(GvspStream* stream, const uint32_t* totalBuffers, const uint32_t* failedBuffers,
                                const uint32_t* bufferUnderruns, const uint32_t* totalPackets,
                                const uint32_t* failedPackets, const uint32_t* resendPackets,
                                const uint32_t* resendRequests);
