// ProducerTest.cti loaded as a consumer loads a producer (dlopen, every GenTL function
// bound by name), with the helpers the end-to-end tests share.
#pragma once

#include "GenTLLibrary.h"
#include "TestProducerControl.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_producer_tests {

// These identifiers must match what the producer enumerates. OpenInterface opens kInterfaceId, and
// the tests open the two devices by these IDs.
inline constexpr const char* kInterfaceId = "TestInterface0";
inline constexpr const char* kDevice1 = "Korvel Nivra-Q4 (TP0001)";
inline constexpr const char* kDevice2 = "Korvel Nivra-Q4 (TP0002)";

// Each test gets a freshly loaded producer in SetUp, which TearDown closes and unloads.
// OpenInterface fills tl and iface, so it must run before OpenDevice, which uses iface.
class TestProducerSession : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable is cleared before the library loads, so a value set in the environment
        // running the tests does not carry into this session's producer.
        unsetenv("NIVRA_TEST_DEVICES");
        library = std::make_unique<gentl_probe::GenTLLibrary>(testing_support::BuildTreePath(TEST_PRODUCER_PATH));
        // The library is loaded already; this takes a second reference to bind the extras.
        extras = ::dlopen(testing_support::BuildTreePath(TEST_PRODUCER_PATH), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(extras, nullptr);
        loseDevice = reinterpret_cast<PTestProducerLoseDevice>(::dlsym(extras, "TestProducerLoseDevice"));
        addDevice = reinterpret_cast<PTestProducerAddDevice>(::dlsym(extras, "TestProducerAddDevice"));
        ASSERT_NE(loseDevice, nullptr);
        ASSERT_NE(addDevice, nullptr);
        // Every later GenTL call in a test assumes this succeeded. ASSERT stops the test here if
        // it did not.
        ASSERT_EQ(gentl()->GCInitLib(), GC_ERR_SUCCESS);
    }

    // Teardown runs in reverse order of setup. TLClose is called only if OpenInterface opened a
    // TL, GCCloseLib runs before either reference to the library is dropped, and library.reset()
    // releases the last one. Return codes are not checked.
    void TearDown() override {
        if (tl)
            gentl()->TLClose(tl);
        gentl()->GCCloseLib();
        if (extras)
            ::dlclose(extras);
        library.reset();
    }

    // This dereferences library, so it is valid only between SetUp and TearDown.
    const gentl_probe::GenTLLibrary& gentl() const { return *library; }

    // TLOpen, the interface list and the test interface opened.
    void OpenInterface() {
        ASSERT_EQ(gentl()->TLOpen(&tl), GC_ERR_SUCCESS);
        bool8_t changed = 0;
        ASSERT_EQ(gentl()->TLUpdateInterfaceList(tl, &changed, 100), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl()->TLOpenInterface(tl, kInterfaceId, &iface), GC_ERR_SUCCESS);
    }

    // It uses EXPECT rather than ASSERT, so on failure the test continues with a null handle, and
    // the caller's later calls on it fail in turn.
    DEV_HANDLE OpenDevice(const char* id, DEVICE_ACCESS_FLAGS flags = DEVICE_ACCESS_CONTROL) {
        DEV_HANDLE device = nullptr;
        EXPECT_EQ(gentl()->IFOpenDevice(iface, id, flags, &device), GC_ERR_SUCCESS) << id;
        return device;
    }

    uint32_t ReadU32(void* port, uint64_t address) {
        uint8_t bytes[4] = {};
        size_t size = sizeof bytes;
        EXPECT_EQ(gentl()->GCReadPort(port, address, bytes, &size), GC_ERR_SUCCESS) << std::hex << address;
        // The register is read little-endian: bytes {02,00,00,00} give 2. The cast on the top byte
        // keeps that shift unsigned, since a byte of 0x80 or more moved 24 places does not fit a
        // positive int.
        return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
    void WriteU32(void* port, uint64_t address, uint32_t value) {
        // The value is split least significant byte first, the inverse of ReadU32. For example, 2
        // is written as {02,00,00,00}.
        const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        size_t size = sizeof bytes;
        EXPECT_EQ(gentl()->GCWritePort(port, address, bytes, &size), GC_ERR_SUCCESS) << std::hex << address;
    }
    std::string ReadText(void* port, uint64_t address, size_t length) {
        // One extra NUL keeps the result terminated even when the port fills all `length` bytes.
        // Conversion to std::string stops at the first NUL the port returns.
        std::vector<char> text(length + 1, '\0');
        size_t size = length;
        EXPECT_EQ(gentl()->GCReadPort(port, address, text.data(), &size), GC_ERR_SUCCESS) << std::hex << address;
        return text.data();
    }

    // The GenApi document of a module port, read from the address its first URL names.
    std::string ReadDocument(void* port) {
        char url[512] = {};
        size_t size = sizeof url;
        INFO_DATATYPE type = 0;
        EXPECT_EQ(gentl()->GCGetPortURLInfo(port, 0, URL_INFO_URL, &type, url, &size), GC_ERR_SUCCESS);
        // local:///<file>;<hex address>;<hex size>
        const std::string text(url);
        const size_t first = text.find(';');
        const size_t second = text.find(';', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            throw std::runtime_error("unexpected URL " + text);
        const uint64_t address = std::stoull(text.substr(first + 1, second - first - 1), nullptr, 16);
        const uint64_t length = std::stoull(text.substr(second + 1), nullptr, 16);
        // The extra byte is the terminator. size is set to the length alone, so the port never
        // writes into that byte.
        std::vector<char> document(length + 1, '\0');
        size = length;
        EXPECT_EQ(gentl()->GCReadPort(port, address, document.data(), &size), GC_ERR_SUCCESS);
        return document.data();
    }

    // The <Address> of the register node `name` in a GenApi document.
    static uint64_t AddressOf(const std::string& document, const std::string& name) {
        // It searches for the node's Name attribute and takes the first <Address> after it. When
        // any search misses, npos passes through both ternaries to close, so one check covers all
        // three.
        const size_t node = document.find("Name=\"" + name + "\"");
        const size_t open = node == std::string::npos ? node : document.find("<Address>", node);
        const size_t close = open == std::string::npos ? open : document.find("</Address>", open);
        if (close == std::string::npos)
            throw std::runtime_error("no register node " + name);
        const size_t start = open + std::string("<Address>").size();
        // With base 16, stoull accepts an optional 0x prefix. For example, "0x1000" and "1000"
        // both give 4096.
        return std::stoull(document.substr(start, close - start), nullptr, 16);
    }

    int32_t DeviceAccessStatus(DEV_HANDLE device) {
        // status starts at -1, and that is what the caller gets if DevGetInfo fails without
        // writing it.
        int32_t status = -1;
        INFO_DATATYPE type = 0;
        size_t size = sizeof status;
        EXPECT_EQ(gentl()->DevGetInfo(device, DEVICE_INFO_ACCESS_STATUS, &type, &status, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(type, INFO_DATATYPE_INT32);
        return status;
    }

    std::unique_ptr<gentl_probe::GenTLLibrary> library;
    // This is the second dlopen reference, owned by the fixture and released in TearDown after
    // GCCloseLib.
    void* extras = nullptr;
    // These are the producer's test hooks, resolved by name in SetUp. They stay null if the
    // library does not export them, and SetUp asserts against that.
    PTestProducerLoseDevice loseDevice = nullptr;
    PTestProducerAddDevice addDevice = nullptr;
    TL_HANDLE tl = nullptr;
    IF_HANDLE iface = nullptr;
};

// With the device-lost module event: arming, waiting and checking the record.
class DeviceLostFixture : public TestProducerSession {
protected:
    // Arms EventNotification for DeviceLost at the addresses of DeviceGEV.xml.
    void ArmDeviceLost(DEV_HANDLE device, uint32_t notification) {
        // The document is read from the device each time, so the addresses come from the
        // producer's own XML instead of constants.
        const std::string document = ReadDocument(device);
        eventSelector = AddressOf(document, "EventSelector_Reg");
        eventNotification = AddressOf(document, "EventNotification_Reg");
        // The selector is written first, so the notification write that follows applies to the
        // DeviceLost entry.
        WriteU32(device, eventSelector, 0);  // DeviceLost
        WriteU32(device, eventNotification, notification);
    }

    // Waits for the next event; returns its status and fills the record.
    GC_ERROR NextEvent(EVENT_HANDLE event, std::vector<uint8_t>& record, uint64_t timeoutMs) {
        // The buffer holds 64 bytes, and size goes in as the capacity and comes back as the record
        // length. On any failure the record is emptied, so a previous record cannot be checked
        // again by mistake.
        record.assign(64, 0);
        size_t size = record.size();
        const GC_ERROR status = gentl()->EventGetData(event, record.data(), &size, timeoutMs);
        record.resize(status == GC_ERR_SUCCESS ? size : 0);
        return status;
    }

    // The record must carry the same identifier as text and as a number, and a value exactly 4
    // bytes long.
    void ExpectDeviceLostRecord(EVENT_HANDLE event, const std::vector<uint8_t>& record) {
        INFO_DATATYPE type = 0;
        char id[16] = {};
        size_t size = sizeof id;
        ASSERT_EQ(gentl()->EventGetDataInfo(event, record.data(), record.size(), EVENT_DATA_ID, &type, id, &size),
                  GC_ERR_SUCCESS);
        EXPECT_STREQ(id, "1234");
        uint64_t numeric = 0;
        size = sizeof numeric;
        ASSERT_EQ(gentl()->EventGetDataInfo(event, record.data(), record.size(), EVENT_DATA_NUMID, &type, &numeric,
                                             &size),
                  GC_ERR_SUCCESS);
        EXPECT_EQ(numeric, 0x1234u);
        uint32_t value = 0;
        size = sizeof value;
        ASSERT_EQ(gentl()->EventGetDataInfo(event, record.data(), record.size(), EVENT_DATA_VALUE, &type, &value,
                                             &size),
                  GC_ERR_SUCCESS);
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(value, 0x1234u);
    }

    // ArmDeviceLost fills both fields; they are 0 until then. Tests must arm before they read or
    // write eventNotification.
    uint64_t eventSelector = 0;
    uint64_t eventNotification = 0;
};

}  // namespace test_producer_tests
