// What a reassembly stream keeps: its parameters and counters, the buffer pool with one
// context per attachable buffer, the input and output lists, the receive window and the
// resend table. Shared by the library's sources only.
//
// Locks, always taken in this order when more than one is held: pool, packet, input,
// output. Parameters, counters and the id mode are atomics because any thread may read or
// set them while the packet path runs.
#pragma once

#include "gx/gvsp/GvspContextList.h"
#include "gx/gvsp/GvspHeader.h"
#include "gx/gvsp/GvspReceiveMap.h"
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
    int32_t payloadPacketsReceived = 0;
    // Every payload packet but a block's last fills its whole share of the block. A shorter
    // one is taken as the last until a later packet or the trailer shows the block goes on.
    uint32_t shortPacketId = 0;  // 0 = none
    // The highest payload id the block is known to reach, from its packets and its trailer.
    uint32_t highestPayloadId = 0;
    uint32_t timeOfFirstPacket = 0;
    uint32_t timeOfLastPacket = 0;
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
};

// A packet whose block lies beyond the next one from where the stream stands (or the first
// packet after a reset), kept until the next packet shows that the camera's stream is
// there: a lone stray datagram must not carry the stream away from the camera's blocks.
struct GvspHeldPacket {
    bool held = false;
    GvspImp::PacketHeader header;
    std::vector<uint8_t> payload;  // room for one packet's payload, made with the pool
    uint32_t length = 0;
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
    uint64_t lastCompletedBlockId = 0;
    uint32_t timeOfLastPacket = 0;
    GvspHeldPacket heldPacket;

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
void DeliverBuffers(GvspStream* stream, int32_t retentionMs, uint32_t now);
// Whether a queued context, searched from the head up to the first unassigned one, holds
// the block (input lock taken inside).
bool InputListHoldsBlock(GvspStream* stream, uint64_t blockId);

// Receive window and resends (packet lock held by the caller).
void ClearWindowAndResends(GvspStream* stream);
void ReceiveWindowOnPacket(GvspStream* stream, uint64_t blockId, uint32_t packetId, uint8_t format, uint32_t now);
void EmitPendingResend(GvspStream* stream, uint32_t now);
// Asks for one packet of a block again, with the full number of retries.
void RequestPacketAgain(GvspStream* stream, uint64_t blockId, uint32_t packetId, uint32_t now);
void RequestOutstandingResendRequests(GvspStream* stream);

}  // namespace GvspImp
