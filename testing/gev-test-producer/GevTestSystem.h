// The transport layer of ProducerGevTest.cti: one GigE Vision interface (CInterfaceGEV)
// that discovers on every adapter, so the plain GigE Vision modules can be listed, opened
// and grabbed through the GenTL C API. The shipped producer puts the host layer on top.
#pragma once

#include "framework/DefaultSystem.h"

class CGevTestSystem : public CDefaultSystem {
public:
    static constexpr const char* kInterfaceId = "GEV";

    explicit CGevTestSystem(std::shared_ptr<IEnumerationInfo> systemInfo);
    ~CGevTestSystem() override;

    void CreatePortInfo() override;
    GC_ERROR UpdateInterfaceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    GC_ERROR CreateInterface(uint64_t index, IF_HANDLE* phIface) override;
};
