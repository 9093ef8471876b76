// The single interface of the test producer; its discovery reads the script.
#pragma once

#include "framework/DefaultInterface.h"

class CTestInterface : public CDefaultInterface {
public:
    using CDefaultInterface::CDefaultInterface;
    ~CTestInterface() override;

    void CreatePortInfo() override;
    // Appends the scripted devices that are present and not listed yet and drops the
    // listed ones that are gone (unless open), then does what the default does.
    GC_ERROR UpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    GC_ERROR CreateDevice(uint64_t index, uint32_t accessFlags, DEV_HANDLE* phDevice) override;
};
