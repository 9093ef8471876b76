/*
 * Exercises CDefaultDevice through ScriptedDevice, a subclass that supplies stream entries, a port
 * info and mock streams behind them. Most tests go through the port: ReadPort and WritePort reach
 * the register map that Initialize declares. The tests cover the identity texts, the stream
 * selector and its stream ID, event notification state, and the served device document. Other
 * tests call the stream, close and event methods directly. The fixture builds a control-access
 * device with one stream, Stream0, before each test. Teardown clears the global HandleRegistry,
 * because opened streams, the device and module events are registered there.
 */
#include "framework/DefaultDevice.h"

#include "ModuleDoubles.h"
#include "api/HandleRegistry.h"
#include "framework/DeviceInfo.h"
#include "framework/InfoCopy.h"
#include "framework/ModuleEventSlot.h"
#include "host/EmbeddedXml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::NiceMock;
using ::testing::Return;

// Answers only STREAM_INFO_ID, reporting every other info command as not implemented; Clone builds
// a new entry with the same ID.
class StreamInfo : public IEnumerationInfo {
public:
    explicit StreamInfo(std::string streamId) : id(std::move(streamId)) {}
    GC_ERROR GetInfo(uint32_t cmd, INFO_DATATYPE* type, void* buffer, size_t* size) override {
        if (cmd == STREAM_INFO_ID)
            return CopyInfoString(type, buffer, size, id.c_str(), "STREAM_INFO_ID");
        return InfoNotImplemented(type, size);
    }
    GC_ERROR GetPrivateInfo(uint32_t, INFO_DATATYPE* type, void*, size_t* size) override {
        return InfoNotImplemented(type, size);
    }
    const char* GetID() override { return id.c_str(); }
    std::shared_ptr<IEnumerationInfo> Clone() override { return std::make_shared<StreamInfo>(id); }

private:
    std::string id;
};

// These strings are what RegistersAfterInitialize and the ID checks read back.
std::shared_ptr<CDefaultDeviceInfo> MakeDeviceInfo() {
    return std::make_shared<CDefaultDeviceInfo>("Korvel Nivra-Q4 (S1)", "Korvel", "Nivra-Q4", "GEV", "Nivra-Q4 (S1)",
                                                1, 0, "product", "manufacturer", "S1", "1.2.3", "left camera");
}

// A device with the stream entries the test asks for and mock streams behind them.
class ScriptedDevice : public CDefaultDevice {
public:
    ScriptedDevice(std::shared_ptr<IEnumerationInfo> deviceInfo, int32_t flags, std::vector<std::string> streamIds,
                   std::string portId = "Korvel nivra GenTL Device Port")
        : CDefaultDevice(std::move(deviceInfo), 0x20, flags), ids(std::move(streamIds)), port(std::move(portId)) {}
    // The event slot is shut down in the destructor body, before the slot member and the base
    // device are destroyed.
    ~ScriptedDevice() override { moduleEvent.Shutdown(); }

    // Holds the recursive lock across the base Initialize and the stream setup, so the base may
    // take it again. The selector maximum is the last stream index: three streams give 2, and no
    // streams give 0.
    GC_ERROR Initialize() override {
        std::lock_guard<std::recursive_mutex> guard(lock);
        const GC_ERROR status = CDefaultDevice::Initialize();
        if (status != GC_ERR_SUCCESS)
            return status;
        for (const auto& id : ids)
            streams.emplace_back(std::make_shared<StreamInfo>(id));
        registerMap.WriteUInt32(REG_STREAM_SELECTOR, 0);
        registerMap.WriteUInt32(REG_STREAM_SELECTOR_MAX, streams.empty() ? 0u : uint32_t(streams.size() - 1));
        return GC_ERR_SUCCESS;
    }
    // Uses the port ID given to the constructor, so a test can build a device with a different
    // port.
    void CreatePortInfo() override {
        portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE, port, "TLDevice",
                                                      "DevicePort", "Korvel", "model", "1.0", "GEV");
    }
    GC_ERROR GetPort(PORT_HANDLE*) override { return GC_ERR_NOT_IMPLEMENTED; }
    // Each call makes a new mock stream and records it in created so tests can set expectations on
    // it. at() throws for an index with no entry, and the returned handle comes from the global
    // registry.
    GC_ERROR CreateDataStream(uint64_t index, DS_HANDLE* phDataStream) override {
        auto stream = std::make_shared<NiceMock<MockStream>>();
        created.push_back(stream);
        streams.at(index).module = stream;
        *phDataStream = HandleToPointer<DS_HANDLE>(HandleRegistry::Instance().AddModule(stream));
        return GC_ERR_SUCCESS;
    }
    // Returns whether the device-lost event was delivered through this device's own slot.
    bool ReportLoss() { return DeliverDeviceLost(moduleEvent); }

    std::vector<std::string> ids;
    std::string port;
    std::vector<std::shared_ptr<NiceMock<MockStream>>> created;
    CModuleEventSlot moduleEvent;
};

class DefaultDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Make(DEVICE_ACCESS_CONTROL, {"Stream0"}); }
    void TearDown() override { HandleRegistry::Clear(); }

    // Replaces the fixture's device; the ASSERT inside returns only from this helper, not from the
    // test.
    void Make(int32_t flags, std::vector<std::string> streamIds) {
        device = std::make_shared<ScriptedDevice>(MakeDeviceInfo(), flags, std::move(streamIds));
        ASSERT_EQ(device->Initialize(), GC_ERR_SUCCESS);
    }
    uint32_t ReadU32(uint64_t address) {
        uint8_t bytes[4] = {};
        size_t size = sizeof bytes;
        EXPECT_EQ(device->ReadPort(address, bytes, &size), GC_ERR_SUCCESS);
        // The register bytes are little-endian. The top byte is widened to uint32_t before the
        // 24-bit shift so a value of 0x80 or more does not shift into an int's sign bit.
        return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
    std::string ReadText(uint64_t address, size_t length) {
        // One extra zero byte keeps the text terminated even when the read fills all length bytes.
        std::vector<char> text(length + 1, '\0');
        size_t size = length;
        EXPECT_EQ(device->ReadPort(address, text.data(), &size), GC_ERR_SUCCESS);
        return text.data();
    }
    void WriteU32(uint64_t address, uint32_t value) {
        const auto bytes = LittleEndian32(value);
        size_t size = bytes.size();
        EXPECT_EQ(device->WritePort(address, bytes.data(), &size), GC_ERR_SUCCESS);
    }

    std::shared_ptr<ScriptedDevice> device;
};

// The access status follows only the open flags, before and after Initialize, and any value
// outside the known flags gives UNKNOWN. Close resets it to UNKNOWN. The registry is cleared by
// hand because this test has no fixture.
TEST(DefaultDeviceAccessStatus, FollowsTheOpenFlags) {
    const std::pair<int32_t, int32_t> table[] = {
        {DEVICE_ACCESS_UNKNOWN, DEVICE_ACCESS_STATUS_UNKNOWN},
        {DEVICE_ACCESS_NONE, DEVICE_ACCESS_STATUS_NOACCESS},
        {DEVICE_ACCESS_READONLY, DEVICE_ACCESS_STATUS_OPEN_READONLY},
        {DEVICE_ACCESS_CONTROL, DEVICE_ACCESS_STATUS_OPEN_READWRITE},
        {DEVICE_ACCESS_EXCLUSIVE, DEVICE_ACCESS_STATUS_OPEN_READWRITE},
        {9, DEVICE_ACCESS_STATUS_UNKNOWN},
        {-1, DEVICE_ACCESS_STATUS_UNKNOWN},
        {1000, DEVICE_ACCESS_STATUS_UNKNOWN},
    };
    for (const auto& [flags, status] : table) {
        ScriptedDevice device(MakeDeviceInfo(), flags, {});
        EXPECT_EQ(device.GetAccessStatus(), status) << "flags " << flags << ", before Initialize";
        ASSERT_EQ(device.Initialize(), GC_ERR_SUCCESS);
        EXPECT_EQ(device.GetAccessStatus(), status) << "flags " << flags;
        device.Close();
        EXPECT_EQ(device.GetAccessStatus(), DEVICE_ACCESS_STATUS_UNKNOWN) << "after Close";
    }
    HandleRegistry::Clear();
}

// Text registers are 256 bytes wide except 0x950, which is 64. The stream ID register reads "No
// Stream selected" until a stream is selected. 0x94C can be written, while writing 0x940 throws
// access_error.
TEST_F(DefaultDeviceTest, RegistersAfterInitialize) {
    const std::tuple<uint64_t, size_t, const char*> texts[] = {
        {0x108, 256, "Korvel Nivra-Q4 (S1)"}, {0x208, 256, "S1"},           {0x308, 256, "Korvel"},
        {0x408, 256, "Nivra-Q4"},             {0x508, 256, "product"},      {0x608, 256, "1.2.3"},
        {0x708, 256, "manufacturer"},         {0x840, 256, "Nivra-Q4 (S1)"}, {0x950, 64, "left camera"},
        {0x008, 256, "No Stream selected"},
    };
    for (const auto& [address, length, text] : texts)
        EXPECT_EQ(ReadText(address, length), text) << std::hex << address;
    const std::pair<uint64_t, uint32_t> numbers[] = {
        {0x808, 0}, {0x9A0, 0}, {0x9A4, 0}, {0x940, 1}, {0x944, 2}, {0x948, 2}, {0x94C, 1}, {0x000, 0}, {0x004, 0},
    };
    for (const auto& [address, value] : numbers)
        EXPECT_EQ(ReadU32(address), value) << std::hex << address;
    WriteU32(0x94C, 0);
    EXPECT_EQ(ReadU32(0x94C), 0u);
    const uint8_t bytes[4] = {};
    size_t size = 4;
    EXPECT_THROW(device->WritePort(0x940, bytes, &size), CRegisterMap::access_error);
}

// The URL names the document's local file, its address 0x1000 and its size in hex. Reading that
// many bytes from 0x1000 must return the embedded document unchanged.
TEST_F(DefaultDeviceTest, ServesTheDeviceDocumentAtItsUrl) {
    uint64_t documentSize = 0;
    const char* document = getEmbeddedXml("DeviceGEV.xml", &documentSize);
    ASSERT_NE(document, nullptr);
    char url[256] = {};
    size_t size = sizeof url;
    INFO_DATATYPE type = 0;
    ASSERT_EQ(device->GetPortURLInfo(0, URL_INFO_URL, &type, url, &size), GC_ERR_SUCCESS);
    char expected[256];
    std::snprintf(expected, sizeof expected, "local:///GenTLDevice.xml;1000;%llx",
                  static_cast<unsigned long long>(documentSize));
    EXPECT_STREQ(url, expected);
    std::vector<char> bytes(documentSize);
    size = bytes.size();
    ASSERT_EQ(device->ReadPort(0x1000, bytes.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(std::memcmp(bytes.data(), document, documentSize), 0);
}

// With no device info, Initialize still succeeds: no URLs, empty texts, zero numbers and an empty
// ID. The preset 9 and 7 show that the values were really written.
TEST_F(DefaultDeviceTest, InitializeWithoutInformationOrDocument) {
    ScriptedDevice bare(nullptr, DEVICE_ACCESS_CONTROL, {}, "Unknown port");
    ASSERT_EQ(bare.Initialize(), GC_ERR_SUCCESS);
    uint32_t urls = 9;
    EXPECT_EQ(bare.GetNumPortURLs(&urls), GC_ERR_SUCCESS);
    EXPECT_EQ(urls, 0u);
    char text[257] = {};
    size_t size = 256;
    EXPECT_EQ(bare.ReadPort(0x108, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "");
    uint32_t value = 7;
    size = 4;
    EXPECT_EQ(bare.ReadPort(0x808, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(bare.GetID(), "");
}

// A second Initialize declares the registers again, and the first one, 0x108 = 264, is refused.
TEST_F(DefaultDeviceTest, SecondInitializeFails) {
    try {
        device->Initialize();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Register 264 already declared.");
    }
}

// A selector write outside the stream range is stored but leaves the ID text alone. Only a valid
// index updates it, e.g. 2 of streams A, B, C gives "C".
TEST_F(DefaultDeviceTest, StreamSelectorAndStreamId) {
    EXPECT_EQ(ReadText(0x008, 256), "No Stream selected") << "unchecked writes do not update it";
    WriteU32(0x000, 5);
    EXPECT_EQ(ReadU32(0x000), 5u);
    EXPECT_EQ(ReadText(0x008, 256), "No Stream selected");
    WriteU32(0x000, 0);
    EXPECT_EQ(ReadText(0x008, 256), "Stream0");
    EXPECT_EQ(ReadU32(0x004), 0u);
    Make(DEVICE_ACCESS_CONTROL, {"A", "B", "C"});
    EXPECT_EQ(ReadU32(0x004), 2u);
    WriteU32(0x000, 2);
    EXPECT_EQ(ReadText(0x008, 256), "C");
}

// The size query counts the terminator: "Stream0" needs 7 + 1 = 8. With 7 the call answers
// BUFFER_TOO_SMALL and leaves the size at 7.
TEST_F(DefaultDeviceTest, StreamIdQueries) {
    uint32_t count = 0;
    EXPECT_EQ(device->GetNumDataStreams(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    size_t size = 0;
    EXPECT_EQ(device->GetDataStreamID(0, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 8u);
    char text[16] = {};
    size = 7;
    EXPECT_EQ(device->GetDataStreamID(0, text, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 7u);
    size = 8;
    EXPECT_EQ(device->GetDataStreamID(0, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "Stream0");
    EXPECT_EQ(device->GetDataStreamID(1, text, &size), GC_ERR_INVALID_INDEX);
    EXPECT_EQ(device->GetDataStreamID(0, text, nullptr), GC_ERR_INVALID_PARAMETER);
}

// A stream can be open only once at a time, and an unknown ID is an invalid parameter. Closing
// calls the mock's Close once, after which the stream can be opened again.
TEST_F(DefaultDeviceTest, OpenAndCloseStreams) {
    DS_HANDLE handle = nullptr;
    EXPECT_EQ(device->CloseDataStream("Stream0"), GC_ERR_INVALID_PARAMETER) << "never opened";
    ASSERT_EQ(device->OpenDataStream("Stream0", &handle), GC_ERR_SUCCESS);
    EXPECT_EQ(device->OpenDataStream("Stream0", &handle), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(device->OpenDataStream("Other", &handle), GC_ERR_INVALID_PARAMETER);
    EXPECT_CALL(*device->created.at(0), Close()).Times(1);
    EXPECT_EQ(device->CloseDataStream("Stream0"), GC_ERR_SUCCESS);
    EXPECT_EQ(device->CloseDataStream("Other"), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(device->OpenDataStream("Stream0", &handle), GC_ERR_SUCCESS);
}

// Without Initialize, every stream call answers NOT_INITIALIZED, while the access status and ID,
// which come from the info and flags, are already available.
TEST_F(DefaultDeviceTest, ClosedDeviceAnswersNotInitialized) {
    ScriptedDevice closed(MakeDeviceInfo(), DEVICE_ACCESS_READONLY, {"S"});
    uint32_t count = 0;
    EXPECT_EQ(closed.GetNumDataStreams(&count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(closed.GetAccessStatus(), DEVICE_ACCESS_STATUS_OPEN_READONLY);
    EXPECT_EQ(closed.GetID(), "Korvel Nivra-Q4 (S1)");
    size_t size = 0;
    EXPECT_EQ(closed.GetDataStreamID(0, nullptr, &size), GC_ERR_NOT_INITIALIZED);
    DS_HANDLE handle = nullptr;
    EXPECT_EQ(closed.OpenDataStream("S", &handle), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(closed.CloseDataStream("S"), GC_ERR_NOT_INITIALIZED);
}

// An exception thrown by a stream's Close does not stop the device from closing. Close also
// removes the device's own handle from the registry and empties its status, ID, streams and URLs.
TEST_F(DefaultDeviceTest, CloseEmptiesEverythingAndRemovesTheHandle) {
    DS_HANDLE stream = nullptr;
    ASSERT_EQ(device->OpenDataStream("Stream0", &stream), GC_ERR_SUCCESS);
    EXPECT_CALL(*device->created.at(0), Close()).WillOnce([] { throw std::runtime_error("ignored"); });
    const GenTLHandle own = HandleRegistry::Instance().AddModule(device);
    device->SetHandle(own);
    device->Close();
    EXPECT_EQ(HandleRegistry::Instance().FindModule(own), nullptr);
    EXPECT_EQ(device->GetAccessStatus(), 0);
    EXPECT_EQ(device->GetID(), "");
    uint32_t count = 0;
    EXPECT_EQ(device->GetNumDataStreams(&count), GC_ERR_NOT_INITIALIZED);
    uint32_t urls = 0;
    EXPECT_EQ(device->GetNumPortURLs(&urls), GC_ERR_NOT_INITIALIZED);
}

// kNotificationOnce reads back as 2. The first removal check consumes it and sets the register to
// 0, so the second check is false.
TEST_F(DefaultDeviceTest, EventNotificationOnceReportsOnce) {
    WriteU32(0x9A4, CDefaultDevice::kNotificationOnce);
    EXPECT_EQ(ReadU32(0x9A4), 2u);
    EXPECT_TRUE(device->ShouldNotifyRemoval(0));
    EXPECT_FALSE(device->ShouldNotifyRemoval(0));
    EXPECT_EQ(ReadU32(0x9A4), 0u);
}

// On reports every time, but only for event selector 0. An unknown value 7 and Off report nothing.
TEST_F(DefaultDeviceTest, EventNotificationOnReportsEveryTime) {
    WriteU32(0x9A4, CDefaultDevice::kNotificationOn);
    EXPECT_TRUE(device->ShouldNotifyRemoval(0));
    EXPECT_TRUE(device->ShouldNotifyRemoval(0));
    EXPECT_FALSE(device->ShouldNotifyRemoval(1));
    WriteU32(0x9A4, 7);
    EXPECT_FALSE(device->ShouldNotifyRemoval(0)) << "an unknown state";
    EXPECT_FALSE(device->ShouldNotifyRemoval(1));
    WriteU32(0x9A4, CDefaultDevice::kNotificationOff);
    EXPECT_FALSE(device->ShouldNotifyRemoval(0));
}

// 0x9A4 shows the state for the event chosen at 0x9A0. A write under selector 1 is kept in the
// register but does not turn on the selector 0 (DeviceLost) state, which still reads 0 afterwards.
TEST_F(DefaultDeviceTest, OtherEventSelectorKeepsTheState) {
    WriteU32(0x9A0, 1);
    WriteU32(0x9A4, 1);
    EXPECT_EQ(ReadU32(0x9A4), 1u) << "the register keeps the written value";
    EXPECT_FALSE(device->ShouldNotifyRemoval(0)) << "the DeviceLost state is unchanged";
    WriteU32(0x9A0, 0);
    EXPECT_EQ(ReadU32(0x9A4), 0u);
}

// A null data pointer, a short write and a read whose size differs from the register's size raise
// invalid_argument. Register 0x94C's callbacks return false for both read and write.
TEST_F(DefaultDeviceTest, CallbacksCheckTheirArguments) {
    uint8_t four[4] = {};
    try {
        device->OnRegisterWrite(0x000, nullptr, 4);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "pUiRegisterData is not valid.");
    }
    try {
        device->OnRegisterWrite(0x9A4, four, 2);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "uiRegisterDataSize is to small");
    }
    try {
        device->OnRegisterRead(0x000, four, 2);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "uiRegisterDataSize not match needed size");
    }
    EXPECT_FALSE(device->OnRegisterRead(0x94C, four, 4));
    EXPECT_FALSE(device->OnRegisterWrite(0x94C, four, 4));
}

// Without a registered event the report fails and Once stays armed. A second registration is
// refused while the first is active. Once a delivery succeeds, Once is spent, so the next report
// is false. The event then holds exactly one 12-byte record, and after unregistering, the event is
// gone from the registry and a second unregister is refused.
TEST_F(DefaultDeviceTest, DeviceLostNeedsARegisteredEvent) {
    WriteU32(0x9A4, CDefaultDevice::kNotificationOnce);
    EXPECT_FALSE(device->ReportLoss()) << "no module event registered";
    EXPECT_EQ(ReadU32(0x9A4), 2u) << "Once is kept for a later report";
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(device->moduleEvent.Register(&event), GC_ERR_SUCCESS);
    EXPECT_EQ(device->moduleEvent.Register(&event), GC_ERR_RESOURCE_IN_USE);
    EXPECT_TRUE(device->ReportLoss());
    EXPECT_FALSE(device->ReportLoss());

    auto registered = HandleRegistry::Instance().FindEvent(HandleFromPointer(event));
    ASSERT_NE(registered, nullptr);
    uint8_t record[20] = {};
    size_t size = sizeof record;
    ASSERT_EQ(registered->GetData(record, &size, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 12u);
    INFO_DATATYPE type = 0;
    uint64_t id = 0;
    size_t idSize = sizeof id;
    ASSERT_EQ(registered->GetDataInfo(record, size, EVENT_DATA_NUMID, &type, &id, &idSize), GC_ERR_SUCCESS);
    EXPECT_EQ(id, 0x1234u);
    uint32_t value = 0;
    size_t valueSize = sizeof value;
    ASSERT_EQ(registered->GetDataInfo(record, size, EVENT_DATA_VALUE, &type, &value, &valueSize), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(registered->GetData(record, &size, 0), GC_ERR_TIMEOUT) << "exactly one";

    EXPECT_EQ(device->moduleEvent.Unregister(), GC_ERR_SUCCESS);
    EXPECT_EQ(device->moduleEvent.Unregister(), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(HandleRegistry::Instance().FindEvent(HandleFromPointer(event)), nullptr);
}

// The removal path reads and resets the state without the module lock while the
// consumer writes it through the port: exactly one report per Once, whatever the
// interleaving. Run under ThreadSanitizer by scripts/tsan-test.
TEST_F(DefaultDeviceTest, OnceIsReportedOnceUnderConcurrentReporters) {
    // Each round re-arms Once and releases four reporters at the same moment; exactly one of them
    // may win.
    constexpr int kRounds = 200;
    constexpr int kReporters = 4;
    for (int round = 0; round < kRounds; ++round) {
        WriteU32(0x9A4, CDefaultDevice::kNotificationOnce);
        std::atomic<int> reports{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> reporters;
        for (int i = 0; i < kReporters; ++i)
            reporters.emplace_back([&] {
                // Spinning on go lines the reporters up so their checks overlap as closely as
                // possible.
                while (!go.load()) {
                }
                if (device->ShouldNotifyRemoval(0))
                    ++reports;
            });
        go = true;
        // The consumer reads the state meanwhile, under the module lock.
        const uint32_t seen = ReadU32(0x9A4);
        // The read sees 2 if it comes before the winning reporter resets the state, and 0 if it
        // comes after.
        EXPECT_TRUE(seen == 0u || seen == 2u);
        for (auto& reporter : reporters)
            reporter.join();
        EXPECT_EQ(reports.load(), 1) << "round " << round;
        EXPECT_EQ(ReadU32(0x9A4), 0u);
    }
}

// A device-lost report racing an unregistration: Once is spent exactly when the entry
// reached a registered event, never for nothing.
TEST_F(DefaultDeviceTest, OnceIsNotSpentWhenAnUnregistrationRacesTheReport) {
    // The event is registered again each round, because the previous round unregistered it.
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        EVENT_HANDLE event = nullptr;
        ASSERT_EQ(device->moduleEvent.Register(&event), GC_ERR_SUCCESS);
        WriteU32(0x9A4, CDefaultDevice::kNotificationOnce);
        std::atomic<bool> go{false};
        bool delivered = false;
        std::thread reporter([&] {
            while (!go.load()) {
            }
            // delivered is a plain bool; reading it after join is ordered because join waits for
            // the thread to finish.
            delivered = device->ReportLoss();
        });
        go = true;
        EXPECT_EQ(device->moduleEvent.Unregister(), GC_ERR_SUCCESS);
        reporter.join();
        // A delivered report spends Once (0), and a report that lost the race to Unregister leaves
        // it armed (2).
        EXPECT_EQ(ReadU32(0x9A4), delivered ? 0u : 2u) << "round " << round;
    }
}

}  // namespace
