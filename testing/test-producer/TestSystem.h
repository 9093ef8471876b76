// The transport layer of the test producer: one interface, whose devices the script
// decides. Reads the script from the environment when it is opened (TLOpen).
#pragma once

#include "FixedInterfaceSystem.h"
#include "TestInterface.h"

struct TestSystemDescription {
    using Interface = CTestInterface;
    static constexpr const char* kSystemId = "GenTLProducerTestSystem";
    static constexpr const char* kSystemDisplayName = "test";
    static constexpr const char* kModel = "Test producer";
    static constexpr const char* kInterfaceId = "TestInterface0";
    static constexpr const char* kInterfaceDisplayName = "Test interface";
    static constexpr const char* kTraceModuleName = "TEST";
};

class CTestSystem : public CFixedInterfaceSystem<TestSystemDescription> {
public:
    using CFixedInterfaceSystem::CFixedInterfaceSystem;

    GC_ERROR Initialize() override;
};
