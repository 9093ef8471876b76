// The stream grabber over an ordinary UDP socket: a receive thread feeds batches of GVSP
// packets to a reassembly stream, a resend thread turns its resend requests into GVCP
// PACKETRESEND commands, so the receive loop itself never sends.
#pragma once

#include "gx/PacketResend.h"
#include "gx/PosixThread.h"
#include "gx/RefCounted.h"
#include "gx/Socket.h"
#include "gx/StreamGrabber.h"
#include "gx/UniqueFd.h"
#include "gx/gvsp/GvspStream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace GxImp {

class CStreamGrabberSocket : public CRefCounted, public Gx::StreamGrabber, public Gx::FirewallTraversalCallback {
public:
    // Payload bytes a datagram may carry and still be received whole (a larger packet size
    // raises it to its size); a longer one is cut and dropped.
    static constexpr size_t kReceiveSlotPayload = 16384;
    static constexpr unsigned kReceiveBatch = 64;
    static constexpr int kMaximumReceiveTimeoutMs = 250;
    // A packet time-out of 0 would poll without waiting, a negative one wait for ever on
    // a silent camera: neither is accepted.
    static constexpr int kMinimumPacketTimeoutMs = 1;
    static constexpr int kClosedReceiveTimeoutMs = 20;
    // The receive buffer Open asks for unless a SocketBufferSize was set: four frames,
    // within these bounds (and the system's limit for a process without CAP_NET_ADMIN).
    static constexpr uint64_t kOwnReceiveBufferFrames = 4;
    static constexpr uint64_t kSmallestOwnReceiveBuffer = 8u << 20;
    static constexpr uint64_t kLargestOwnReceiveBuffer = 64u << 20;

    // Every address in network order; multicast INADDR_NONE for none.
    static GxStatus Create(uint32_t streamChannelIndex, const sockaddr_in& deviceAddress,
                           const sockaddr_in& localAddress, const sockaddr_in& multicastAddress,
                           Gx::StreamGrabber** grabber);

    GxStatus SendFirewallTraversalPacket(uint16_t port) override;
    GxStatus Release() override;
    GxStatus SetProperty(uint32_t id, const void* value, size_t size) override;
    GxStatus GetProperty(uint32_t id, void* buffer, size_t size, size_t* sizeOut) override;
    GxStatus GetLocalAddress(sockaddr_in* address) override;
    GxStatus GetType(uint32_t* type) override;
    GxStatus Open(uint32_t numberOfBuffers, uint64_t maximumBufferSize, uint16_t packetSize, uint32_t unused,
                  uint8_t extendedIds) override;
    GxStatus Close() override;
    GxStatus AttachBuffer(void* leader, uint64_t leaderSize, void* payload, uint64_t payloadSize, void* trailer,
                          uint64_t trailerSize, void* userContext, AttachedBuffer** attached) override;
    GxStatus RetrieveBuffer(void** userContext, GxGrabResult* result) override;
    GxStatus RegisterEvent(const int* pipeFds) override;
    GxStatus Flush() override;
    GxStatus SupportsExtendedIds(bool* supported) override;

    // Bytes of one compact receive slot for a GVSP header and the payload of a packet.
    static size_t ReceiveSlotSize(size_t headerSize, uint16_t packetSize);

    int ReceiveTimeoutMs() const { return receiveTimeoutMs_.load(std::memory_order_relaxed); }

private:
    class CBufferContext;
    class CGvspReceiveThread;
    class CGvspResendThread;

    CStreamGrabberSocket(uint32_t streamChannelIndex, const sockaddr_in& deviceAddress);
    ~CStreamGrabberSocket() override;

    GxStatus Setup(const sockaddr_in& localAddress, const sockaddr_in& multicastAddress);
    GxStatus GetCounter(uint32_t id, uint32_t* value);
    void SizeReceiveBuffer(uint64_t maximumBufferSize);
    // Waits without end until a datagram or the stop event is there; false on stop or a
    // failed wait.
    bool WaitForPacketOrStop();
    static GxStatus OnResendRequest(uint64_t blockId, uint32_t extendedId, uint32_t firstPacketId,
                                    uint32_t lastPacketId, void* userData);
    bool FromDevice(const sockaddr_in& source) const;

    Socket socket_;
    GvspStream* stream_ = nullptr;
    std::unique_ptr<CGvspReceiveThread> receiveThread_;
    std::unique_ptr<CGvspResendThread> resendThread_;
    std::atomic<uint32_t> generation_{0};
    std::atomic<bool> stop_{false};
    // Wakes a receive thread that waits for a packet without end.
    UniqueFd stopEvent_;
    std::atomic<int> receiveTimeoutMs_{kClosedReceiveTimeoutMs};
    // The time-out Open set on the socket before it started the receive thread.
    int appliedReceiveTimeoutMs_ = kClosedReceiveTimeoutMs;
    sockaddr_in deviceAddress_;
    uint32_t streamChannelIndex_;
    size_t slotPayload_ = kReceiveSlotPayload;
    uint16_t packetSize_ = 0;
    // The camera's stream source port in network order once a firewall traversal named
    // it; 0 while unknown.
    std::atomic<uint16_t> sourcePort_{0};
    bool receiveBufferChosen_ = false;
    // The socket takes datagrams merged by the network path (see UdpCoalescing.h).
    bool coalescing_ = false;
    // The socket stamps each datagram with its arrival.
    bool timestamps_ = false;
};

}  // namespace GxImp
