#include "host/SystemNivraHost.h"

#include "api/GenTLTrace.h"
#include "framework/SystemInfo.h"
#include "host/HostFactories.h"
#include "host/ProducerIdentity.h"

#include <stdexcept>

CSystemNivraHost::CSystemNivraHost(std::shared_ptr<IEnumerationInfo> systemInfo)
    : CDefaultSystem(std::move(systemInfo)) {}

CSystemNivraHost::~CSystemNivraHost() {
    CDefaultSystem::Close();
}

GC_ERROR CSystemNivraHost::Initialize() {
    return CDefaultSystem::Initialize();
}

void CSystemNivraHost::Close() {
    CDefaultSystem::Close();
}

void CSystemNivraHost::CreatePortInfo() {
    portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_BIG, "Korvel nivra System Module",
                                                  "TLSystem", "TLPort", kProducerVendor, "nivra GenTL Producer",
                                                  kProducerVersion, kProducerTLType);
}

// The host interface, through which the cameras are found, joins the list once the
// GigE Vision layer is in place; until then the list stays empty and nothing can be opened.
GC_ERROR CSystemNivraHost::CreateInterface(uint64_t index, IF_HANDLE*) {
    if (index >= interfaces.size())
        throw std::out_of_range("Interface index out of range.");
    return GC_ERR_NOT_AVAILABLE;
}

std::shared_ptr<ISystem> createSystem(std::shared_ptr<CDefaultSystemInfo> systemInfo) {
    auto system = std::make_shared<CSystemNivraHost>(std::move(systemInfo));
    SetTraceModuleName("NIVRA");
    return system;
}
