#include "GenericGevSystem.h"

#include "host/HostFactories.h"

// The factories that the framework's GCInitLib and TLOpen call.

std::shared_ptr<CDefaultSystemInfo> createSystemInfo() {
    return CGenericGevSystem::MakeSystemInfo();
}

std::shared_ptr<ISystem> createSystem(std::shared_ptr<CDefaultSystemInfo> systemInfo) {
    return CGenericGevSystem::MakeSystem(std::move(systemInfo));
}
