/*
 * Provides the system module, which lists a single host interface and builds that interface's
 * module. Initialize runs the base and then sets the connection-guard path. UpdateInterfaceList
 * fills the interface list once, under the lock. CreateInterface turns a listed entry into a
 * CInterfaceNivraHost, registers it in HandleRegistry and returns its handle. createSystem builds
 * the module and sets the trace module name.
 */
#include "host/SystemNivraHost.h"

#include "api/GenTLTrace.h"
#include "api/HandleRegistry.h"
#include "framework/InterfaceInfo.h"
#include "framework/SystemInfo.h"
#include "gx/ConnectionGuard.h"
#include "host/HostFactories.h"
#include "host/InterfaceNivraHost.h"
#include "host/ProducerIdentity.h"

#include <mutex>

CSystemNivraHost::CSystemNivraHost(std::shared_ptr<IEnumerationInfo> systemInfo)
    : CDefaultSystem(std::move(systemInfo)) {}

CSystemNivraHost::~CSystemNivraHost() {
    CDefaultSystem::Close();
}

GC_ERROR CSystemNivraHost::Initialize() {
    // The base's status is returned, but the guard path is set whether or not the base succeeded.
    const GC_ERROR status = CDefaultSystem::Initialize();
    // The library runs the guard only when nobody else could have replaced the program.
    GxImp::SetConnectionGuardRelativePath(kNivraConnectionGuardPath);
    return status;
}

void CSystemNivraHost::Close() {
    CDefaultSystem::Close();
}

GC_ERROR CSystemNivraHost::UpdateInterfaceList(bool8_t* pbChanged, uint64_t) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    // The list only ever holds the one host interface, so every later call reports no change.
    if (!interfaces.empty()) {
        if (pbChanged)
            *pbChanged = 0;
        return GC_ERR_SUCCESS;
    }
    if (pbChanged)
        *pbChanged = 1;
    interfaces.emplace_back(std::make_shared<CDefaultInterfaceInfo>(kHostInterfaceId, kProducerTLType,
                                                                    kProducerDisplayName, kProducerTLTypeValue));
    // The selector is clamped to the new list before its registers are updated.
    ClampInterfaceSelector();
    UpdateInterfaceSelectorRegisters(interfaceSelector);
    return GC_ERR_SUCCESS;
}

void CSystemNivraHost::CreatePortInfo() {
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_BIG, "Korvel nivra System Module",
                                                  "TLSystem", "TLPort", kProducerVendor, "nivra GenTL Producer",
                                                  kProducerVersion, kProducerTLType);
}

GC_ERROR CSystemNivraHost::CreateInterface(uint64_t index, IF_HANDLE* phIface) {
    // at() throws std::out_of_range for an index beyond the list.
    InterfaceEntry& entry = interfaces.at(index);
    auto hostInterface = std::make_shared<CInterfaceNivraHost>(entry.info, handle);
    const GC_ERROR status = hostInterface->Initialize();
    // On failure the entry keeps no module and no handle is registered.
    if (status != GC_ERR_SUCCESS)
        return status;
    // The handle is registered, handed to the module and stored in the entry before the caller
    // receives it as an IF_HANDLE.
    const GenTLHandle interfaceHandle = HandleRegistry::Instance().AddModule(hostInterface);
    hostInterface->SetHandle(interfaceHandle);
    entry.module = hostInterface;
    *phIface = HandleToPointer<IF_HANDLE>(hostInterface->GetHandle());
    return GC_ERR_SUCCESS;
}

std::shared_ptr<ISystem> createSystem(std::shared_ptr<CDefaultSystemInfo> systemInfo) {
    auto system = std::make_shared<CSystemNivraHost>(std::move(systemInfo));
    SetTraceModuleName("NIVRA");
    return system;
}
