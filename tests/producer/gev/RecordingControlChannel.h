// A control channel that records what the event stream and the device ask of the camera
// (message channel, properties, heartbeat, removal callback), for tests without a camera.
#pragma once

#include "gx/ControlChannel.h"

#include <cstring>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <vector>

namespace gev_test {

// Stream and memory calls are refused here. Each override that touches the public state holds
// mutex, so a test reading fields while another thread calls in can lock the same mutex.
class RecordingControlChannel : public Gx::ControlChannel {
public:
    ~RecordingControlChannel() override = default;

    GxStatus Release() override { return GX_S_OK; }
    // The message-source-port property is answered as one byte from messageSourcePortAnnounced.
    // Any other id must already be in properties, through SetProperty or a test preset, and is
    // read only with size 4. sizeOut gets the requested size.
    GxStatus GetProperty(uint32_t id, void* buffer, size_t size, size_t* sizeOut) override {
        std::lock_guard<std::mutex> guard(mutex);
        if (id == Gx::kPropertyMessageSourcePortSupported && size == 1) {
            *static_cast<uint8_t*>(buffer) = messageSourcePortAnnounced ? 1 : 0;
        } else {
            const auto found = properties.find(id);
            if (found == properties.end() || size != 4)
                return GX_E_INVALID_PARAMETER;
            std::memcpy(buffer, &found->second, 4);
        }
        if (sizeOut)
            *sizeOut = size;
        return GX_S_OK;
    }
    GxStatus SetProperty(uint32_t id, const void* buffer, size_t size) override {
        std::lock_guard<std::mutex> guard(mutex);
        // Only 4-byte values are stored; any other size returns GX_E_INTERNAL.
        if (size != 4)
            return GX_E_INTERNAL;
        std::memcpy(&properties[id], buffer, 4);
        return GX_S_OK;
    }
    GxStatus ReadRegisters(const uint32_t* addresses, uint32_t* values, size_t count) override {
        std::lock_guard<std::mutex> guard(mutex);
        for (size_t i = 0; i < count; ++i) {
            // Recorded before the checks, so a failing address is listed too. The loop stops at
            // the first failure, so later addresses of that call are not listed.
            readAddresses.push_back(addresses[i]);
            // erase makes each listed address time out once; the next read of it goes on to the
            // register map.
            if (failReads.erase(addresses[i]) > 0)
                return GX_E_TIMEOUT;
            const auto found = registers.find(addresses[i]);
            // An address that was never written or preset fails with GX_E_DEVICE_INVALID_ADDRESS.
            if (found == registers.end())
                return GX_E_DEVICE_INVALID_ADDRESS;
            values[i] = found->second;
        }
        return GX_S_OK;
    }
    GxStatus WriteRegisters(const uint32_t* addresses, const uint32_t* values, size_t count) override {
        std::lock_guard<std::mutex> guard(mutex);
        for (size_t i = 0; i < count; ++i)
            registers[addresses[i]] = values[i];
        return GX_S_OK;
    }
    GxStatus ReadMemory(uint32_t, void*, size_t) override { return GX_E_NOT_IMPLEMENTED; }
    GxStatus WriteMemory(uint32_t, const void*, size_t) override { return GX_E_NOT_IMPLEMENTED; }
    GxStatus OpenStreamChannel(uint32_t, const sockaddr*) override { return GX_E_NOT_IMPLEMENTED; }
    GxStatus CloseStreamChannel(uint32_t) override { return GX_E_NOT_IMPLEMENTED; }
    GxStatus SetHeartbeatTimeout(uint32_t timeoutMs) override {
        std::lock_guard<std::mutex> guard(mutex);
        // 0 selects kDefaultHeartbeatTimeoutMs. A nonzero value below the minimum is refused and
        // heartbeatMs keeps its old value.
        if (timeoutMs != 0 && timeoutMs < Gx::kMinimumHeartbeatTimeoutMs)
            return GX_E_HEARTBEAT_TOO_SMALL;
        heartbeatMs = timeoutMs == 0 ? Gx::kDefaultHeartbeatTimeoutMs : timeoutMs;
        return GX_S_OK;
    }
    GxStatus SetSendTwice(bool twice) override {
        std::lock_guard<std::mutex> guard(mutex);
        sendTwice = twice;
        return GX_S_OK;
    }
    GxStatus SetSurpriseRemovalCallback(SurpriseRemovalCallback* callback) override {
        std::lock_guard<std::mutex> guard(mutex);
        removalCallback = callback;
        return GX_S_OK;
    }
    GxStatus OpenMessageChannel(const sockaddr* destination, uint32_t transmissionTimeoutMs,
                                uint32_t retryCount) override {
        std::lock_guard<std::mutex> guard(mutex);
        // Copies sizeof(sockaddr_in) bytes, so destination must be an IPv4 address.
        std::memcpy(&messageDestination, destination, sizeof messageDestination);
        messageTimeoutMs = transmissionTimeoutMs;
        messageRetries = retryCount;
        ++messageChannelOpens;
        messageChannelOpen = true;
        return GX_S_OK;
    }
    GxStatus CloseMessageChannel() override {
        std::lock_guard<std::mutex> guard(mutex);
        ++messageChannelCloses;
        // The close is counted and the channel marked closed even when closeMessageChannelStatus
        // is a failure.
        messageChannelOpen = false;
        return closeMessageChannelStatus;
    }
    GxStatus Close() override { return GX_S_OK; }
    void OnSurpriseRemoval() override {}
    bool IsDeviceLost() const override { return false; }

    std::mutex mutex;
    bool messageSourcePortAnnounced = false;
    std::map<uint32_t, uint32_t> registers;
    std::map<uint32_t, uint32_t> properties;
    std::set<uint32_t> failReads;  // each fails once
    std::vector<uint32_t> readAddresses;
    GxStatus closeMessageChannelStatus = GX_S_OK;
    sockaddr_in messageDestination{};
    uint32_t messageTimeoutMs = 0;
    uint32_t messageRetries = 0;
    int messageChannelOpens = 0;
    int messageChannelCloses = 0;
    bool messageChannelOpen = false;
    uint32_t heartbeatMs = 0;
    bool sendTwice = false;
    // Stored as given; this class never calls it.
    SurpriseRemovalCallback* removalCallback = nullptr;
};

}  // namespace gev_test
