#include "GevTestSystem.h"

#include "api/GenTLTrace.h"
#include "api/HandleRegistry.h"
#include "framework/InterfaceInfo.h"
#include "framework/SystemInfo.h"
#include "gev/InterfaceGEV.h"
#include "host/HostFactories.h"

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

CGevTestSystem::CGevTestSystem(std::shared_ptr<IEnumerationInfo> systemInfo) : CDefaultSystem(std::move(systemInfo)) {}

CGevTestSystem::~CGevTestSystem() {
    CDefaultSystem::Close();
}

void CGevTestSystem::CreatePortInfo() {
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE, "Korvel nivra System Module",
                                                  "TLSystem", "TLPort", "Korvel", "GEV test producer", "1.0.0", "GEV");
}

GC_ERROR CGevTestSystem::UpdateInterfaceList(bool8_t* pbChanged, uint64_t) {
    Guard guard(lock);
    if (!isOpen)
        return GC_ERR_NOT_INITIALIZED;
    const bool adding = interfaces.empty();
    if (adding) {
        InterfaceEntry entry(std::make_shared<CDefaultInterfaceInfo>(kInterfaceId, "GEV", "GigE Vision", 0));
        entry.found = true;
        entry.added = true;
        interfaces.push_back(std::move(entry));
    }
    if (pbChanged)
        *pbChanged = adding ? 1 : 0;
    ClampInterfaceSelector();
    return GC_ERR_SUCCESS;
}

GC_ERROR CGevTestSystem::CreateInterface(uint64_t index, IF_HANDLE* phIface) {
    Guard guard(lock);
    if (index >= interfaces.size())
        return GC_ERR_INVALID_INDEX;
    InterfaceEntry& entry = interfaces[index];
    auto iface = std::make_shared<CInterfaceGEV>(entry.info, handle);
    const GC_ERROR status = iface->Initialize();
    if (status != GC_ERR_SUCCESS)
        return status;
    const GenTLHandle ifaceHandle = HandleRegistry::Instance().AddModule(iface);
    iface->SetHandle(ifaceHandle);
    entry.module = iface;
    *phIface = HandleToPointer<IF_HANDLE>(ifaceHandle);
    return GC_ERR_SUCCESS;
}

// The factories that the framework's GCInitLib and TLOpen call.

std::shared_ptr<CDefaultSystemInfo> createSystemInfo() {
    return std::make_shared<CDefaultSystemInfo>("GenTLProducerGevTestSystem", "Korvel", "GEV test producer", "1.0.0",
                                                "GEV", 0, "gev-test");
}

std::shared_ptr<ISystem> createSystem(std::shared_ptr<CDefaultSystemInfo> systemInfo) {
    auto system = std::make_shared<CGevTestSystem>(std::move(systemInfo));
    SetTraceModuleName("GEV");
    return system;
}
