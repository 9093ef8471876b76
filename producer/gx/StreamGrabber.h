// The stream grabber: receives one GigE Vision stream channel into the caller's buffers.
//
// The data stream creates a grabber, sets its properties, opens it with the pool's size,
// attaches each buffer once and queues it, waits on the registered grab-event pipe and
// retrieves finished buffers. Every operation returns a GxStatus; the grabber is reference
// counted and goes when Release and every attached buffer's Detach have run.
#pragma once

#include "gx/FirewallTraversalCallback.h"
#include "gx/GxStatus.h"

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

// A finished buffer as RetrieveBuffer hands it back.
struct GxGrabResult {
    uint64_t blockId;
    uint32_t status;  // 0 complete, GX_E_BUFFER_INCOMPLETE, GX_E_BUFFER_CANCELLED
    uint64_t leaderBytes;
    uint64_t payloadBytes;
    uint64_t trailerBytes;
};

namespace Gx {

constexpr uint32_t kStreamGrabberTypeSocket = 2;

enum StreamGrabberProperty : uint32_t {
    kPropertyEnableResend = 0,
    kPropertyPacketTimeout = 1,
    kPropertyFrameRetention = 2,
    kPropertySocketBufferSize = 3,
    kPropertyReceiveThreadId = 4,  // 8 bytes, read only
    kPropertyTotalBufferCount = 5,
    kPropertyFailedBufferCount = 6,
    kPropertyBufferUnderrunCount = 7,
    kPropertyTotalPacketCount = 8,
    kPropertyFailedPacketCount = 9,
    kPropertyResendRequestCount = 10,
    kPropertyResendPacketCount = 11,
    kPropertyMaximumNumberResendRequests = 12,
    kPropertyResendRequestThreshold = 13,
};

class StreamGrabber {
public:
    class AttachedBuffer {
    public:
        virtual ~AttachedBuffer() = default;
        virtual GxStatus Queue() = 0;
        // Ends the attachment; the object is gone afterwards, whatever the result.
        virtual GxStatus Detach() = 0;
    };

    virtual GxStatus Release() = 0;
    virtual GxStatus SetProperty(uint32_t id, const void* value, size_t size) = 0;
    virtual GxStatus GetProperty(uint32_t id, void* buffer, size_t size, size_t* sizeOut) = 0;
    virtual GxStatus GetLocalAddress(sockaddr_in* address) = 0;
    virtual GxStatus GetType(uint32_t* type) = 0;
    virtual GxStatus Open(uint32_t numberOfBuffers, uint64_t maximumBufferSize, uint16_t packetSize,
                          uint32_t unused, uint8_t extendedIds) = 0;
    virtual GxStatus Close() = 0;
    virtual GxStatus AttachBuffer(void* leader, uint64_t leaderSize, void* payload, uint64_t payloadSize,
                                  void* trailer, uint64_t trailerSize, void* userContext,
                                  AttachedBuffer** attached) = 0;
    virtual GxStatus RetrieveBuffer(void** userContext, GxGrabResult* result) = 0;
    // pipeFds = {read end, write end}; readable exactly while finished buffers wait.
    virtual GxStatus RegisterEvent(const int* pipeFds) = 0;
    virtual GxStatus Flush() = 0;
    virtual GxStatus SupportsExtendedIds(bool* supported) = 0;

protected:
    virtual ~StreamGrabber() = default;
};

// Stream parameters by index, mapped per grabber type onto grabber properties.
class StreamParamHelper {
public:
    virtual GxStatus Release() = 0;
    virtual GxStatus GetParameter(uint32_t index, uint32_t* value) = 0;
    virtual GxStatus GetParameter64(uint32_t index, uint64_t* value) = 0;
    virtual GxStatus SetParameter(uint32_t index, uint32_t value) = 0;
    virtual GxStatus SetStreamGrabber(StreamGrabber* grabber) = 0;

protected:
    virtual ~StreamParamHelper() = default;
};

}  // namespace Gx

GxStatus GxCheckStreamGrabberType(uint32_t type);
// Missing addresses: device 255.255.255.255:0, local 0.0.0.0:0, multicast none.
GxStatus GxCreateStreamGrabber(uint32_t type, uint32_t streamChannelIndex, const sockaddr* deviceAddress,
                               const sockaddr* localAddress, const sockaddr* multicastAddress,
                               Gx::StreamGrabber** grabber);
GxStatus GxCreateStreamGrabberSocket(uint32_t streamChannelIndex, const sockaddr* deviceAddress,
                                     const sockaddr* localAddress, const sockaddr* multicastAddress,
                                     Gx::StreamGrabber** grabber);
GxStatus GxCreateStreamParamHelper(Gx::StreamGrabber* grabber, Gx::StreamParamHelper** helper);
GxStatus GxIsStreamParameterSupported(uint32_t grabberType, uint32_t index, bool* supported);
