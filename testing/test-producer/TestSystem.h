// The transport layer of the test producer: one interface, whose devices the script
// decides. Reads the script from the environment when it is opened (TLOpen).
#pragma once

#include "framework/DefaultSystem.h"

class CTestSystem : public CDefaultSystem {
public:
    static constexpr const char* kInterfaceId = "TestInterface0";

    explicit CTestSystem(std::shared_ptr<IEnumerationInfo> systemInfo);
    ~CTestSystem() override;

    GC_ERROR Initialize() override;
    void CreatePortInfo() override;
    GC_ERROR UpdateInterfaceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    GC_ERROR CreateInterface(uint64_t index, IF_HANDLE* phIface) override;
};
