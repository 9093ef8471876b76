// The stream handle, its resources, buffer attachment and its parameters and counters.
#include "gx/gvsp/GvspBlockOrder.h"
#include "gx/gvsp/GvspStreamState.h"
#include "gx/gvsp/GvspTrace.h"

#include <cerrno>
#include <new>
#include <unistd.h>

using namespace GvspImp;

// Each counter is stored on its own with relaxed order, so a reader running at the same time may
// see some counters cleared and others not yet.
void GvspCounters::Reset() {
    for (std::atomic<uint32_t>* counter : {&buffersTotal, &buffersFailed, &bufferUnderruns, &packetsTotal,
                                           &packetsFailed, &resendRequests, &resendPackets})
        counter->store(0, std::memory_order_relaxed);
}

GxStatus GvspStreamCreate(void* callbackUserData, ResendRequestCallback resendRequestCallback, GvspStream** stream) {
    // Trace switches are read before the first trace below.
    ReadTraceSwitchesOnce();
    GVSP_TRACE(kTraceApi, 4, "GvspStreamCreate", "--> ");
    // *stream is written only on success, so on either failure it keeps whatever the caller set.
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamCreate", "Failed to create stream (invalid parameter).");
        return GX_E_INVALID_PARAMETER;
    }
    // Only bad_alloc is caught. It leaves created empty, which the check below turns into
    // GX_E_INSUFFICIENT_RESOURCES; any other exception from the constructor passes through.
    std::unique_ptr<GvspStream> created;
    try {
        created = std::make_unique<GvspStream>(callbackUserData, resendRequestCallback);
    } catch (const std::bad_alloc&) {
    }
    if (!created) {
        GVSP_TRACE(kTraceApi, 4, "GvspStreamDestroy", "--> ");
        GVSP_TRACE(kTraceApi, 4, "GvspStreamDestroy", "<-- ");
        GVSP_TRACE(kTraceApi, 4, "GvspStreamCreate", "<-- Failed to allocate stream.");
        return GX_E_INSUFFICIENT_RESOURCES;
    }
    // The caller holds the stream as a handle until GvspStreamDestroy takes it back.
    *stream = created.release();
    GVSP_TRACE(kTraceApi, 4, "GvspStreamCreate", "<-- ");
    return GX_S_OK;
}

void GvspStreamDestroy(GvspStream* stream) {
    // A null handle is ignored without a trace.
    if (!stream)
        return;
    GVSP_TRACE(kTraceApi, 4, "GvspStreamDestroy", "--> ");
    // The handle was made by GvspStreamCreate; ownership comes back here.
    std::unique_ptr<GvspStream> owned(stream);
    // Deleting the stream runs its destructor here, between the two traces.
    owned.reset();
    GVSP_TRACE(kTraceApi, 4, "GvspStreamDestroy", "<-- ");
}

GxStatus GvspStreamAllocResources(GvspStream* stream, uint32_t maximumNumberOfBuffers, uint64_t maximumBufferSize,
                                  uint16_t packetSize, uint32_t extendedId) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamAllocResources", "Failed to alloc resources (invalid parameter).");
        return GX_E_INVALID_PARAMETER;
    }
    GVSP_TRACE(kTraceApi, 4, "GvspStreamAllocResources", "--> Resources allocated: %u, %lu, %u, %u",
               maximumNumberOfBuffers, static_cast<unsigned long>(maximumBufferSize), packetSize, extendedId);
    // packetSize counts the IP and UDP headers as well as the GVSP header, and extendedId picks
    // the longer form of that header.
    const uint32_t headerBytes =
        kGvspIpUdpHeaderSize + static_cast<uint32_t>(extendedId ? kGvspExtendedHeaderSize : kGvspHeaderSize);
    // A packet that is all header carries nothing and leaves no packet count to compute.
    if (packetSize <= headerBytes) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamAllocResources",
                   "Requested packet size is less than the size of required header information.");
        return GX_E_INVALID_PARAMETER;
    }
    // Positive, as the check above ensures, so the division below never divides by zero.
    const uint32_t payloadBytesPerPacket = packetSize - headerBytes;
    // Ceiling division: a maximumBufferSize of 10000 with 1000 payload bytes per packet needs 10
    // packets, and 10001 needs 11.
    const uint64_t packetsPerBuffer =
        maximumBufferSize / payloadBytesPerPacket + (maximumBufferSize % payloadBytesPerPacket != 0);
    // Packet ids of a buffer run to packets + 1 (the trailer) and must fit the id width.
    if (packetsPerBuffer + 1 > LargestPacketId(extendedId != 0)) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamAllocResources",
                   "Requested buffer size needs more packets than packet ids can number.");
        return GX_E_INVALID_PARAMETER;
    }
    {
        // This reset runs before the pool check below. Even a call refused because resources are
        // already allocated clears the block history, timing, window, resend state and counters.
        std::lock_guard<std::recursive_mutex> packetLock(stream->packetMutex);
        stream->lastCompletedBlockId = 0;
        stream->finishedBlocks.Clear();
        stream->timeOfLastPacket = 0;
        stream->anyArrival = false;
        stream->frameTiming.Reset();
        ClearWindowAndResends(stream);
        stream->counters.Reset();
    }

    // Lock order is poolMutex before packetMutex, here and in GvspStreamFreeResources. The packet
    // lock above is already released, so it is not held while the pool is built.
    std::lock_guard<std::recursive_mutex> poolLock(stream->poolMutex);
    if (stream->pool) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamAllocResources", "Resources already allocated.");
        // Refused while a pool exists: resources must be freed before they are allocated again
        // with other sizes or ids.
        return GX_E_INSUFFICIENT_RESOURCES;
    }
    std::unique_ptr<GvspBufferPool> pool;
    // The pool arrives only through the out parameter. On failure, nothing on the stream changes
    // beyond the reset above.
    const GxStatus status = BufferPoolCreate(maximumNumberOfBuffers, maximumBufferSize, payloadBytesPerPacket, &pool);
    if (status != GX_S_OK) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamAllocResources", "Failed to create Buffer Pool. Status = 0x%08x.",
                   status);
        return status;
    }
    // Taken with the pool built, so code holding packetMutex sees payloadBytesPerPacket,
    // packetsPerBuffer, the budget and the pool change together.
    std::lock_guard<std::recursive_mutex> packetLock(stream->packetMutex);
    stream->payloadBytesPerPacket = payloadBytesPerPacket;
    // Taken from the pool rather than from the count computed above.
    stream->packetsPerBuffer = pool->packetsPerBuffer;
    // A block's packets: its payload packets, leader and trailer.
    stream->requestBudget.Reset(pool->packetsPerBuffer + 2);
    stream->pool = std::move(pool);
    // A relaxed store orders nothing else. It is written only on success, after the other fields.
    stream->extendedIdMode.store(extendedId ? 1 : 0, std::memory_order_relaxed);
    GVSP_TRACE(kTraceApi, 4, "GvspStreamAllocResources", "<-- ");
    return GX_S_OK;
}

GxStatus GvspStreamFreeResources(GvspStream* stream) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamFreeResources", "Failed to free resources (invalid parameter).");
        return GX_E_INVALID_PARAMETER;
    }
    GVSP_TRACE(kTraceApi, 4, "GvspStreamFreeResources", "--> ");
    // All four locks are taken in the order pool, packet, input, output, the same order
    // GvspStreamAllocResources uses for its first two. A new caller that takes them in another
    // order can deadlock against this one.
    std::lock_guard<std::recursive_mutex> poolLock(stream->poolMutex);
    std::lock_guard<std::recursive_mutex> packetLock(stream->packetMutex);
    std::lock_guard<std::recursive_mutex> inputLock(stream->inputMutex);
    std::lock_guard<std::recursive_mutex> outputLock(stream->outputMutex);
    // Both lists are emptied before pool.reset, so the pool is released last.
    stream->outputList.RemoveAll();
    if (stream->eventPipe) {
        char byte;
        // Reads at most one byte from element 0, retrying only while a signal interrupts the read.
        // A byte read, end of file or any other error ends the loop.
        while (read(stream->eventPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        // Only the pointer is cleared here; no descriptor is closed.
        stream->eventPipe = nullptr;
    }
    // Counters and the receive window are not reset here; GvspStreamAllocResources resets them.
    stream->payloadBytesPerPacket = 0;
    stream->packetsPerBuffer = 0;
    // Any pending leap is dropped along with the resources.
    stream->leap = GvspLeap{};
    stream->inputList.RemoveAll();
    // The stream itself stays usable: GvspStreamAllocResources refuses only while pool is set, so
    // it can build a new pool after this.
    stream->pool.reset();
    GVSP_TRACE(kTraceApi, 4, "GvspStreamFreeResources", "<-- ");
    return GX_S_OK;
}

bool GvspStreamIsExtendedId(GvspStream* stream) {
    // False for a null stream, so a missing handle reads as standard ids.
    return stream && stream->ExtendedIds();
}

GxStatus GvspStreamAttach(GvspStream* stream, void* leader, uint64_t leaderSize, void* payload, uint64_t payloadSize,
                          void* trailer, uint64_t trailerSize, void* userContext, uint32_t* bufferHandle) {
    if (!stream || !bufferHandle) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamAttach",
                   "Failed to attach stream pStream = %p pBufferHandle = %p (invalid parameter).",
                   static_cast<void*>(stream), static_cast<void*>(bufferHandle));
        return GX_E_INVALID_PARAMETER;
    }
    std::lock_guard<std::recursive_mutex> poolLock(stream->poolMutex);
    // Without a pool this returns GX_S_FALSE, while GvspStreamDetach returns
    // GX_E_INVALID_PARAMETER in the same case, so callers must test each one for its own status.
    if (!stream->pool) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamAttach", "Failed to attach buffer, no resources allocated.");
        return GX_S_FALSE;
    }
    // poolMutex is held through the call, so GvspStreamFreeResources waits until the attach ends.
    return BufferPoolAttach(*stream->pool, leader, leaderSize, payload, payloadSize, trailer, trailerSize, userContext,
                            bufferHandle);
}

GxStatus GvspStreamDetach(GvspStream* stream, uint32_t bufferHandle) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamDetach", "Failed to detach stream pStream is NULL (invalid parameter).");
        return GX_E_INVALID_PARAMETER;
    }
    std::lock_guard<std::recursive_mutex> poolLock(stream->poolMutex);
    if (!stream->pool) {
        GVSP_TRACE(kTraceErrors, 2, "GvspBufferPoolDetach", "Failed to obtain context for buffer index %u.",
                   bufferHandle);
        return GX_E_INVALID_PARAMETER;
    }
    // The handle is checked by BufferPoolDetach; this function checks only the stream and the
    // pool.
    return BufferPoolDetach(*stream->pool, bufferHandle);
}

// Parameters. Setters store the value as given: the caller owns its range.
namespace {

// field is a pointer to an atomic member of GvspStream, so one template serves every parameter.
// failureFormat must take the stream and out pointers as its two %p arguments.
template <typename Value>
GxStatus GetParameter(GvspStream* stream, Value* out, const std::atomic<Value> GvspStream::*field,
                      const char* function, const char* failureFormat) {
    if (!stream || !out) {
        GVSP_TRACE(kTraceErrors, 2, function, failureFormat, static_cast<void*>(stream), static_cast<void*>(out));
        return GX_E_INVALID_PARAMETER;
    }
    *out = (stream->*field).load(std::memory_order_relaxed);
    return GX_S_OK;
}

template <typename Value>
GxStatus SetParameter(GvspStream* stream, Value value, std::atomic<Value> GvspStream::*field, const char* function,
                      const char* failureText) {
    // failureText goes through %s, so it is printed as plain text.
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, function, "%s", failureText);
        return GX_E_INVALID_PARAMETER;
    }
    (stream->*field).store(value, std::memory_order_relaxed);
    return GX_S_OK;
}

// Works like GetParameter, but the member pointer names a counter inside stream->counters.
GxStatus GetCounter(GvspStream* stream, uint32_t* out, const std::atomic<uint32_t> GvspCounters::*counter,
                    const char* function, const char* failureFormat) {
    if (!stream || !out) {
        GVSP_TRACE(kTraceErrors, 2, function, failureFormat, static_cast<void*>(stream), static_cast<void*>(out));
        return GX_E_INVALID_PARAMETER;
    }
    *out = (stream->counters.*counter).load(std::memory_order_relaxed);
    return GX_S_OK;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

GxStatus GvspStreamGetEnableResend(GvspStream* stream, uint32_t* enableResend) {
    return GetParameter(stream, enableResend, &GvspStream::resendEnabled, "GvspStreamGetEnableResend",
                        "Failed to get resend handling state, pStream is %p pEnableResends = %p (invalid parameter).");
}

GxStatus GvspStreamSetEnableResend(GvspStream* stream, uint32_t enableResend) {
    // Enabling needs the callback given to GvspStreamCreate; disabling always passes. A null
    // stream skips this check and gets GX_E_INVALID_PARAMETER from SetParameter.
    if (stream && enableResend && !stream->resendRequestCallback) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamSetEnableResend", "Failed to enable resends no calback set.");
        return GX_E_INSUFFICIENT_RESOURCES;
    }
    // Any non-zero value is stored as 1.
    return SetParameter(stream, enableResend ? 1u : 0u, &GvspStream::resendEnabled, "GvspStreamSetEnableResend",
                        "Failed to set resend enable, pStream is NULL (invalid parameter).");
}

GxStatus GvspStreamGetPacketTimeout(GvspStream* stream, int32_t* packetTimeoutMs) {
    return GetParameter(stream, packetTimeoutMs, &GvspStream::packetTimeoutMs, "GvspStreamGetPacketTimeout",
                        "Failed to get packet timeout, pStream is %p pPacketTimeout_msds = %p (invalid parameter).");
}

GxStatus GvspStreamSetPacketTimeout(GvspStream* stream, int32_t packetTimeoutMs) {
    return SetParameter(stream, packetTimeoutMs, &GvspStream::packetTimeoutMs, "GvspStreamSetPacketTimeout",
                        "Failed to set packet timeout, pStream is NULL (invalid parameter).");
}

GxStatus GvspStreamGetFrameRetention(GvspStream* stream, int32_t* frameRetentionMs) {
    return GetParameter(stream, frameRetentionMs, &GvspStream::frameRetentionMs, "GvspStreamGetFrameRetention",
                        "Failed to get frame retention, pStream is %p pFramRetention_ms = %p (invalid parameter).");
}

GxStatus GvspStreamSetFrameRetention(GvspStream* stream, int32_t frameRetentionMs) {
    return SetParameter(stream, frameRetentionMs, &GvspStream::frameRetentionMs, "GvspStreamSetFrameRetention",
                        "Failed to set frame retention, pStream is NULL (invalid parameter).");
}

GxStatus GvspStreamGetFrameResendLimit(GvspStream* stream, uint32_t* limitPercent) {
    return GetParameter(
        stream, limitPercent, &GvspStream::frameResendLimitPercent, "GvspStreamGetFrameResendLimit",
        "Failed to get frame resend limit, pStream is %p pFrameResendLimit_percent = %p (invalid parameter).");
}

GxStatus GvspStreamSetFrameResendLimit(GvspStream* stream, uint32_t limitPercent) {
    return SetParameter(stream, limitPercent, &GvspStream::frameResendLimitPercent, "GvspStreamSetFrameResendLimit",
                        "Failed to set frame resend limit, pStream is NULL (invalid parameter).");
}

// Written out rather than through GetParameter: that template needs out and the field to share one
// type, but the field here is 8 bits wide and the caller reads 32.
GxStatus GvspStreamGetMaximumNumberResendRequests(GvspStream* stream, uint32_t* requests) {
    if (!stream || !requests) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamGetMaximumNumberResendRequests",
                   "Failed to get maximum resend retries, pStream is %p pMaximumResendRequestRetries = %p (invalid "
                   "parameter).",
                   static_cast<void*>(stream), static_cast<void*>(requests));
        return GX_E_INVALID_PARAMETER;
    }
    *requests = stream->maximumResendRequests.load(std::memory_order_relaxed);
    return GX_S_OK;
}

// SetParameter is not used, because its value type must match the 8-bit field.
GxStatus GvspStreamSetMaximumNumberResendRequests(GvspStream* stream, uint32_t requests) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamSetMaximumNumberResendRequests",
                   "Failed to set maximum resend request retries, pStream is %p Retries = %u(invalid parameter).",
                   static_cast<void*>(stream), requests);
        return GX_E_INVALID_PARAMETER;
    }
    // Only the low 8 bits are kept, so 300 is stored as 44 and 256 as 0.
    stream->maximumResendRequests.store(static_cast<uint8_t>(requests), std::memory_order_relaxed);
    return GX_S_OK;
}

GxStatus GvspStreamGetDropEveryNthPayloadPacket(GvspStream* stream, uint32_t* n) {
    return GetParameter(
        stream, n, &GvspStream::dropEveryNthPayloadPacket, "GvspStreamGetDropEveryNthPayloadPacket",
        "Failed to get drop every nth packet, pStream is %p pDropEveryNthPayloadPacket = %p (invalid parameter).");
}

GxStatus GvspStreamSetDropEveryNthPayloadPacket(GvspStream* stream, uint32_t n) {
    return SetParameter(stream, n, &GvspStream::dropEveryNthPayloadPacket, "GvspStreamSetDropEveryNthPayloadPacket",
                        "Failed to set drop every nth packet, pStream is NULL (invalid parameter).");
}

GxStatus GvspStreamGetCheckTestimage(GvspStream* stream, uint32_t* checkTestimage) {
    return GetParameter(
        stream, checkTestimage, &GvspStream::checkTestImage, "GvspStreamGetCheckTestimage",
        "Failed to get state check test image, pStream is %p pCheckTestimage = %p (invalid parameter).");
}

GxStatus GvspStreamSetCheckTestimage(GvspStream* stream, uint32_t checkTestimage) {
    // Normalized to 0 or 1, like the resend switch.
    return SetParameter(stream, checkTestimage ? 1u : 0u, &GvspStream::checkTestImage, "GvspStreamSetCheckTestimage",
                        "Failed to set state check test image, pStream is NULL (invalid parameter).");
}

// Each counter getter reads one counter. Reading several gives no single snapshot, because
// GvspStreamOnImageStatistic and Reset write them one at a time.
GxStatus GvspStreamGetCounterBufferTotal(GvspStream* stream, uint32_t* counter) {
    return GetCounter(stream, counter, &GvspCounters::buffersTotal, "GvspStreamGetCounterBufferTotal",
                      "Failed to get counter buffer total, pStream is %p pCounter = %p (invalid parameter).");
}

GxStatus GvspStreamGetCounterBufferFailed(GvspStream* stream, uint32_t* counter) {
    return GetCounter(stream, counter, &GvspCounters::buffersFailed, "GvspStreamGetCounterBufferFailed",
                      "Failed to get counter buffer failed, pStream is %p pCounter = %p (invalid parameter).");
}

GxStatus GvspStreamGetCounterBufferUnderruns(GvspStream* stream, uint32_t* counter) {
    return GetCounter(stream, counter, &GvspCounters::bufferUnderruns, "GvspStreamGetCounterBufferUnderruns",
                      "Failed to get counter buffer underruns, pStream is %p pCounter = %p (invalid parameter).");
}

GxStatus GvspStreamGetCounterPacketsTotal(GvspStream* stream, uint32_t* counter) {
    return GetCounter(stream, counter, &GvspCounters::packetsTotal, "GvspStreamGetCounterPacketsTotal",
                      "Failed to get counter packets total, pStream is %p pCounter = %p (invalid parameter).");
}

GxStatus GvspStreamGetCounterPacketsFailed(GvspStream* stream, uint32_t* counter) {
    return GetCounter(stream, counter, &GvspCounters::packetsFailed, "GvspStreamGetCounterPacketsFailed",
                      "Failed to get counter packets failed, pStream is %p pCounter = %p (invalid parameter).");
}

GxStatus GvspStreamGetCounterResendRequests(GvspStream* stream, uint32_t* counter) {
    return GetCounter(stream, counter, &GvspCounters::resendRequests, "GvspStreamGetCounterResendRequests",
                      "Failed to get counter resend requests, pStream is %p pCounter = %p (invalid parameter).");
}

GxStatus GvspStreamGetCounterResendPackets(GvspStream* stream, uint32_t* counter) {
    return GetCounter(stream, counter, &GvspCounters::resendPackets, "GvspStreamGetCounterResendPackets",
                      "Failed to get counter resend packets, pStream is %p pCounter = %p (invalid parameter).");
}

#pragma GCC diagnostic pop

// Stores statistics the caller has computed into the stream's counters, which the counter getters
// above then read.
void GvspStreamOnImageStatistic(GvspStream* stream, const uint32_t* totalBuffers, const uint32_t* failedBuffers,
                                const uint32_t* bufferUnderruns, const uint32_t* totalPackets,
                                const uint32_t* failedPackets, const uint32_t* resendPackets,
                                const uint32_t* resendRequests) {
    if (!stream) {
        GVSP_TRACE(kTraceErrors, 2, "GvspStreamOnImageStatistic",
                   "Failed to update statistics, pStream is NULL (invalid parameter).");
        return;
    }
    // Each pointer is paired with its counter. A null pointer leaves that counter as it is, and a
    // given value replaces the counter rather than adding to it; passing only totalPackets updates
    // packetsTotal alone.
    const std::pair<const uint32_t*, std::atomic<uint32_t>*> updates[] = {
        {totalBuffers, &stream->counters.buffersTotal},    {failedBuffers, &stream->counters.buffersFailed},
        {bufferUnderruns, &stream->counters.bufferUnderruns}, {totalPackets, &stream->counters.packetsTotal},
        {failedPackets, &stream->counters.packetsFailed},  {resendPackets, &stream->counters.resendPackets},
        {resendRequests, &stream->counters.resendRequests},
    };
    for (const auto& [value, counter] : updates)
        if (value)
            counter->store(*value, std::memory_order_relaxed);
}

uint32_t GvspStreamNextPacketId(GvspStream* stream) {
    if (!stream)
        return 0;
    // Held under packetMutex so that expectedBlock, leap.pending and expectedPacket are read as
    // one state.
    std::lock_guard<std::recursive_mutex> packetLock(stream->packetMutex);
    const GvspReceiveWindow& window = stream->window;
    // Also 0 when no block is expected yet or a leap is pending, the same value a null stream
    // returns.
    return window.expectedBlock != 0 && !stream->leap.pending ? window.expectedPacket : 0;
}
