// The GigE Vision device and interface modules without a camera: what they refuse before
// any network traffic, the heartbeat time-out rule, and their register callbacks'
// argument checks. The camera-facing behaviour is tested through the C API against camsim
// (tests/testing/gev-test-producer).
#include "gev/DeviceGEV.h"
#include "gev/InterfaceGEV.h"

#include "api/HandleRegistry.h"
#include "framework/DeviceInfo.h"
#include "framework/InterfaceInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

// Tests the GigE Vision device and interface modules with no camera attached. A device built from
// plain, non-GigE Vision info is refused at Initialize, and its register callbacks reject null or
// undersized buffers before any traffic. The heartbeat time-out is read from an environment
// variable under a fixed parsing rule. The interface's connection guard register stores only a
// boolean taken from the low byte. TearDown unsets the variable and clears the handle registry, so
// no test sees another's state.
std::shared_ptr<CDefaultDeviceInfo> PlainDeviceInfo() {
    return std::make_shared<CDefaultDeviceInfo>("Korvel Nivra (S1)", "Korvel", "Nivra", "GEV", "Nivra (S1)", 1, 0,
                                                "product", "manufacturer", "S1", "1.0", "");
}

// The check passes only when a std::exception with exactly this text is thrown. Exceptions of
// other types are not caught here and escape to the test.
void ExpectThrows(const std::function<void()>& call, const char* text) {
    try {
        call();
        ADD_FAILURE() << "nothing thrown, expected: " << text;
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), text);
    }
}

class GevModulesTest : public ::testing::Test {
protected:
    void TearDown() override {
        ::unsetenv(CDeviceGEV::kHeartbeatTimeoutVariable);
        HandleRegistry::Clear();
    }
};

// No or unknown access is refused as access denied. Read-only and control access get past that
// check but fail as not available, because the plain info carries no GigE Vision data.
TEST_F(GevModulesTest, ADeviceIsRefusedWithoutAccessOrWithoutGigEVisionInformation) {
    struct Case {
        int32_t flags;
        GC_ERROR result;
    };
    const Case cases[] = {
        {DEVICE_ACCESS_NONE, GC_ERR_ACCESS_DENIED},
        {DEVICE_ACCESS_UNKNOWN, GC_ERR_ACCESS_DENIED},
        {DEVICE_ACCESS_READONLY, GC_ERR_NOT_AVAILABLE},
        {DEVICE_ACCESS_CONTROL, GC_ERR_NOT_AVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        CDeviceGEV device(PlainDeviceInfo(), 0, c.flags, false);
        EXPECT_EQ(device.Initialize(), c.result);
        PORT_HANDLE port = nullptr;
        EXPECT_EQ(device.GetPort(&port), GC_ERR_NOT_IMPLEMENTED) << "no remote port without a camera";
        device.Close();
    }
}

TEST_F(GevModulesTest, TheHeartbeatTimeoutComesFromTheEnvironmentWhenItIsAPositiveNumber) {
    struct Case {
        const char* value;
        uint32_t timeoutMs;
    };
    // Only what reads as a long is a time-out; one beyond the register's 32 bits is the longest.
    const Case cases[] = {{nullptr, 3000},
                          {"0", 3000},
                          {"-5", 3000},
                          {"abc", 3000},
                          {"500abc", 3000},
                          {"", 3000},
                          {"7000", 7000},
                          {"100", 100},
                          {"4294967295", UINT32_MAX},
                          {"4294967296", UINT32_MAX},
                          {"99999999999", UINT32_MAX},
                          {"99999999999999999999", 3000}};
    // Zero, negative, non-numeric, trailing-garbage and empty values fall back to 3000. Values
    // past 32 bits are capped at UINT32_MAX, while a number too large for a long falls back to
    // 3000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // setenv with overwrite 1 replaces the previous case's value.
        if (c.value)
            ::setenv(CDeviceGEV::kHeartbeatTimeoutVariable, c.value, 1);
        else
            ::unsetenv(CDeviceGEV::kHeartbeatTimeoutVariable);
        EXPECT_EQ(CDeviceGEV::GetDefaultHeartbeatTimeout(false), c.timeoutMs);
        // The boolean argument makes no difference to the result in any of these cases.
        EXPECT_EQ(CDeviceGEV::GetDefaultHeartbeatTimeout(true), c.timeoutMs);
    }
}

TEST_F(GevModulesTest, DeviceRegisterCallbacksCheckTheirArguments) {
    CDeviceGEV device(PlainDeviceInfo(), 0, DEVICE_ACCESS_CONTROL, false);
    uint8_t two[2] = {};
    uint8_t four[4] = {};
    ExpectThrows([&] { device.OnRegisterWrite(CDeviceGEV::REG_LINK_COMMAND_TIMEOUT, nullptr, 4); },
                 "pUiRegisterData is not valid.");
    // Four bytes are needed, so two are refused on write with the "to small" text.
    ExpectThrows([&] { device.OnRegisterWrite(CDeviceGEV::REG_HEARTBEAT_TIMEOUT, two, 2); },
                 "uiRegisterDataSize is to small");
    ExpectThrows([&] { device.OnRegisterRead(CDeviceGEV::REG_HEARTBEAT_TIMEOUT, nullptr, 4); },
                 "pUiRegisterData is not valid.");
    // A read needs exactly the register's size, so a different size is refused with its own text.
    ExpectThrows([&] { device.OnRegisterRead(CDeviceGEV::REG_INTERFACE_LINK_SPEED, two, 2); },
                 "uiRegisterDataSize not match needed size");
    // An address the device level does not serve returns false instead of throwing.
    EXPECT_FALSE(device.OnRegisterRead(0xB00, four, 4)) << "not a register of this level";
    // No camera: the channel's operations fail with the register's text.
    ExpectThrows([&] { device.OnRegisterWrite(CDeviceGEV::REG_HEARTBEAT_TIMEOUT, four, 4); },
                 "Failed to set device module register 0x00000A30: Uninitialized status (0xE100001E)");
}

TEST_F(GevModulesTest, TheConnectionGuardSwitchKeepsOnlyTheLowByteAndChecksItsArguments) {
    auto info = std::make_shared<CDefaultInterfaceInfo>("GEV", "GEV", "GigE Vision", 0);
    auto iface = std::make_shared<CInterfaceGEV>(info, 0);
    bool8_t changed = 0;
    // The device list cannot be updated before Initialize, nor after Close at the end.
    EXPECT_EQ(iface->UpdateDeviceList(&changed, 0), GC_ERR_NOT_INITIALIZED);
    ASSERT_EQ(iface->Initialize(), GC_ERR_SUCCESS);
    auto readGuard = [&] {
        // The value is preset to 7 so that a read leaving it untouched would show up.
        uint32_t value = 7;
        size_t size = sizeof value;
        EXPECT_EQ(iface->ReadPort(CInterfaceGEV::REG_CONNECTION_GUARD_ENABLE, &value, &size), GC_ERR_SUCCESS);
        return value;
    };
    // 0x100 has a zero low byte and reads back as 0. 0x101 reads back as 1, and any other value is
    // stored only as on or off.
    for (const uint32_t written : {1u, 0x100u, 0x101u, 0u}) {
        size_t size = sizeof written;
        ASSERT_EQ(iface->WritePort(CInterfaceGEV::REG_CONNECTION_GUARD_ENABLE, &written, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(readGuard(), (written & 0xFF) != 0 ? 1u : 0u) << written;
    }
    uint8_t five[5] = {1};
    uint8_t two[2] = {};
    ExpectThrows([&] { iface->OnRegisterWrite(CInterfaceGEV::REG_CONNECTION_GUARD_ENABLE, nullptr, 4); },
                 "pUiRegisterData is not valid.");
    // Writes accept at most four bytes, so five are refused.
    ExpectThrows([&] { iface->OnRegisterWrite(CInterfaceGEV::REG_CONNECTION_GUARD_ENABLE, five, 5); },
                 "uiRegisterDataSize is not valid.");
    ExpectThrows([&] { iface->OnRegisterRead(CInterfaceGEV::REG_CONNECTION_GUARD_ENABLE, two, 2); },
                 "uiRegisterDataSize not match needed size");
    iface->Close();
    EXPECT_EQ(iface->UpdateDeviceList(&changed, 0), GC_ERR_NOT_INITIALIZED);
}

}  // namespace
