// The GenTL interface module of the GigE Vision transport layer: starts the GigE Vision
// library, keeps the list of the maker's cameras that answered discovery, refreshes their
// access status, feeds the device selector registers and opens device modules.
//
// The host layer derives its interface from this class; the virtual operations below are
// part of that contract.
#pragma once

#include "framework/DefaultInterface.h"
#include "gx/DeviceDiscoveryData.h"
#include "gx/DiscoveryCallee.h"

#include <netinet/in.h>

class CInterfaceGEV : public CDefaultInterface {
public:
    // The interface's GigE Vision registers (Interface.xml).
    enum GevRegister : uint64_t {
        REG_GEV_DEVICE_MAC_ADDRESS = 0x5A8,  // 8 bytes
        REG_GEV_DEVICE_IP_ADDRESS = 0x5B0,
        REG_GEV_DEVICE_SUBNET_MASK = 0x5B4,
        REG_CONNECTION_GUARD_ENABLE = 0x5B8,
    };

    CInterfaceGEV(std::shared_ptr<IEnumerationInfo> interfaceInfo, GenTLHandle parent);
    ~CInterfaceGEV() override;
    CInterfaceGEV(const CInterfaceGEV&) = delete;
    CInterfaceGEV& operator=(const CInterfaceGEV&) = delete;

    GC_ERROR Initialize() override;
    void Close() override;
    // Discovery on every adapter; keeps the cameras that answered, the new ones and the
    // open ones, in their order.
    GC_ERROR UpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    void CreatePortInfo() override;
    bool OnRegisterWrite(uint64_t address, uint8_t* data, uint64_t length) override;
    bool OnRegisterRead(uint64_t address, uint8_t* data, uint64_t length) override;
    GC_ERROR CreateDevice(uint64_t index, uint32_t accessFlags, DEV_HANDLE* phDevice) override;
    // Adds or refreshes the list entry of one discovery answer from the maker's camera.
    virtual void AddDiscoveredDevice(const sockaddr_in& device, const GxDeviceDiscoveryData& record,
                                     const sockaddr_in& adapter);

protected:
    void ReleaseResources();
    // The whole update with `callee` as the discovery filter: a derived interface changes
    // which answers reach AddDiscoveredDevice and nothing else.
    GC_ERROR UpdateDeviceListWith(Gx::Enumerator::Callee& callee, bool8_t* pbChanged, uint64_t iTimeout);

    bool libraryStarted = false;
};
