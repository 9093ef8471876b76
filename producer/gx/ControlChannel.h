// The producer's GVCP client for one camera, as device modules hold it.
//
// GxOpenControlChannel makes and opens a channel and hands out its first reference;
// Release ends the connection and gives that reference back. Every operation returns a
// GxStatus and throws nothing.
#pragma once

#include "gx/GxStatus.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

namespace Gx {

// Values of the control channel privilege register.
constexpr uint32_t kAccessMonitor = 0;
constexpr uint32_t kAccessControl = 2;
constexpr uint32_t kAccessExclusive = 3;

constexpr uint32_t kDefaultHeartbeatTimeoutMs = 3000;
constexpr uint32_t kMinimumHeartbeatTimeoutMs = 500;

// Properties of GetProperty and SetProperty, with the exact size each one takes.
constexpr uint32_t kPropertyReadRegTimeout = 0;     // u32 ms
constexpr uint32_t kPropertyWriteRegTimeout = 1;    // u32 ms
constexpr uint32_t kPropertyReadMemTimeout = 2;     // u32 ms
constexpr uint32_t kPropertyWriteMemTimeout = 3;    // u32 ms
constexpr uint32_t kPropertyReadRetries = 4;        // u32
constexpr uint32_t kPropertyWriteRetries = 5;       // u32
constexpr uint32_t kPropertyTimeoutCount = 6;       // u32
constexpr uint32_t kPropertyCompressionMapAddress = 0xC0B00;     // u64, get only
constexpr uint32_t kPropertyCompressionMap = 0xC0D00;            // CompressionRegisterMap, get only
constexpr uint32_t kPropertyDecompressedPayloadSize = 0xDEC00;   // u64, get only
constexpr uint32_t kPropertyHeartbeatDisableSupported = 0xF2000001;  // bool8, get only
constexpr uint32_t kPropertyExtendedStatusSupported = 0xF2000002;
constexpr uint32_t kPropertyExtendedStatus2Supported = 0xF2000003;
constexpr uint32_t kPropertyPendingAckSupported = 0xF2000004;
constexpr uint32_t kPropertyPacketResendSupported = 0xF2000005;
constexpr uint32_t kPropertyStreamSourcePortSupported = 0xF2000006;
constexpr uint32_t kPropertyStream16BitBlockIdSupported = 0xF2000007;
constexpr uint32_t kPropertyMessageSourcePortSupported = 0xF2000008;
constexpr uint32_t kPropertyGuardEnable = 0xF3000000;     // bool8
constexpr uint32_t kPropertyGuardProcessId = 0xF3000001;  // u64, get only
constexpr uint32_t kPropertyGuardDetach = 0xF3000002;     // u32 set only, the value is the id itself
constexpr uint32_t kPropertyLinkSpeed = 0xF4000000;       // u32 bytes per second, get only

class ControlChannel {
public:
    // What a device module implements to hear that its camera is gone. Called once, on a
    // thread of its own, so it may close and release the channel.
    class SurpriseRemovalCallback {
    public:
        virtual ~SurpriseRemovalCallback() = default;
        virtual void OnDeviceLost() = 0;
    };

    virtual GxStatus Release() = 0;
    // `size` must be the property's size; `sizeOut`, when given, receives it on success.
    virtual GxStatus GetProperty(uint32_t id, void* buffer, size_t size, size_t* sizeOut = nullptr) = 0;
    virtual GxStatus SetProperty(uint32_t id, const void* buffer, size_t size) = 0;
    virtual GxStatus ReadRegisters(const uint32_t* addresses, uint32_t* values, size_t count) = 0;
    virtual GxStatus WriteRegisters(const uint32_t* addresses, const uint32_t* values, size_t count) = 0;
    // The buffer holds the bytes in the camera's memory order.
    virtual GxStatus ReadMemory(uint32_t address, void* buffer, size_t length) = 0;
    virtual GxStatus WriteMemory(uint32_t address, const void* buffer, size_t length) = 0;
    virtual GxStatus OpenStreamChannel(uint32_t index, const sockaddr* destination) = 0;
    virtual GxStatus CloseStreamChannel(uint32_t index) = 0;
    virtual GxStatus SetHeartbeatTimeout(uint32_t timeoutMs) = 0;
    virtual GxStatus SetSendTwice(bool twice) = 0;
    virtual GxStatus SetSurpriseRemovalCallback(SurpriseRemovalCallback* callback) = 0;
    virtual GxStatus OpenMessageChannel(const sockaddr* destination, uint32_t transmissionTimeoutMs,
                                        uint32_t retryCount) = 0;
    virtual GxStatus CloseMessageChannel() = 0;
    // Gives up the privilege and stops the heartbeat; reads still work afterwards.
    virtual GxStatus Close() = 0;
    // The device-lost handling; runs once per channel.
    virtual void OnSurpriseRemoval() = 0;
    // Whether the channel has given the camera up: every transaction fails from then on,
    // and nothing read from the camera before can be taken to hold still.
    virtual bool IsDeviceLost() const = 0;

protected:
    virtual ~ControlChannel() = default;
};

}  // namespace Gx

// Opens a channel to `device` (IPv4 with the GVCP port) with the access of the privilege
// register (Gx::kAccess...). A heartbeat time-out of 0 means 3000 ms; below 500 ms is
// refused. The adapter address is accepted and not used: the system picks the adapter
// that reaches the device. Without a guard argument the guard runs when a debugger is
// attached.
GxStatus GxOpenControlChannel(const sockaddr* device, const sockaddr* adapter, uint32_t access,
                              uint32_t heartbeatTimeoutMs, bool guardEnable, Gx::ControlChannel** channel);
GxStatus GxOpenControlChannel(const sockaddr* device, uint32_t access, Gx::ControlChannel** channel);
GxStatus GxOpenControlChannel(const sockaddr* device, const sockaddr* adapter, uint32_t access,
                              Gx::ControlChannel** channel);
GxStatus GxOpenControlChannel(const sockaddr* device, const sockaddr* adapter, uint32_t access,
                              uint32_t heartbeatTimeoutMs, Gx::ControlChannel** channel);
GxStatus GxOpenControlChannel(const sockaddr* device, uint32_t access, uint32_t heartbeatTimeoutMs,
                              Gx::ControlChannel** channel);
