// The producer's transport-layer module. It offers exactly one interface, the host interface,
// through which the Nivra cameras on every network adapter are found.
#pragma once

#include "framework/DefaultSystem.h"

class CSystemNivraHost : public CDefaultSystem {
public:
    explicit CSystemNivraHost(std::shared_ptr<IEnumerationInfo> systemInfo);
    ~CSystemNivraHost() override;

    GC_ERROR Initialize() override;
    void Close() override;
    // Fills the list with the host interface on the first call; later calls change nothing.
    GC_ERROR UpdateInterfaceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    void CreatePortInfo() override;
    GC_ERROR CreateInterface(uint64_t index, IF_HANDLE* phIface) override;
};

// Where the connection-guard program lies, relative to the producer file.
constexpr const char* kNivraConnectionGuardPath = "../../../bin/veldogigeconnectionguard";
constexpr const char* kHostInterfaceId = "Korvel nivra GenTL Interface Module";
