/*
 * Plugs the test system into the framework: opening the transport layer loads the device script
 * before the fixed interface is set up.
 */
#include "TestSystem.h"

#include "TestScript.h"

#include "host/HostFactories.h"

GC_ERROR CTestSystem::Initialize() {
    // The script is loaded first, so the interface set up below starts from the current
    // environment.
    test_producer::Script::Instance().LoadFromEnvironment();
    return CFixedInterfaceSystem::Initialize();
}

// The factories that the framework's GCInitLib and TLOpen call.

std::shared_ptr<CDefaultSystemInfo> createSystemInfo() {
    return CTestSystem::MakeSystemInfo();
}

std::shared_ptr<ISystem> createSystem(std::shared_ptr<CDefaultSystemInfo> systemInfo) {
    return CTestSystem::MakeSystem<CTestSystem>(std::move(systemInfo));
}
