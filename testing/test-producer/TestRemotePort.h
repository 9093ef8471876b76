// The remote device port of a test device: 4 KiB of plain read-write memory.
#pragma once

#include "framework/DefaultPort.h"
#include "framework/IPort.h"
#include "framework/RegisterMap.h"

class CTestRemotePort : public CDefaultPort<IPort> {
public:
    static constexpr uint64_t kSize = 4096;

    CTestRemotePort();
    ~CTestRemotePort() override;

    GC_ERROR Initialize() override;
    void Close() override;
    void CreatePortInfo() override;
    GC_ERROR WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) override;
    GC_ERROR ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) override;

private:
    CRegisterMap memory;
};
