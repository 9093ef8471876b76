// gmock doubles of the module interfaces and a fixture that puts them behind real registry
// handles, with the library marked initialised and a transport layer "open" on the double
// system, so that the exported functions can be driven without the host layer.
#pragma once

#include "api/HandleRegistry.h"
#include "api/LastError.h"
#include "api/LibraryState.h"

#include "support/ModuleMocks.h"

#include <gentl/GenTL.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace capi_test {

using namespace module_mocks;

struct LastErrorRecord {
    GC_ERROR code = 0;
    std::string text;
};

// Read without going through GCGetLastError, so that the reading itself is not under test.
inline LastErrorRecord ReadLastError() {
    LastErrorRecord record;
    char text[512] = {};
    size_t size = sizeof text;
    CopyLastError(&record.code, text, &size);
    record.text = text;
    return record;
}

template <typename Handle = void*>
Handle AsHandle(GenTLHandle handle) {
    return reinterpret_cast<Handle>(static_cast<uintptr_t>(handle));
}

// A chain system → interface → device → stream, a standalone port and an event, every double
// strict: a module operation that a case does not expect fails the test.
class CapiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto& registry = HandleRegistry::Instance();
        systemHandle = registry.AddModule(system);
        interfaceHandle = registry.AddModule(iface);
        deviceHandle = registry.AddModule(device);
        streamHandle = registry.AddModule(stream);
        portHandle = registry.AddPort(port);
        eventHandle = registry.AddEvent(event);
        SetLibraryInitialised(true);
        SetTransportLayerHandle(systemHandle);
    }
    void TearDown() override {
        SetTransportLayerHandle(0);
        SetLibraryInitialised(false);
        HandleRegistry::Clear();
    }

    std::shared_ptr<testing::StrictMock<MockSystem>> system = std::make_shared<testing::StrictMock<MockSystem>>();
    std::shared_ptr<testing::StrictMock<MockInterface>> iface = std::make_shared<testing::StrictMock<MockInterface>>();
    std::shared_ptr<testing::StrictMock<MockDevice>> device = std::make_shared<testing::StrictMock<MockDevice>>();
    std::shared_ptr<testing::StrictMock<MockStream>> stream = std::make_shared<testing::StrictMock<MockStream>>();
    std::shared_ptr<testing::StrictMock<MockPort>> port = std::make_shared<testing::StrictMock<MockPort>>();
    std::shared_ptr<testing::StrictMock<MockEvent>> event = std::make_shared<testing::StrictMock<MockEvent>>();

    GenTLHandle systemHandle = 0;
    GenTLHandle interfaceHandle = 0;
    GenTLHandle deviceHandle = 0;
    GenTLHandle streamHandle = 0;
    GenTLHandle portHandle = 0;
    GenTLHandle eventHandle = 0;
};

}  // namespace capi_test
