// The enumeration information of one GigE Vision camera, built from its discovery answer:
// what the interface lists and what IFGetDeviceInfo and DevGetInfo answer, plus the
// camera's access status, read from its control channel privilege register, and its
// timestamp frequency.
//
// While the camera is open the info holds the device's control channel, so that queries
// of an open device go through that channel; otherwise each query opens a short-lived
// channel of monitor access.
#pragma once

#include "framework/DeviceInfo.h"
#include "framework/IStream.h"
#include "framework/ListEntry.h"
#include "gx/ControlChannel.h"
#include "gx/DeviceDiscoveryData.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>

class CDeviceInfoGEV : public CDefaultDeviceInfo {
public:
    // `deviceAddress`: where the answer came from; `adapterAddress`: the local adapter
    // that received it.
    CDeviceInfoGEV(const sockaddr_in& deviceAddress, const GxDeviceDiscoveryData& record,
                   const sockaddr_in& adapterAddress);

    // DEVICE_INFO_TIMESTAMP_FREQUENCY and the maker's network-setting texts, then the
    // base's commands.
    GC_ERROR GetInfo(uint32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    // The copy shares the control-channel slot: clearing it clears it for every copy.
    std::shared_ptr<IEnumerationInfo> Clone() override;

    const sockaddr_in& GetDeviceAddress() const { return deviceAddress; }
    const sockaddr_in& GetAdapterAddress() const { return adapterAddress; }
    const GxDeviceDiscoveryData& GetDiscoveryData() const { return record; }
    // The record's MAC words: the 48-bit address, the answer's reserved bits above it.
    uint64_t GetMacAddress() const;
    // Host order; from the address the answer came from.
    uint32_t GetIpAddress() const;
    uint32_t GetSubnetMask() const { return record.currentSubnetMask; }
    uint32_t GetDefaultGateway() const { return record.defaultGateway; }
    const std::string& GetIpAddressText() const { return ipAddressText; }
    int32_t GetAccessStatus() const { return accessStatus; }

    // The device module's channel while it is open; null clears it. The info never
    // releases the channel. Clearing waits until no query is using the channel any
    // more, so the device module may release it right afterwards.
    void SetControlChannel(Gx::ControlChannel* channel);
    // The held channel, or a new one of monitor access that the last holder of the
    // pointer gives back; null when none could be opened.
    std::shared_ptr<Gx::ControlChannel> GetControlChannel();

    // Ticks per second of the camera's timestamp. Throws invalid_argument without a
    // channel and runtime_error when the registers cannot be read.
    uint64_t GetTimestampFrequency();
    // DEVICE_ACCESS_STATUS as the privilege register shows it now.
    int32_t QueryAccessStatus();
    void UpdateAccessStatus();

private:
    // The channel an open device lends to its info and to every copy of it.
    struct ChannelSlot {
        std::mutex mutex;
        std::condition_variable released;
        Gx::ControlChannel* channel = nullptr;
        int users = 0;
    };

    // The held channel, counted as in use until the pointer goes; null when none is held.
    std::shared_ptr<Gx::ControlChannel> LendHeldChannel();
    // Opens a channel of monitor access; GX status of the attempt.
    GxStatus OpenMonitorChannel(std::shared_ptr<Gx::ControlChannel>& channel) const;

    sockaddr_in deviceAddress;
    sockaddr_in adapterAddress;
    GxDeviceDiscoveryData record;
    std::string ipAddressText;
    std::string subnetMaskText;
    std::string gatewayText;
    std::shared_ptr<ChannelSlot> slot;
};

// Appends a stream's information to a device's stream list, or replaces the information
// of the entry with the same ID (its module stays). Always true.
bool AddOrReplaceStreamInfo(CModuleList<IStream>& streams, const std::shared_ptr<IEnumerationInfo>& info);
