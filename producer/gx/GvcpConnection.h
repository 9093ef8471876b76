// The GVCP client side of one camera: the socket connected to the camera's GVCP port and
// what every transaction on it shares (request ids, time-outs, retries, capabilities, the
// transaction lock), with register and memory access of any length built on transactions.
//
// The socket is connected, so the kernel hands it only datagrams from the camera's
// address and port: another host on the link cannot answer in the camera's place.
#pragma once

#include "gx/GvcpProtocol.h"
#include "gx/GxStatus.h"
#include "gx/Socket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace GxImp {

enum class TransactionKind { ReadRegister, WriteRegister, ReadMemory, WriteMemory };

struct TransactionTiming {
    uint32_t timeoutMs;
    uint32_t retries;
};

class CGvcpConnection {
public:
    static constexpr uint32_t kDefaultTimeoutMs = 200;
    static constexpr uint32_t kDefaultRetries = 2;
    // The longest completion time a PENDING_ACK can announce, with its margin.
    static constexpr uint32_t kDefaultPendingAllowanceMs = 0xFFFF + Gvcp::kPendingAckMarginMs;

    // `deviceLost` runs when a transaction gives the device up, with the transaction lock
    // held; without one the connection only marks itself disconnected.
    //
    // `controlHeld` answers, with the transaction lock held, whether the camera still counts
    // this connection as its controller after it refused a controller's access with
    // ACCESS_DENIED: a camera refuses single registers that way too. GX_S_OK says it does;
    // otherwise the answer is how control was lost (GX_E_CONTROL_LOST, GX_E_CONTROL_TAKEN).
    // Its own accesses are not weighed again. Without one, such a refusal gives the device
    // up as control lost.
    explicit CGvcpConnection(std::function<void()> deviceLost = {}, std::function<GxStatus()> controlHeld = {});
    CGvcpConnection(const CGvcpConnection&) = delete;
    CGvcpConnection& operator=(const CGvcpConnection&) = delete;

    // Opens a socket and connects it to the device (IPv4 with port).
    GxStatus Connect(const sockaddr_in& device, bool reuseAddress);
    // Takes over a connected datagram socket (a test's scripted peer).
    void Attach(Socket&& socket) { socket_ = std::move(socket); }
    Socket& GetSocket() { return socket_; }
    const sockaddr_in& DeviceAddress() const { return device_; }

    GxStatus ReadRegisters(const uint32_t* addresses, uint32_t* values, size_t count);
    GxStatus WriteRegisters(const uint32_t* addresses, const uint32_t* values, size_t count);
    GxStatus ReadMemory(uint32_t address, void* buffer, size_t length);
    // `length` must be a multiple of 4.
    GxStatus WriteMemory(uint32_t address, const void* buffer, size_t length);

    std::recursive_mutex& TransactionLock() { return transactionLock_; }

    // Under the transaction lock: the next request id, 1 to 65535 and never 0.
    uint16_t TakeRequestId();
    TransactionTiming Timing(TransactionKind kind) const;
    void SetTimeout(TransactionKind kind, uint32_t ms);
    void SetReadRetries(uint32_t retries);
    void SetWriteRetries(uint32_t retries);
    uint32_t TimeoutCount() const { return timeoutCount_; }
    void SetTimeoutCount(uint32_t count) { timeoutCount_ = count; }
    void CountTimeout() { ++timeoutCount_; }

    bool SendTwice() const { return sendTwice_; }
    void SetSendTwice(bool twice) { sendTwice_ = twice; }

    // Whether the camera granted this connection control: only then may a refused access
    // mean that the camera is lost to it.
    bool HoldsControl() const { return holdsControl_; }
    void SetHoldsControl(bool holds) { holdsControl_ = holds; }

    // How long PENDING_ACKs may stretch a transaction beyond its ordinary waits: however
    // often the device renews them, the transaction then ends and gives the device up.
    uint32_t PendingAllowanceMs() const { return pendingAllowanceMs_; }
    void SetPendingAllowanceMs(uint32_t ms) { pendingAllowanceMs_ = ms; }

    bool IsDisconnected() const { return disconnected_; }
    void SetDisconnected() { disconnected_ = true; }
    // What every transaction of a disconnected connection fails with: how control was lost
    // when that gave the device up, else GX_E_DISCONNECTED.
    GxStatus DisconnectedStatus() const { return disconnection_; }
    // The device-lost handling; the caller holds the transaction lock. `reason` becomes the
    // disconnected status unless the connection was given up before.
    void DeclareDeviceLost(GxStatus reason = GX_E_DISCONNECTED);
    // The result of a transaction the camera may have refused with ACCESS_DENIED, run while
    // the transaction holds the lock: that refusal stands when the camera still grants this
    // connection control; otherwise the device is lost, and the result says how control was
    // lost.
    GxStatus WeighRefusal(GxStatus status);

    uint32_t GvcpCapability() const { return gvcpCapability_; }
    void SetGvcpCapability(uint32_t value) { gvcpCapability_ = value; }
    uint32_t DeviceMode() const { return deviceMode_; }
    void SetDeviceMode(uint32_t value) { deviceMode_ = value; }

private:
    GxStatus WriteMemoryEmulated(uint32_t address, const uint8_t* bytes, size_t length);

    Socket socket_;
    sockaddr_in device_{};
    std::function<void()> deviceLost_;
    std::function<GxStatus()> controlHeld_;
    std::recursive_mutex transactionLock_;
    bool askingAboutControl_ = false;  // under the transaction lock

    // Changed under the transaction lock; atomics so that properties may be read without it.
    uint16_t nextRequestId_ = 1;
    std::atomic<uint32_t> timeouts_[4] = {{kDefaultTimeoutMs}, {kDefaultTimeoutMs}, {kDefaultTimeoutMs},
                                          {kDefaultTimeoutMs}};
    std::atomic<uint32_t> readRetries_{kDefaultRetries};
    std::atomic<uint32_t> writeRetries_{kDefaultRetries};
    std::atomic<uint32_t> timeoutCount_{0};
    std::atomic<uint32_t> pendingAllowanceMs_{kDefaultPendingAllowanceMs};
    std::atomic<bool> sendTwice_{false};
    std::atomic<bool> disconnected_{false};
    std::atomic<GxStatus> disconnection_{GX_E_DISCONNECTED};  // set under the transaction lock
    std::atomic<bool> holdsControl_{false};
    std::atomic<uint32_t> gvcpCapability_{0};
    std::atomic<uint32_t> deviceMode_{0};
};

}  // namespace GxImp
