// GxImp::CControlChannel: the control channel of one camera. It owns the GVCP connection,
// takes the access privilege, keeps the camera's heartbeat, reads the camera's
// capabilities and compression description when it opens, programs stream and message
// channels, answers its properties and reports a lost camera once, on a thread of its own.
#pragma once

#include "gx/AsyncCallback.h"
#include "gx/CompressionRegisterMap.h"
#include "gx/ConnectionGuard.h"
#include "gx/ControlChannel.h"
#include "gx/GvcpConnection.h"
#include "gx/QrmDirectory.h"
#include "gx/RefCounted.h"
#include "gx/RetriggerableTimer.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace GxImp {

class CControlChannel final : public Gx::ControlChannel, public CRefCounted {
public:
    CControlChannel();
    CControlChannel(const CControlChannel&) = delete;
    CControlChannel& operator=(const CControlChannel&) = delete;

    // The factory's steps: the heartbeat time-out before the channel opens, then Open.
    GxStatus StoreInitialHeartbeatTimeout(uint32_t timeoutMs);
    GxStatus Open(const sockaddr* device, uint32_t access);

    GxStatus Release() override;
    GxStatus GetProperty(uint32_t id, void* buffer, size_t size, size_t* sizeOut) override;
    GxStatus SetProperty(uint32_t id, const void* buffer, size_t size) override;
    GxStatus ReadRegisters(const uint32_t* addresses, uint32_t* values, size_t count) override;
    GxStatus WriteRegisters(const uint32_t* addresses, const uint32_t* values, size_t count) override;
    GxStatus ReadMemory(uint32_t address, void* buffer, size_t length) override;
    GxStatus WriteMemory(uint32_t address, const void* buffer, size_t length) override;
    GxStatus OpenStreamChannel(uint32_t index, const sockaddr* destination) override;
    GxStatus CloseStreamChannel(uint32_t index) override;
    GxStatus SetHeartbeatTimeout(uint32_t timeoutMs) override;
    GxStatus SetSendTwice(bool twice) override;
    GxStatus SetSurpriseRemovalCallback(SurpriseRemovalCallback* callback) override;
    GxStatus OpenMessageChannel(const sockaddr* destination, uint32_t transmissionTimeoutMs,
                                uint32_t retryCount) override;
    GxStatus CloseMessageChannel() override;
    GxStatus Close() override;
    void OnSurpriseRemoval() override;
    bool IsDeviceLost() const override { return connection_.IsDisconnected(); }

    uint32_t HeartbeatTimeout() const { return heartbeatTimeoutMs_; }

private:
    class CHeartbeatTimer : public Posix::CRetriggerableTimer {
    public:
        explicit CHeartbeatTimer(CControlChannel& channel) : channel_(channel) {}
        ~CHeartbeatTimer() override { Shutdown(); }

    protected:
        void Tick() override { channel_.HeartbeatTick(); }

    private:
        CControlChannel& channel_;
    };

    class CSurpriseRemovalCallback : public Posix::CAsyncCallback {
    public:
        explicit CSurpriseRemovalCallback(CControlChannel& channel) : channel_(channel) {}
        ~CSurpriseRemovalCallback() override { WaitUntilFinished(); }

        void Set(SurpriseRemovalCallback* callback);
        bool IsSet();

    protected:
        void Procedure() override;

    private:
        std::recursive_mutex mutex_;
        SurpriseRemovalCallback* callback_ = nullptr;
        CControlChannel& channel_;
    };

    ~CControlChannel() override;

    bool HasControl() const { return (access_ & 0x3u) != 0; }
    void HeartbeatTick();
    // Reads the privilege register back; `lost` when it shows no control at all.
    GxStatus CheckControlHeld(bool* lost);
    // Whether the camera still takes this channel for its controller, after it refused one
    // of the channel's accesses with ACCESS_DENIED: GX_S_OK, or how control was lost. Runs
    // under the transaction lock.
    GxStatus ControlStillHeld();
    // Whether the privilege register shows control held by someone, this channel having
    // been refused a controller's write: another application then holds it.
    bool AnotherApplicationControls();
    GxStatus StopHeartbeat();
    GxStatus EndConnection();
    GxStatus ConfigureGvcp();
    void ReadQrmDirectory();
    void CleanUpFailedOpen();
    GxStatus ReadRegister(uint32_t address, uint32_t* value);
    GxStatus WriteRegister(uint32_t address, uint32_t value);
    GxStatus ReadCompressionRegisterMap(CompressionRegisterMap* map);
    GxStatus GetCapabilityProperty(uint32_t id, bool* value) const;
    int64_t GuardProcessId();

    // Connection guard.
    void StartGuard();
    GxStatus StopGuard();
    void DetachGuard();

    CGvcpConnection connection_;
    std::atomic<uint32_t> access_{Gx::kAccessMonitor};
    std::atomic<uint32_t> heartbeatTimeoutMs_{Gx::kDefaultHeartbeatTimeoutMs};
    std::atomic<bool> heartbeatRunning_{false};
    std::atomic<uint32_t> messageCapability_{0};
    std::atomic<uint32_t> gvspCapability_{0};
    std::atomic<uint32_t> linkSpeed_{0};
    std::atomic<bool> guardEnable_{false};
    std::mutex guardMutex_;
    ConnectionGuardState guard_;  // under guardMutex_
    QrmDirectory qrmDirectory_;  // under the transaction lock
    CSurpriseRemovalCallback removal_;
    CHeartbeatTimer heartbeat_;
};

}  // namespace GxImp
