/*
 * Exercises CDefaultInterface through ScriptedInterface, a subclass whose UpdateDeviceList adds
 * info entries for scripted serial numbers and whose CreateDevice hands out gmock devices
 * registered in HandleRegistry. Each test starts from the fixture's initialized interface and
 * checks results only through its public surface: the little-endian register port, port URL
 * queries, device ID and info queries, and opening and closing devices. Device counts and IDs
 * become available only after a device list update, which tests run directly, through the update
 * command register, or lazily through info and open calls. The global handle registry is cleared
 * after every test.
 */
#include "framework/DefaultInterface.h"

#include "ModuleDoubles.h"
#include "api/HandleRegistry.h"
#include "framework/DeviceInfo.h"
#include "framework/InterfaceInfo.h"
#include "host/EmbeddedXml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::NiceMock;
using ::testing::Return;

// Builds an info entry whose ID is the fixed vendor and model text followed by the serial in
// parentheses, the same format IdOf produces. The default access status of 1 is what
// DeviceInfoUpdatesLazily reads back for an entry that has no open device.
std::shared_ptr<CDefaultDeviceInfo> MakeDeviceInfo(const std::string& serial, int32_t accessStatus = 1) {
    const std::string id = "Korvel Nivra-Q4 (" + serial + ")";
    return std::make_shared<CDefaultDeviceInfo>(id.c_str(), "Korvel", "Nivra-Q4", "GEV", "display", accessStatus, 0,
                                                "product", "manufacturer", serial.c_str(), "1.0", "");
}

// Must stay in step with MakeDeviceInfo, because FindDevice, OpenDevice and GetDeviceInfo look
// entries up by this exact, case-sensitive string.
std::string IdOf(const std::string& serial) {
    return "Korvel Nivra-Q4 (" + serial + ")";
}

// An interface whose discovery finds what the test scripted and whose devices are mocks.
class ScriptedInterface : public CDefaultInterface {
public:
    using CDefaultInterface::CDefaultInterface;
    // Runs the base Close while the whole derived object still exists; once a base destructor
    // runs, this class's overrides and members are already gone.
    ~ScriptedInterface() override { CDefaultInterface::Close(); }

    // Serial numbers that the next update adds when missing; a serial already in the list is
    // skipped, so listing it twice never creates a duplicate entry.
    std::vector<std::string> discoverable;  // serial numbers
    // Counts every call made while open, including failing ones, so tests can see lazy and
    // command-driven updates.
    int updates = 0;
    uint64_t lastTimeout = 0;
    // Any non-success value makes UpdateDeviceList return it after counting the call, leaving the
    // list unchanged.
    GC_ERROR updateStatus = GC_ERR_SUCCESS;
    // A non-success value makes CreateDevice fail after recording the flags and before any module
    // is attached.
    GC_ERROR createStatus = GC_ERR_SUCCESS;
    // Each new mock reports this from GetAccessStatus, which the interface then shows as the
    // opened device's access status.
    int32_t createdAccessStatus = DEVICE_ACCESS_STATUS_OPEN_READWRITE;
    // Holds the mocks so tests can put EXPECT_CALL on Close after OpenDevice has created them.
    std::vector<std::shared_ptr<NiceMock<MockDevice>>> created;
    std::vector<uint32_t> createdFlags;

    // These port strings select the interface document that is served; with other strings, as in
    // AnUnknownPortIdHasNoDocument, no port URL is reported.
    void CreatePortInfo() override {
        portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE,
                                                      "Korvel nivra GenTL Interface Module", "TLInterface",
                                                      "InterfacePort", "Korvel", "model", "1.0", "GEV");
    }

    // The recursive mutex lets this run even when a calling base method already holds the lock, as
    // the update command write and the lazy updates may.
    GC_ERROR UpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) override {
        std::lock_guard<std::recursive_mutex> guard(lock);
        // Mirrors the base: a closed or uninitialized interface refuses before the call is
        // counted.
        if (!isOpen)
            return GC_ERR_NOT_INITIALIZED;
        ++updates;
        lastTimeout = iTimeout;
        if (updateStatus != GC_ERR_SUCCESS)
            return updateStatus;
        // Entries are only ever appended, so existing indices and any attached modules stay valid
        // across updates. Example: {S1,S2} followed by {S1,S2,S3} appends only S3 and reports a
        // change.
        const size_t before = devices.size();
        for (const auto& serial : discoverable)
            if (!FindDevice(IdOf(serial).c_str()))
                devices.emplace_back(MakeDeviceInfo(serial));
        if (pbChanged)
            *pbChanged = devices.size() != before;
        // Hands back to the base after a successful update; the tests then expect GetNumDevices to
        // stop returning NOT_AVAILABLE and an out-of-range selector to be pulled back, e.g. 7 with
        // two devices becomes 1.
        FinishDeviceListUpdate();
        return GC_ERR_SUCCESS;
    }

    // Flags are recorded before the failure check, so a refused open still shows what was
    // requested. devices.at throws on a bad index, and the returned handle is the registry number
    // turned into a pointer.
    GC_ERROR CreateDevice(uint64_t index, uint32_t accessFlags, DEV_HANDLE* phDevice) override {
        createdFlags.push_back(accessFlags);
        if (createStatus != GC_ERR_SUCCESS)
            return createStatus;
        auto device = std::make_shared<NiceMock<MockDevice>>();
        // Without this default the mock would not report the opened status that register 0x54C and
        // DEVICE_INFO_ACCESS_STATUS are expected to show.
        ON_CALL(*device, GetAccessStatus()).WillByDefault(Return(createdAccessStatus));
        created.push_back(device);
        devices.at(index).module = device;
        *phDevice = HandleToPointer<DEV_HANDLE>(HandleRegistry::Instance().AddModule(device));
        return GC_ERR_SUCCESS;
    }

    using CDefaultInterface::deviceListUpdated;
    using CDefaultInterface::selectedDevice;
    using CDefaultInterface::updateTimeoutMs;
};

class DefaultInterfaceTest : public ::testing::Test {
protected:
    // Initialize must succeed before any port access; the register values in
    // RegistersAfterInitialize are those it leaves behind.
    void SetUp() override {
        iface = std::make_shared<ScriptedInterface>(
            std::make_shared<CDefaultInterfaceInfo>("if-0", "GEV", "Interface zero", 0), 0x10);
        ASSERT_EQ(iface->Initialize(), GC_ERR_SUCCESS);
    }
    // HandleRegistry::Instance is process-wide, so handles added by CreateDevice or by a test
    // would otherwise carry over into later tests.
    void TearDown() override { HandleRegistry::Clear(); }

    // Assembles the value little-endian; bytes[3] is widened before the shift so that 0x80 in the
    // top byte does not shift into the sign bit of an int, e.g. {1,0,0,0x80} gives 0x80000001.
    uint32_t ReadU32(uint64_t address) {
        uint8_t bytes[4] = {};
        size_t size = sizeof bytes;
        EXPECT_EQ(iface->ReadPort(address, bytes, &size), GC_ERR_SUCCESS);
        return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
    // One extra zero byte ends the string even when all length bytes are filled, and returning
    // data() cuts the text at its first NUL, dropping any padding.
    std::string ReadText(uint64_t address, size_t length) {
        std::vector<char> text(length + 1, '\0');
        size_t size = length;
        EXPECT_EQ(iface->ReadPort(address, text.data(), &size), GC_ERR_SUCCESS);
        return text.data();
    }
    void WriteU32(uint64_t address, uint32_t value) {
        const auto bytes = LittleEndian32(value);
        size_t size = bytes.size();
        EXPECT_EQ(iface->WritePort(address, bytes.data(), &size), GC_ERR_SUCCESS);
    }
    // Replaces the script and runs one update with timeout 0; entries from earlier calls remain
    // because updates never remove any.
    void Discover(std::vector<std::string> serials) {
        iface->discoverable = std::move(serials);
        ASSERT_EQ(iface->UpdateDeviceList(nullptr, 0), GC_ERR_SUCCESS);
    }

    std::shared_ptr<ScriptedInterface> iface;
};

// Register layout right after Initialize: 0x284 holds the interface type, 0x290 the highest
// selector index, 0x484 the selector, 0x54C the selected device's access status, and the text
// registers hold placeholders until a device is selected. Note the capital D in the placeholder at
// 0x550.
TEST_F(DefaultInterfaceTest, RegistersAfterInitialize) {
    const std::pair<uint64_t, uint32_t> numbers[] = {
        {0x284, 0}, {0x288, 1}, {0x28C, 6}, {0x290, 0}, {0x480, 1}, {0x484, 0},
        {0x548, 0}, {0x54C, 0}, {0x590, 0}, {0x5A0, 1}, {0x5A4, 6},
    };
    for (const auto& [address, value] : numbers)
        EXPECT_EQ(ReadU32(address), value) << std::hex << address;
    const std::tuple<uint64_t, size_t, const char*> texts[] = {
        {0x000, 256, "if-0"},
        {0x100, 256, "Interface zero"},
        {0x380, 256, "No device selected"},
        {0x488, 64, "No device selected"},
        {0x4C8, 64, "No device selected"},
        {0x508, 32, "GEV"},
        {0x550, 64, "No Device selected"},
    };
    for (const auto& [address, length, text] : texts)
        EXPECT_EQ(ReadText(address, length), text) << std::hex << address;

    uint8_t bytes[4] = {};
    size_t size = 4;
    // The register map reports access violations by throwing access_error out of ReadPort and
    // WritePort rather than returning a status; 0x280 is the write-only update command, and 0x290
    // cannot be written.
    EXPECT_THROW(iface->ReadPort(0x280, bytes, &size), CRegisterMap::access_error) << "the command is write-only";
    EXPECT_THROW(iface->WritePort(0x290, bytes, &size), CRegisterMap::access_error);
}

// The type register takes the numeric last argument of CDefaultInterfaceInfo (3 here), not the
// transport text.
TEST_F(DefaultInterfaceTest, InterfaceTypeComesFromThePrivateTypeValue) {
    auto other = std::make_shared<ScriptedInterface>(
        std::make_shared<CDefaultInterfaceInfo>("if-1", "CXP", "Interface one", 3), 0x10);
    ASSERT_EQ(other->Initialize(), GC_ERR_SUCCESS);
    uint8_t bytes[4] = {};
    size_t size = 4;
    ASSERT_EQ(other->ReadPort(0x284, bytes, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(bytes[0], 3);
}

TEST_F(DefaultInterfaceTest, ServesTheInterfaceDocumentAtItsUrl) {
    uint32_t count = 0;
    ASSERT_EQ(iface->GetNumPortURLs(&count), GC_ERR_SUCCESS);
    ASSERT_EQ(count, 1u);
    uint64_t documentSize = 0;
    const char* document = getEmbeddedXml("Interface.xml", &documentSize);
    ASSERT_NE(document, nullptr);
    char url[256] = {};
    size_t size = sizeof url;
    INFO_DATATYPE type = 0;
    ASSERT_EQ(iface->GetPortURLInfo(0, URL_INFO_URL, &type, url, &size), GC_ERR_SUCCESS);
    char expected[256];
    std::snprintf(expected, sizeof expected, "local:///GenTLInterface.xml;700;%llx",
                  static_cast<unsigned long long>(documentSize));
    EXPECT_STREQ(url, expected);
    std::vector<char> bytes(documentSize);
    size = bytes.size();
    ASSERT_EQ(iface->ReadPort(0x700, bytes.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(std::memcmp(bytes.data(), document, documentSize), 0);
}

TEST_F(DefaultInterfaceTest, AnUnknownPortIdHasNoDocument) {
    class NoDocumentInterface : public ScriptedInterface {
    public:
        using ScriptedInterface::ScriptedInterface;
        void CreatePortInfo() override {
            portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE, "Other", "m", "p", "v",
                                                          "m", "1", "GEV");
        }
    };
    auto other = std::make_shared<NoDocumentInterface>(
        std::make_shared<CDefaultInterfaceInfo>("if-1", "GEV", "Interface one", 0), 0x10);
    ASSERT_EQ(other->Initialize(), GC_ERR_SUCCESS);
    // Preset to 7 so the test proves that zero was actually written.
    uint32_t count = 7;
    ASSERT_EQ(other->GetNumPortURLs(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 0u);
}

// GetNumDevices returns NOT_AVAILABLE until an update has run, even though the list is already
// empty. The highest index register reads count minus one, floored at 0: no devices gives 0 and
// three give 2.
TEST_F(DefaultInterfaceTest, DeviceCountNeedsAnUpdate) {
    uint32_t count = 0;
    EXPECT_EQ(iface->GetNumDevices(&count), GC_ERR_NOT_AVAILABLE);
    Discover({});
    EXPECT_EQ(iface->GetNumDevices(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ReadU32(0x290), 0u);
    EXPECT_EQ(ReadU32(0x484), 0u);
    Discover({"S1", "S2", "S3"});
    EXPECT_EQ(iface->GetNumDevices(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(ReadU32(0x290), 2u);
}

// Uses the base class's own UpdateDeviceList, which discovers nothing. It refuses before
// Initialize, and afterwards it pulls a selector of 9 back to 0 on an empty list while reporting
// no change; changed starts at 1 to prove it is written.
TEST_F(DefaultInterfaceTest, DefaultUpdateKeepsTheSelectorInTheList) {
    // The base's own list update: no discovery.
    class PlainInterface : public CDefaultInterface {
    public:
        using CDefaultInterface::CDefaultInterface;
        void CreatePortInfo() override {
            portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE, "Other", "m", "p", "v",
                                                          "m", "1", "GEV");
        }
        GC_ERROR CreateDevice(uint64_t, uint32_t, DEV_HANDLE*) override { return GC_ERR_NOT_IMPLEMENTED; }
    };
    PlainInterface plain(std::make_shared<CDefaultInterfaceInfo>("if-p", "GEV", "plain", 0), 0);
    bool8_t changed = 1;
    EXPECT_EQ(plain.UpdateDeviceList(&changed, 0), GC_ERR_NOT_INITIALIZED);
    ASSERT_EQ(plain.Initialize(), GC_ERR_SUCCESS);
    const auto bytes = LittleEndian32(9);
    size_t size = 4;
    ASSERT_EQ(plain.WritePort(0x484, bytes.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(plain.UpdateDeviceList(&changed, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 0);
    uint8_t read[4] = {};
    size = 4;
    ASSERT_EQ(plain.ReadPort(0x484, read, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(read[0], 0) << "an empty list brings the selector back to 0";
    uint32_t count = 5;
    EXPECT_EQ(plain.GetNumDevices(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 0u);
}

// A selector write copies the chosen entry's ID, vendor, model and serial into the text registers.
// The status reads 0 because nothing is open, and the device type register keeps its initial text.
TEST_F(DefaultInterfaceTest, SelectorFillsTheSelectedDeviceRegisters) {
    Discover({"S1", "S2"});
    WriteU32(0x484, 1);
    EXPECT_EQ(ReadU32(0x484), 1u);
    EXPECT_EQ(ReadText(0x380, 256), IdOf("S2"));
    EXPECT_EQ(ReadText(0x488, 64), "Korvel");
    EXPECT_EQ(ReadText(0x4C8, 64), "Nivra-Q4");
    EXPECT_EQ(ReadText(0x550, 64), "S2");
    EXPECT_EQ(ReadU32(0x54C), 0u) << "not open";
    EXPECT_EQ(ReadText(0x508, 32), "GEV") << "DeviceType is not touched";

    // An out-of-range index is stored as written, while the texts switch to the placeholder and
    // the status to 0.
    WriteU32(0x484, 7);
    EXPECT_EQ(ReadU32(0x484), 7u) << "stored unclamped";
    for (uint64_t address : {0x380u, 0x488u, 0x4C8u, 0x550u})
        EXPECT_EQ(ReadText(address, 64), "No Device selected") << std::hex << address;
    EXPECT_EQ(ReadU32(0x54C), 0u);

    // An update clamps the selector to the last index (two devices give 1) but leaves the texts
    // alone; they are refreshed only by a selector write.
    ASSERT_EQ(iface->UpdateDeviceList(nullptr, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadU32(0x484), 1u) << "an update brings it back into the list";
    EXPECT_EQ(ReadText(0x380, 256), "No Device selected") << "the texts follow only a selector write";
}

// Calls the register callbacks directly. A null data pointer or a wrong size throws
// invalid_argument with these exact messages: a read of 0x290 needs exactly 4 bytes, and a 3-byte
// selector write is too small. The callbacks return false for an address they do not serve, such
// as 0x288, and true for one they do.
TEST_F(DefaultInterfaceTest, SelectorCallbacksCheckTheirArguments) {
    Discover({"S1"});
    uint8_t four[4] = {};
    try {
        iface->OnRegisterRead(0x484, nullptr, 4);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "pUiRegisterData is not valid.");
    }
    try {
        iface->OnRegisterRead(0x290, four, 8);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "uiRegisterDataSize not match needed size");
    }
    try {
        iface->OnRegisterWrite(0x484, four, 3);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "uiRegisterDataSize is to small");
    }
    EXPECT_FALSE(iface->OnRegisterRead(0x288, four, 4));
    EXPECT_FALSE(iface->OnRegisterWrite(0x288, four, 4));
    EXPECT_TRUE(iface->OnRegisterRead(0x290, four, 4));
}

// Writing the command register runs UpdateDeviceList with updateTimeoutMs, which defaults to 1000.
// A failing update (GC_ERR_IO) still lets the port write succeed, as WriteU32's own check
// confirms.
TEST_F(DefaultInterfaceTest, UpdateCommandRunsTheUpdateAndIgnoresItsFailure) {
    iface->discoverable = {"S1"};
    WriteU32(0x280, 1);
    EXPECT_EQ(iface->updates, 1);
    EXPECT_EQ(iface->lastTimeout, 1000u);
    iface->updateTimeoutMs = 100;
    iface->updateStatus = GC_ERR_IO;
    WriteU32(0x280, 1);
    EXPECT_EQ(iface->updates, 2);
    EXPECT_EQ(iface->lastTimeout, 100u);
}

// A null buffer asks only for the size, terminator included. A buffer one byte short gives
// BUFFER_TOO_SMALL with the size left unchanged, an index past the end gives INVALID_INDEX, and a
// null size pointer gives INVALID_PARAMETER.
TEST_F(DefaultInterfaceTest, DeviceIdQueries) {
    Discover({"S1"});
    const std::string id = IdOf("S1");
    size_t size = 0;
    EXPECT_EQ(iface->GetDeviceID(0, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, id.size() + 1);
    std::vector<char> text(id.size() + 1, 'x');
    size = id.size();
    EXPECT_EQ(iface->GetDeviceID(0, text.data(), &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, id.size()) << "size unchanged";
    size = text.size();
    EXPECT_EQ(iface->GetDeviceID(0, text.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(std::string(text.data()), id);
    EXPECT_EQ(iface->GetDeviceID(1, text.data(), &size), GC_ERR_INVALID_INDEX);
    EXPECT_EQ(iface->GetDeviceID(0, text.data(), nullptr), GC_ERR_INVALID_PARAMETER);
}

// The first query runs the never-run update with a 1000 timeout, and later queries do not update
// again, so the count stays 1. Without an open module, ACCESS_STATUS answers from the info entry
// (1), and TIMESTAMP_FREQUENCY is not implemented.
TEST_F(DefaultInterfaceTest, DeviceInfoUpdatesLazilyAndAnswersFromTheEntry) {
    iface->discoverable = {"S1"};
    INFO_DATATYPE type = 0;
    char text[128] = {};
    size_t size = sizeof text;
    EXPECT_EQ(iface->GetDeviceInfo(IdOf("S1").c_str(), DEVICE_INFO_VENDOR, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(iface->updates, 1) << "lazy update";
    EXPECT_EQ(iface->lastTimeout, 1000u);
    EXPECT_STREQ(text, "Korvel");
    EXPECT_EQ(type, INFO_DATATYPE_STRING);

    size = sizeof text;
    EXPECT_EQ(iface->GetDeviceInfo("korvel nivra-q4 (s1)", DEVICE_INFO_VENDOR, &type, text, &size),
              GC_ERR_INVALID_ID)
        << "IDs are compared case-sensitively";
    size = sizeof text;
    EXPECT_EQ(iface->GetDeviceInfo(IdOf("S1").c_str(), 38647, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "manufacturer");

    int32_t status = 0;
    size = sizeof status;
    EXPECT_EQ(iface->GetDeviceInfo(IdOf("S1").c_str(), DEVICE_INFO_ACCESS_STATUS, &type, &status, &size),
              GC_ERR_SUCCESS);
    EXPECT_EQ(status, 1) << "not open: the info object's value";
    EXPECT_EQ(iface->GetDeviceInfo(IdOf("S1").c_str(), DEVICE_INFO_TIMESTAMP_FREQUENCY, &type, text, &size),
              GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(iface->updates, 1);
}

// The lazy update succeeds but finds nothing, and a lookup in an empty list reports
// NOT_INITIALIZED rather than INVALID_ID.
TEST_F(DefaultInterfaceTest, DeviceInfoOnAnEmptyListIsNotInitialized) {
    INFO_DATATYPE type = 0;
    char text[16];
    size_t size = sizeof text;
    EXPECT_EQ(iface->GetDeviceInfo("anything", DEVICE_INFO_ID, &type, text, &size), GC_ERR_NOT_INITIALIZED);
}

// A failed lazy update returns its own status and does not mark the list as updated, so the next
// call tries again, giving two update calls.
TEST_F(DefaultInterfaceTest, FailingLazyUpdateFailsOpenAndInfo) {
    iface->updateStatus = GC_ERR_IO;
    DEV_HANDLE handle = nullptr;
    EXPECT_EQ(iface->OpenDevice("x", DEVICE_ACCESS_CONTROL, &handle), GC_ERR_IO);
    INFO_DATATYPE type = 0;
    char text[16];
    size_t size = sizeof text;
    EXPECT_EQ(iface->GetDeviceInfo("x", DEVICE_INFO_ID, &type, text, &size), GC_ERR_IO);
    EXPECT_EQ(iface->updates, 2);
}

// OpenDevice updates lazily and passes the access flags to CreateDevice unchanged. With the
// selector still at 0, register 0x54C follows S1's new module. A second open of the same ID is
// RESOURCE_IN_USE and an unknown ID is INVALID_ID; a 3-byte status buffer is too small and keeps
// its size.
TEST_F(DefaultInterfaceTest, OpenAndCloseDevices) {
    iface->discoverable = {"S1", "S2"};
    DEV_HANDLE handle = nullptr;
    const std::string id = IdOf("S1");
    ASSERT_EQ(iface->OpenDevice(id.c_str(), DEVICE_ACCESS_EXCLUSIVE, &handle), GC_ERR_SUCCESS);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(iface->createdFlags.back(), static_cast<uint32_t>(DEVICE_ACCESS_EXCLUSIVE));
    EXPECT_EQ(ReadU32(0x54C), static_cast<uint32_t>(DEVICE_ACCESS_STATUS_OPEN_READWRITE))
        << "the selected device's status follows the open";
    EXPECT_EQ(iface->OpenDevice(id.c_str(), DEVICE_ACCESS_CONTROL, &handle), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(iface->OpenDevice("missing", DEVICE_ACCESS_CONTROL, &handle), GC_ERR_INVALID_ID);

    INFO_DATATYPE type = 0;
    int32_t status = 0;
    size_t size = sizeof status;
    EXPECT_EQ(iface->GetDeviceInfo(id.c_str(), DEVICE_INFO_ACCESS_STATUS, &type, &status, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_INT32);
    EXPECT_EQ(status, DEVICE_ACCESS_STATUS_OPEN_READWRITE);
    size = 3;
    EXPECT_EQ(iface->GetDeviceInfo(id.c_str(), DEVICE_INFO_ACCESS_STATUS, &type, &status, &size),
              GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 3u);

    // CloseDevice closes the module exactly once and detaches it, so a second close reports
    // INVALID_PARAMETER and the device can be opened again, while register 0x54C keeps its last
    // value.
    EXPECT_CALL(*iface->created.at(0), Close()).Times(1);
    EXPECT_EQ(iface->CloseDevice(id.c_str()), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadU32(0x54C), static_cast<uint32_t>(DEVICE_ACCESS_STATUS_OPEN_READWRITE))
        << "closing does not refresh DeviceAccessStatus";
    EXPECT_EQ(iface->CloseDevice(id.c_str()), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(iface->CloseDevice("missing"), GC_ERR_INVALID_ID);
    EXPECT_EQ(iface->OpenDevice(id.c_str(), DEVICE_ACCESS_READONLY, &handle), GC_ERR_SUCCESS) << "opens again";
}

// A failed create returns the device's error and leaves the entry without a module, so the status
// register stays 0 and the next open succeeds.
TEST_F(DefaultInterfaceTest, FailedCreateLeavesTheEntryClosed) {
    iface->discoverable = {"S1"};
    WriteU32(0x484, 0);
    iface->createStatus = GC_ERR_ACCESS_DENIED;
    DEV_HANDLE handle = nullptr;
    EXPECT_EQ(iface->OpenDevice(IdOf("S1").c_str(), DEVICE_ACCESS_CONTROL, &handle), GC_ERR_ACCESS_DENIED);
    EXPECT_EQ(ReadU32(0x54C), 0u);
    iface->createStatus = GC_ERR_SUCCESS;
    EXPECT_EQ(iface->OpenDevice(IdOf("S1").c_str(), DEVICE_ACCESS_CONTROL, &handle), GC_ERR_SUCCESS);
}

// Close closes every open device, and an exception from a device's Close does not escape it. After
// SetHandle has given the interface its registry handle, Close removes that handle, clears the ID,
// resets the update flag and the selector, and every later call reports NOT_INITIALIZED.
TEST_F(DefaultInterfaceTest, CloseClosesOpenDevicesAndTheModule) {
    iface->discoverable = {"S1", "S2"};
    DEV_HANDLE first = nullptr;
    DEV_HANDLE second = nullptr;
    ASSERT_EQ(iface->OpenDevice(IdOf("S1").c_str(), DEVICE_ACCESS_CONTROL, &first), GC_ERR_SUCCESS);
    ASSERT_EQ(iface->OpenDevice(IdOf("S2").c_str(), DEVICE_ACCESS_CONTROL, &second), GC_ERR_SUCCESS);
    EXPECT_CALL(*iface->created.at(0), Close()).Times(1);
    EXPECT_CALL(*iface->created.at(1), Close()).WillOnce([] { throw std::runtime_error("ignored"); });
    const GenTLHandle own = HandleRegistry::Instance().AddModule(iface);
    iface->SetHandle(own);
    iface->Close();
    EXPECT_EQ(HandleRegistry::Instance().FindModule(own), nullptr);
    EXPECT_EQ(iface->GetID(), "");
    uint32_t count = 0;
    EXPECT_EQ(iface->GetNumDevices(&count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(iface->UpdateDeviceList(nullptr, 0), GC_ERR_NOT_INITIALIZED);
    DEV_HANDLE handle = nullptr;
    EXPECT_EQ(iface->OpenDevice("x", DEVICE_ACCESS_CONTROL, &handle), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(iface->CloseDevice("x"), GC_ERR_NOT_INITIALIZED);
    size_t size = 0;
    EXPECT_EQ(iface->GetDeviceID(0, nullptr, &size), GC_ERR_NOT_INITIALIZED);
    EXPECT_FALSE(iface->deviceListUpdated);
    EXPECT_EQ(iface->selectedDevice, 0u);
}

// Unlike Close, CloseDevice lets the device's exception through and the entry keeps its module, so
// reopening gives RESOURCE_IN_USE. WillRepeatedly lets the destructor's Close call the mock again
// without throwing.
TEST_F(DefaultInterfaceTest, CloseDeviceLetsADeviceExceptionThrough) {
    iface->discoverable = {"S1"};
    DEV_HANDLE handle = nullptr;
    ASSERT_EQ(iface->OpenDevice(IdOf("S1").c_str(), DEVICE_ACCESS_CONTROL, &handle), GC_ERR_SUCCESS);
    EXPECT_CALL(*iface->created.at(0), Close())
        .WillOnce([] { throw std::runtime_error("device close failed"); })
        .WillRepeatedly(Return());
    EXPECT_THROW(iface->CloseDevice(IdOf("S1").c_str()), std::runtime_error);
    EXPECT_EQ(iface->OpenDevice(IdOf("S1").c_str(), DEVICE_ACCESS_CONTROL, &handle), GC_ERR_RESOURCE_IN_USE)
        << "the entry keeps its device";
}

TEST_F(DefaultInterfaceTest, GetIdAnswersTheInterfaceId) {
    EXPECT_EQ(iface->GetID(), "if-0");
}

}  // namespace
