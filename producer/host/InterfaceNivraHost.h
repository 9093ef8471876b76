// The producer's one interface module: the GigE Vision interface that lists only Nivra
// cameras (on every adapter of the host) and opens them as host devices.
#pragma once

#include "gev/InterfaceGEV.h"

class CInterfaceNivraHost : public CInterfaceGEV {
public:
    // Updates the interface runs by itself (update command, open by ID before any update).
    static constexpr uint32_t kOwnUpdateTimeoutMs = 100;

    CInterfaceNivraHost(std::shared_ptr<IEnumerationInfo> interfaceInfo, GenTLHandle parent);
    ~CInterfaceNivraHost() override;

    GC_ERROR UpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    void CreatePortInfo() override;
    GC_ERROR CreateDevice(uint64_t index, uint32_t accessFlags, DEV_HANDLE* phDevice) override;
};
