// The interface and device modules through the C API, on ProducerTest.cti. Every test is
// one lifecycle scenario; CTest runs each in a fresh process.
#include "TestProducerSession.h"
#include "support/BlockedThread.h"

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

namespace test_producer_tests {
namespace {

using Clock = std::chrono::steady_clock;

using InterfaceAndDeviceLists = TestProducerSession;
using DeviceAccess = TestProducerSession;
using DeviceModule = TestProducerSession;

TEST_F(InterfaceAndDeviceLists, UpdateOpenAndListDevices) {
    ASSERT_EQ(gentl()->TLOpen(&tl), GC_ERR_SUCCESS);
    bool8_t changed = 0;
    ASSERT_EQ(gentl()->TLUpdateInterfaceList(tl, &changed, 100), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 1);
    uint32_t count = 0;
    ASSERT_EQ(gentl()->TLGetNumInterfaces(tl, &count), GC_ERR_SUCCESS);
    ASSERT_EQ(count, 1u);
    char id[64] = {};
    size_t size = sizeof id;
    ASSERT_EQ(gentl()->TLGetInterfaceID(tl, 0, id, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(id, kInterfaceId);
    ASSERT_EQ(gentl()->TLOpenInterface(tl, id, &iface), GC_ERR_SUCCESS);

    TL_HANDLE parent = nullptr;
    EXPECT_EQ(gentl()->IFGetParentTL(iface, &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, tl);
    INFO_DATATYPE type = 0;
    char text[128] = {};
    size = sizeof text;
    EXPECT_EQ(gentl()->IFGetInfo(iface, INTERFACE_INFO_ID, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, kInterfaceId);

    EXPECT_EQ(gentl()->IFGetNumDevices(iface, &count), GC_ERR_NOT_AVAILABLE) << "no update yet";
    ASSERT_EQ(gentl()->IFUpdateDeviceList(iface, &changed, 100), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(gentl()->IFGetNumDevices(iface, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 2u);
    size = sizeof text;
    ASSERT_EQ(gentl()->IFGetDeviceID(iface, 1, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, kDevice2);
    EXPECT_EQ(size, std::strlen(kDevice2) + 1);
    size = sizeof text;
    ASSERT_EQ(gentl()->IFGetDeviceInfo(iface, kDevice1, DEVICE_INFO_DISPLAYNAME, &type, text, &size),
              GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "Nivra-Q4 (TP0001)");
    size = sizeof text;
    EXPECT_EQ(gentl()->IFGetDeviceInfo(iface, "nobody", DEVICE_INFO_VENDOR, &type, text, &size),
              GC_ERR_INVALID_ID);

    ASSERT_EQ(gentl()->IFUpdateDeviceList(iface, &changed, 100), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 0);
    ASSERT_EQ(addDevice("Acme", "Cam", "A1"), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl()->IFUpdateDeviceList(iface, &changed, 100), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(gentl()->IFGetNumDevices(iface, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(loseDevice(kDevice1, nullptr), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl()->IFUpdateDeviceList(iface, &changed, 100), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(gentl()->IFGetNumDevices(iface, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 2u) << "a lost device that is not open leaves the list";
    EXPECT_EQ(loseDevice("nobody", nullptr), GC_ERR_INVALID_ID);
}

TEST_F(InterfaceAndDeviceLists, ScriptedDeviceListFromTheEnvironment) {
    setenv("NIVRA_TEST_DEVICES", "Acme|Cam|X1|front;Acme|Cam|X2", 1);
    OpenInterface();
    ASSERT_EQ(gentl()->IFUpdateDeviceList(iface, nullptr, 100), GC_ERR_SUCCESS);
    uint32_t count = 0;
    ASSERT_EQ(gentl()->IFGetNumDevices(iface, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 2u);
    INFO_DATATYPE type = 0;
    char text[64] = {};
    size_t size = sizeof text;
    ASSERT_EQ(gentl()->IFGetDeviceInfo(iface, "Acme Cam (X1)", DEVICE_INFO_DISPLAYNAME, &type, text, &size),
              GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "front") << "a user-defined name is the display name";
}

TEST_F(InterfaceAndDeviceLists, SelectedDeviceRegistersAtTheAddressesOfInterfaceXml) {
    OpenInterface();
    const std::string document = ReadDocument(iface);
    ASSERT_NE(document.find("<RegisterDescription"), std::string::npos);
    const uint64_t selector = AddressOf(document, "DeviceSelector_Reg");
    const uint64_t selectorMax = AddressOf(document, "DeviceSelectorMax_Reg");
    const uint64_t deviceId = AddressOf(document, "DeviceID_Reg");
    const uint64_t vendor = AddressOf(document, "DeviceVendorName_Reg");
    const uint64_t model = AddressOf(document, "DeviceModelName_Reg");
    const uint64_t serial = AddressOf(document, "DeviceSerialNumber_Reg");
    const uint64_t accessStatus = AddressOf(document, "DeviceAccessStatus_Reg");
    const uint64_t updateList = AddressOf(document, "UpdateDeviceList_Reg");
    EXPECT_EQ(ReadText(iface, AddressOf(document, "InterfaceID_Reg"), 256), kInterfaceId);

    EXPECT_EQ(ReadU32(iface, selector), 0u);
    EXPECT_EQ(ReadText(iface, deviceId, 256), "No device selected");
    EXPECT_EQ(ReadText(iface, vendor, 64), "No device selected");
    EXPECT_EQ(ReadText(iface, serial, 64), "No Device selected");

    WriteU32(iface, updateList, 1);  // DeviceUpdateList command
    EXPECT_EQ(ReadU32(iface, selectorMax), 1u);
    uint32_t count = 0;
    ASSERT_EQ(gentl()->IFGetNumDevices(iface, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 2u);

    WriteU32(iface, selector, 1);
    EXPECT_EQ(ReadU32(iface, selector), 1u);
    EXPECT_EQ(ReadText(iface, deviceId, 256), kDevice2);
    EXPECT_EQ(ReadText(iface, vendor, 64), "Korvel");
    EXPECT_EQ(ReadText(iface, model, 64), "Nivra-Q4");
    EXPECT_EQ(ReadText(iface, serial, 64), "TP0002");
    EXPECT_EQ(ReadU32(iface, accessStatus), 0u);

    DEV_HANDLE device = OpenDevice(kDevice2, DEVICE_ACCESS_READONLY);
    EXPECT_EQ(ReadU32(iface, accessStatus), static_cast<uint32_t>(DEVICE_ACCESS_STATUS_OPEN_READONLY));

    WriteU32(iface, selector, 9);
    EXPECT_EQ(ReadU32(iface, selector), 9u);
    EXPECT_EQ(ReadText(iface, deviceId, 256), "No Device selected");
    EXPECT_EQ(ReadText(iface, vendor, 64), "No Device selected");
    EXPECT_EQ(ReadU32(iface, accessStatus), 0u);
    ASSERT_EQ(gentl()->IFUpdateDeviceList(iface, nullptr, 100), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadU32(iface, selector), 1u);

    uint8_t bytes[4] = {};
    size_t size = sizeof bytes;
    EXPECT_EQ(gentl()->GCWritePort(iface, selectorMax, bytes, &size), GC_ERR_ACCESS_DENIED);
    EXPECT_EQ(gentl()->DevClose(device), GC_ERR_SUCCESS);
}

TEST_F(DeviceAccess, OpenWithEachAccessFlag) {
    OpenInterface();
    const std::pair<DEVICE_ACCESS_FLAGS, int32_t> table[] = {
        {DEVICE_ACCESS_UNKNOWN, DEVICE_ACCESS_STATUS_UNKNOWN},
        {DEVICE_ACCESS_NONE, DEVICE_ACCESS_STATUS_NOACCESS},
        {DEVICE_ACCESS_READONLY, DEVICE_ACCESS_STATUS_OPEN_READONLY},
        {DEVICE_ACCESS_CONTROL, DEVICE_ACCESS_STATUS_OPEN_READWRITE},
        {DEVICE_ACCESS_EXCLUSIVE, DEVICE_ACCESS_STATUS_OPEN_READWRITE},
        {DEVICE_ACCESS_CUSTOM_ID, DEVICE_ACCESS_STATUS_UNKNOWN},
    };
    for (const auto& [flags, expected] : table) {
        SCOPED_TRACE(flags);
        DEV_HANDLE device = nullptr;
        ASSERT_EQ(gentl()->IFOpenDevice(iface, kDevice1, flags, &device), GC_ERR_SUCCESS);
        EXPECT_EQ(DeviceAccessStatus(device), expected);
        int32_t viaInterface = -1;
        INFO_DATATYPE type = 0;
        size_t size = sizeof viaInterface;
        EXPECT_EQ(gentl()->IFGetDeviceInfo(iface, kDevice1, DEVICE_INFO_ACCESS_STATUS, &type, &viaInterface, &size),
                  GC_ERR_SUCCESS);
        EXPECT_EQ(viaInterface, expected) << "the open module's status";
        IF_HANDLE parent = nullptr;
        EXPECT_EQ(gentl()->DevGetParentIF(device, &parent), GC_ERR_SUCCESS);
        EXPECT_EQ(parent, iface);
        DEV_HANDLE again = nullptr;
        EXPECT_EQ(gentl()->IFOpenDevice(iface, kDevice1, flags, &again), GC_ERR_RESOURCE_IN_USE);
        EXPECT_EQ(gentl()->DevClose(device), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl()->DevClose(device), GC_ERR_INVALID_HANDLE);
    }
    int32_t status = -1;
    INFO_DATATYPE type = 0;
    size_t size = sizeof status;
    EXPECT_EQ(gentl()->IFGetDeviceInfo(iface, kDevice1, DEVICE_INFO_ACCESS_STATUS, &type, &status, &size),
              GC_ERR_SUCCESS);
    EXPECT_EQ(status, DEVICE_ACCESS_STATUS_READWRITE) << "closed: the listed device's status";

    DEV_HANDLE device = nullptr;
    EXPECT_EQ(gentl()->IFOpenDevice(iface, kDevice1, static_cast<DEVICE_ACCESS_FLAGS>(5), &device),
              GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl()->IFOpenDevice(iface, kDevice1, static_cast<DEVICE_ACCESS_FLAGS>(999), &device),
              GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl()->IFOpenDevice(iface, "nobody", DEVICE_ACCESS_CONTROL, &device), GC_ERR_INVALID_ID);
}

TEST_F(DeviceAccess, DeviceInfoAnswersThroughTheParent) {
    OpenInterface();
    DEV_HANDLE device = OpenDevice(kDevice1);
    INFO_DATATYPE type = 0;
    char text[64] = {};
    size_t size = sizeof text;
    ASSERT_EQ(gentl()->DevGetInfo(device, DEVICE_INFO_SERIAL_NUMBER, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "TP0001");
    size = 0;
    EXPECT_EQ(gentl()->DevGetInfo(device, DEVICE_INFO_ACCESS_STATUS, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(gentl()->DevClose(device), GC_ERR_SUCCESS);
}

// IDs have no length limit: a device whose ID is longer than any fixed text buffer still
// answers its information and closes.
TEST_F(DeviceAccess, ADeviceWithAVeryLongIdOpensAnswersAndCloses) {
    const std::string serial(1500, 'S');
    setenv("NIVRA_TEST_DEVICES", ("Acme|Cam|" + serial).c_str(), 1);
    OpenInterface();
    ASSERT_EQ(gentl()->IFUpdateDeviceList(iface, nullptr, 100), GC_ERR_SUCCESS);
    const std::string id = "Acme Cam (" + serial + ")";
    DEV_HANDLE device = OpenDevice(id.c_str());
    ASSERT_NE(device, nullptr);
    INFO_DATATYPE type = 0;
    size_t size = 0;
    ASSERT_EQ(gentl()->DevGetInfo(device, DEVICE_INFO_ID, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, id.size() + 1);
    std::string text(size, '\0');
    ASSERT_EQ(gentl()->DevGetInfo(device, DEVICE_INFO_ID, &type, text.data(), &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text.c_str(), id.c_str());
    EXPECT_EQ(gentl()->DevClose(device), GC_ERR_SUCCESS);
}

TEST_F(DeviceModule, RegistersStreamsAndRemotePort) {
    OpenInterface();
    DEV_HANDLE device = OpenDevice(kDevice2);
    const std::string document = ReadDocument(device);
    ASSERT_NE(document.find("EventDeviceLostPort"), std::string::npos);
    EXPECT_EQ(ReadText(device, AddressOf(document, "DeviceID_Reg"), 256), kDevice2);
    EXPECT_EQ(ReadText(device, AddressOf(document, "DeviceVendorName_Reg"), 256), "Korvel");
    EXPECT_EQ(ReadText(device, AddressOf(document, "DeviceModelName_Reg"), 256), "Nivra-Q4");
    EXPECT_EQ(ReadText(device, AddressOf(document, "DeviceSerialNumber_Reg"), 256), "TP0002");
    EXPECT_EQ(ReadU32(device, AddressOf(document, "DeviceAccessStatus_Reg")), 1u);
    EXPECT_EQ(ReadU32(device, AddressOf(document, "DeviceType_Reg")), 0u);

    const uint64_t streamSelector = AddressOf(document, "StreamSelector_Reg");
    const uint64_t streamId = AddressOf(document, "StreamID_Reg");
    EXPECT_EQ(ReadU32(device, AddressOf(document, "StreamSelectorMax_Reg")), 0u);
    EXPECT_EQ(ReadText(device, streamId, 256), "No Stream selected");
    WriteU32(device, streamSelector, 0);
    EXPECT_EQ(ReadText(device, streamId, 256), "Stream0");
    WriteU32(device, streamSelector, 3);
    EXPECT_EQ(ReadU32(device, streamSelector), 3u);
    EXPECT_EQ(ReadText(device, streamId, 256), "No Stream selected");

    uint32_t streams = 0;
    ASSERT_EQ(gentl()->DevGetNumDataStreams(device, &streams), GC_ERR_SUCCESS);
    EXPECT_EQ(streams, 1u);
    char text[32] = {};
    size_t size = sizeof text;
    ASSERT_EQ(gentl()->DevGetDataStreamID(device, 0, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "Stream0");
    DS_HANDLE stream = nullptr;
    EXPECT_EQ(gentl()->DevOpenDataStream(device, "Other", &stream), GC_ERR_INVALID_PARAMETER);
    ASSERT_EQ(gentl()->DevOpenDataStream(device, "Stream0", &stream), GC_ERR_SUCCESS);
    DS_HANDLE again = nullptr;
    EXPECT_EQ(gentl()->DevOpenDataStream(device, "Stream0", &again), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(gentl()->DSClose(stream), GC_ERR_SUCCESS);

    PORT_HANDLE remote = nullptr;
    ASSERT_EQ(gentl()->DevGetPort(device, &remote), GC_ERR_SUCCESS);
    ASSERT_NE(remote, nullptr);
    WriteU32(remote, 0x10, 0xCAFE);
    EXPECT_EQ(ReadU32(remote, 0x10), 0xCAFEu);

    ASSERT_EQ(gentl()->DevClose(device), GC_ERR_SUCCESS);
    size = 4;
    uint32_t value = 0;
    EXPECT_EQ(gentl()->GCReadPort(remote, 0x10, &value, &size), GC_ERR_INVALID_HANDLE)
        << "the remote port goes with its device";
}

using DeviceLostEvents = DeviceLostFixture;
using CloseCascade = DeviceLostFixture;

TEST_F(DeviceLostEvents, OnceDeliversExactlyOneEvent) {
    OpenInterface();
    DEV_HANDLE device = OpenDevice(kDevice1);
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    EVENT_HANDLE second = nullptr;
    EXPECT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &second), GC_ERR_RESOURCE_IN_USE);
    ArmDeviceLost(device, 2);  // Once
    EXPECT_EQ(ReadU32(device, eventNotification), 2u);

    int32_t delivered = -1;
    ASSERT_EQ(loseDevice(kDevice1, &delivered), GC_ERR_SUCCESS);
    EXPECT_EQ(delivered, 1);
    ASSERT_EQ(loseDevice(kDevice1, &delivered), GC_ERR_SUCCESS);
    EXPECT_EQ(delivered, 0) << "Once has switched itself off";
    EXPECT_EQ(ReadU32(device, eventNotification), 0u);

    std::vector<uint8_t> record;
    ASSERT_EQ(NextEvent(event, record, 1000), GC_ERR_SUCCESS);
    EXPECT_EQ(record.size(), 12u);
    ExpectDeviceLostRecord(event, record);
    EXPECT_EQ(NextEvent(event, record, 200), GC_ERR_TIMEOUT) << "exactly one event";

    INFO_DATATYPE type = 0;
    int32_t eventType = 0;
    size_t size = sizeof eventType;
    EXPECT_EQ(gentl()->EventGetInfo(event, EVENT_EVENT_TYPE, &type, &eventType, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(eventType, EVENT_MODULE);

    EXPECT_EQ(gentl()->GCUnregisterEvent(device, EVENT_MODULE), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl()->EventGetData(event, nullptr, &size, 0), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl()->DevClose(device), GC_ERR_SUCCESS);
    DEV_HANDLE again = nullptr;
    EXPECT_EQ(gentl()->IFOpenDevice(iface, kDevice1, DEVICE_ACCESS_CONTROL, &again), GC_ERR_IO)
        << "a lost device does not open";
}

TEST_F(DeviceLostEvents, OnReportsEveryLossAndOffNone) {
    OpenInterface();
    DEV_HANDLE device = OpenDevice(kDevice2);
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    int32_t delivered = -1;
    ASSERT_EQ(loseDevice(kDevice2, &delivered), GC_ERR_SUCCESS);
    EXPECT_EQ(delivered, 0) << "notification Off";
    ArmDeviceLost(device, 1);  // On
    ASSERT_EQ(loseDevice("TP0002", &delivered), GC_ERR_SUCCESS);
    EXPECT_EQ(delivered, 1);
    ASSERT_EQ(loseDevice("TP0002", &delivered), GC_ERR_SUCCESS);
    EXPECT_EQ(delivered, 1);
    std::vector<uint8_t> record;
    EXPECT_EQ(NextEvent(event, record, 1000), GC_ERR_SUCCESS);
    EXPECT_EQ(NextEvent(event, record, 1000), GC_ERR_SUCCESS);
    EXPECT_EQ(NextEvent(event, record, 100), GC_ERR_TIMEOUT);

    WriteU32(device, eventSelector, 1);  // another selector: the DeviceLost state stays
    WriteU32(device, eventNotification, 0);
    EXPECT_EQ(ReadU32(device, eventNotification), 0u);
    ASSERT_EQ(loseDevice("TP0002", &delivered), GC_ERR_SUCCESS);
    EXPECT_EQ(delivered, 1);
}

TEST_F(DeviceLostEvents, AWaitingConsumerReceivesTheEvent) {
    OpenInterface();
    DEV_HANDLE device = OpenDevice(kDevice1);
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    ArmDeviceLost(device, 2);
    test_support::BlockedThread waiting;
    auto waiter = std::async(std::launch::async, [&] {
        std::vector<uint8_t> record;
        waiting.Publish();
        const GC_ERROR status = NextEvent(event, record, GENTL_INFINITE);
        return std::make_pair(status, record);
    });
    ASSERT_TRUE(waiting.WaitUntilInPoll());
    std::thread reporter([&] { loseDevice(kDevice1, nullptr); });
    reporter.join();
    const auto [status, record] = waiter.get();
    ASSERT_EQ(status, GC_ERR_SUCCESS);
    ExpectDeviceLostRecord(event, record);
}

TEST_F(DeviceLostEvents, ClosingTheDeviceAbortsAWaitingConsumer) {
    OpenInterface();
    DEV_HANDLE device = OpenDevice(kDevice1);
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    test_support::BlockedThread waiting;
    auto waiter = std::async(std::launch::async, [&] {
        std::vector<uint8_t> record;
        waiting.Publish();
        return NextEvent(event, record, GENTL_INFINITE);
    });
    ASSERT_TRUE(waiting.WaitUntilInPoll());
    const auto start = Clock::now();
    EXPECT_EQ(gentl()->DevClose(device), GC_ERR_SUCCESS);
    EXPECT_EQ(waiter.get(), GC_ERR_ABORT);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count(), 5);
    size_t size = 0;
    EXPECT_EQ(gentl()->EventGetData(event, nullptr, &size, 0), GC_ERR_INVALID_HANDLE);
}

TEST_F(CloseCascade, ChildrenFirst) {
    OpenInterface();
    DEV_HANDLE first = OpenDevice(kDevice1);
    DEV_HANDLE second = OpenDevice(kDevice2, DEVICE_ACCESS_READONLY);
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(first, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl()->DevClose(second), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl()->DevClose(first), GC_ERR_SUCCESS);
    size_t size = 0;
    EXPECT_EQ(gentl()->EventGetData(event, nullptr, &size, 0), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl()->DevClose(first), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl()->IFClose(iface), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl()->IFClose(iface), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl()->TLClose(tl), GC_ERR_SUCCESS);
    tl = nullptr;
    EXPECT_EQ(gentl()->GCCloseLib(), GC_ERR_SUCCESS);
}

TEST_F(CloseCascade, InterfaceWithDevicesOpen) {
    OpenInterface();
    DEV_HANDLE first = OpenDevice(kDevice1);
    DEV_HANDLE second = OpenDevice(kDevice2);
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(second, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    PORT_HANDLE remote = nullptr;
    ASSERT_EQ(gentl()->DevGetPort(first, &remote), GC_ERR_SUCCESS);

    EXPECT_EQ(gentl()->IFClose(iface), GC_ERR_SUCCESS);
    uint32_t count = 0;
    EXPECT_EQ(gentl()->DevGetNumDataStreams(first, &count), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl()->DevClose(second), GC_ERR_INVALID_HANDLE);
    size_t size = 0;
    EXPECT_EQ(gentl()->EventGetData(event, nullptr, &size, 0), GC_ERR_INVALID_HANDLE);
    uint32_t value = 0;
    size = sizeof value;
    EXPECT_EQ(gentl()->GCReadPort(remote, 0, &value, &size), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(loseDevice(kDevice1, nullptr), GC_ERR_SUCCESS) << "nothing open is left to report";

    ASSERT_EQ(gentl()->TLOpenInterface(tl, kInterfaceId, &iface), GC_ERR_SUCCESS) << "the interface opens again";
    DEV_HANDLE reopened = OpenDevice(kDevice2);
    EXPECT_NE(reopened, second) << "a new module, a new handle";
}

TEST_F(CloseCascade, TransportLayerWithEverythingOpen) {
    OpenInterface();
    DEV_HANDLE device = OpenDevice(kDevice1);
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl()->TLClose(tl), GC_ERR_SUCCESS);
    tl = nullptr;
    ASSERT_EQ(gentl()->TLOpen(&tl), GC_ERR_SUCCESS);
    uint32_t count = 0;
    EXPECT_EQ(gentl()->IFGetNumDevices(iface, &count), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl()->DevGetNumDataStreams(device, &count), GC_ERR_INVALID_HANDLE);
    size_t size = 0;
    EXPECT_EQ(gentl()->EventGetData(event, nullptr, &size, 0), GC_ERR_INVALID_HANDLE);
}

TEST_F(CloseCascade, LibraryWithEverythingOpen) {
    OpenInterface();
    DEV_HANDLE device = OpenDevice(kDevice1);
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl()->GCRegisterEvent(device, EVENT_MODULE, &event), GC_ERR_SUCCESS);
    ArmDeviceLost(device, 1);
    EXPECT_EQ(gentl()->GCCloseLib(), GC_ERR_SUCCESS);
    tl = nullptr;
    EXPECT_EQ(loseDevice(kDevice1, nullptr), GC_ERR_SUCCESS) << "no module left to report";
    ASSERT_EQ(gentl()->GCInitLib(), GC_ERR_SUCCESS);
}

}  // namespace
}  // namespace test_producer_tests
