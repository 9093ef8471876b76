// The producer's transport-layer module.
#pragma once

#include "framework/DefaultSystem.h"

class CSystemNivraHost : public CDefaultSystem {
public:
    explicit CSystemNivraHost(std::shared_ptr<IEnumerationInfo> systemInfo);
    ~CSystemNivraHost() override;

    GC_ERROR Initialize() override;
    void Close() override;
    void CreatePortInfo() override;
    GC_ERROR CreateInterface(uint64_t index, IF_HANDLE* phIface) override;
};
