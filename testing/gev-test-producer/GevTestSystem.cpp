#include "GevTestSystem.h"

#include "host/HostFactories.h"

// The factories that the framework's GCInitLib and TLOpen call.

std::shared_ptr<CDefaultSystemInfo> createSystemInfo() {
    return CGevTestSystem::MakeSystemInfo();
}

std::shared_ptr<ISystem> createSystem(std::shared_ptr<CDefaultSystemInfo> systemInfo) {
    return CGevTestSystem::MakeSystem(std::move(systemInfo));
}
