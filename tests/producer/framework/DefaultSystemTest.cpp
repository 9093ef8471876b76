/*
 * Tests CDefaultSystem through ScriptedSystem, which replaces port info, interface discovery and
 * interface creation with scripted versions. Each test initialises a system and registers it in
 * the HandleRegistry; TearDown clears the registry. Most checks go through the register map:
 * values are read and written with ReadPort and WritePort at fixed addresses, little-endian.
 * Discovery appends IDs from discoverable, and each opened interface is a NiceMock MockInterface
 * kept in created so tests can set expectations on its Close.
 */
#include "framework/DefaultSystem.h"

#include "api/HandleRegistry.h"
#include "framework/InterfaceInfo.h"
#include "framework/SystemInfo.h"
#include "host/EmbeddedXml.h"
#include "support/ModuleMocks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ::testing::NiceMock;
using module_mocks::MockInterface;

// A system whose discovery finds whatever the test scripted for the next update.
class ScriptedSystem : public CDefaultSystem {
public:
    using CDefaultSystem::CDefaultSystem;
    // Closes on destruction, so a test that never calls Close still shuts the system down.
    ~ScriptedSystem() override { CDefaultSystem::Close(); }

    // IDs the next discovery will expose. Discovery adds only those at positions past the current
    // list.
    std::vector<std::string> discoverable;
    // Counts discovery runs that passed the open check.
    int updates = 0;
    std::vector<std::shared_ptr<NiceMock<MockInterface>>> created;

    void CreatePortInfo() override {
        portInfo = std::make_shared<CDefaultPortInfo>(CDefaultPortInfo::ENDIANNESS_LITTLE,
                                                      "Korvel nivra System Module", "TLSystem", "TLPort", "Korvel",
                                                      "model", "1.0", "GEV");
    }

    // Append-only discovery under the system lock. With one interface listed and discoverable {a,
    // b}, only b is added, and pbChanged reports true. ClampInterfaceSelector afterwards pulls an
    // out-of-range selector back, as SelectorPicksTheInterfaceTexts shows.
    GC_ERROR UpdateInterfaceList(bool8_t* pbChanged, uint64_t) override {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!isOpen)
            return GC_ERR_NOT_INITIALIZED;
        ++updates;
        const size_t before = interfaces.size();
        for (size_t i = before; i < discoverable.size(); ++i)
            interfaces.emplace_back(std::make_shared<CDefaultInterfaceInfo>(
                discoverable[i], "GEV", "Display " + discoverable[i], 0));
        if (pbChanged)
            *pbChanged = interfaces.size() != before;
        ClampInterfaceSelector();
        return GC_ERR_SUCCESS;
    }

    // interfaces.at throws on a bad index. Otherwise the mock is stored in the entry, registered,
    // and its registry handle returned.
    GC_ERROR CreateInterface(uint64_t index, IF_HANDLE* phIface) override {
        auto module = std::make_shared<NiceMock<MockInterface>>();
        created.push_back(module);
        interfaces.at(index).module = module;
        *phIface = HandleToPointer<IF_HANDLE>(HandleRegistry::Instance().AddModule(module));
        return GC_ERR_SUCCESS;
    }

    // Gives tests direct access to the system's register map.
    CRegisterMap& Registers() { return registerMap; }
};

// Vendor, model, version and the last text are what the first test reads back at 0x048, 0x088,
// 0x0C8 and 0x600.
std::shared_ptr<CDefaultSystemInfo> TestSystemInfo() {
    return std::make_shared<CDefaultSystemInfo>("id", "Korvel", "Test model", "4.7.3.0", "GEV", 0, "nivra");
}

class DefaultSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        system = std::make_shared<ScriptedSystem>(TestSystemInfo());
        ASSERT_EQ(system->Initialize(), GC_ERR_SUCCESS);
        // The handle is assigned only after registration, because the registry produces it.
        system->SetHandle(HandleRegistry::Instance().AddModule(system));
    }
    void TearDown() override { HandleRegistry::Clear(); }

    // Little-endian assembly: bytes {06, 00, 00, 00} give 6. Byte 3 is widened first so shifting
    // it by 24 stays unsigned.
    uint32_t ReadU32(uint64_t address) {
        uint8_t bytes[4] = {};
        size_t size = sizeof bytes;
        EXPECT_EQ(system->ReadPort(address, bytes, &size), GC_ERR_SUCCESS);
        return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
    std::string ReadText(uint64_t address, size_t length) {
        // One extra zero byte keeps the result terminated even when the register fills all length
        // bytes.
        std::vector<char> text(length + 1, '\0');
        size_t size = length;
        EXPECT_EQ(system->ReadPort(address, text.data(), &size), GC_ERR_SUCCESS);
        return text.data();
    }
    void WriteU32(uint64_t address, uint32_t value) {
        const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        size_t size = sizeof bytes;
        EXPECT_EQ(system->WritePort(address, bytes, &size), GC_ERR_SUCCESS);
    }
    // Sets what discovery will find and runs it once.
    void Discover(std::vector<std::string> ids) {
        system->discoverable = std::move(ids);
        ASSERT_EQ(system->UpdateInterfaceList(nullptr, 0), GC_ERR_SUCCESS);
    }

    std::shared_ptr<ScriptedSystem> system;
};

TEST_F(DefaultSystemTest, RegistersAfterInitializeWithAnEmptyList) {
    // Address and value pairs expected right after Initialize, before any discovery.
    const std::pair<uint64_t, uint32_t> numbers[] = {
        {0x004, 0}, {0x008, 0}, {0x00C, 0}, {0x044, 0}, {0x0D8, 6}, {0x0DC, 1}, {0x0E8, 2}, {0x0EC, 1}, {0x940, 0},
    };
    for (const auto& [address, value] : numbers)
        EXPECT_EQ(ReadU32(address), value) << address;
    const std::tuple<uint64_t, size_t, const char*> texts[] = {
        {0x048, 64, "Korvel"},
        {0x088, 64, "Test model"},
        {0x0C8, 16, "4.7.3.0"},
        {0x600, 256, "nivra"},
        {0x700, 64, "GEV"},
        {0x740, 256, "No Interface selected"},
        {0x840, 256, "No interface selected"},
    };
    for (const auto& [address, length, text] : texts)
        EXPECT_EQ(ReadText(address, length), text) << address;
    // The producer's file name and full path are served as texts at 0x100 and 0x200.
    EXPECT_EQ(ReadText(0x100, 256), GetProducerPath(ProducerPathForm::FileName));
    EXPECT_EQ(ReadText(0x200, 1024), GetProducerPath(ProducerPathForm::FullPath));
}

TEST_F(DefaultSystemTest, ServesTheSystemDocumentAtItsUrl) {
    uint32_t count = 0;
    ASSERT_EQ(system->GetNumPortURLs(&count), GC_ERR_SUCCESS);
    ASSERT_EQ(count, 1u);
    uint64_t documentSize = 0;
    const char* document = getEmbeddedXml("System.xml", &documentSize);
    ASSERT_NE(document, nullptr);

    char url[256] = {};
    size_t size = sizeof url;
    INFO_DATATYPE type = 0;
    ASSERT_EQ(system->GetPortURLInfo(0, URL_INFO_URL, &type, url, &size), GC_ERR_SUCCESS);
    char expected[256];
    // The URL names the register address 0x944 and the document size in hex. The bytes read there
    // must equal the embedded document, ending in its NUL.
    std::snprintf(expected, sizeof expected, "local:///GenTLSystem.xml;944;%llx",
                  static_cast<unsigned long long>(documentSize));
    EXPECT_STREQ(url, expected);

    std::vector<char> bytes(documentSize);
    size = bytes.size();
    ASSERT_EQ(system->ReadPort(0x944, bytes.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(std::memcmp(bytes.data(), document, documentSize), 0);
    EXPECT_EQ(bytes.back(), '\0');

    size = 4;
    // The document region is read-only; a write throws rather than returning an error code.
    EXPECT_THROW(system->WritePort(0x944, bytes.data(), &size), CRegisterMap::access_error);
}

TEST_F(DefaultSystemTest, SelectorPicksTheInterfaceTexts) {
    Discover({"if-a", "if-b"});
    EXPECT_EQ(ReadU32(0x00C), 1u);
    // 0x004 keeps the count taken at open, while 0x00C reads 1 after two interfaces are found.
    EXPECT_EQ(ReadU32(0x004), 0u) << "the count at open is never refreshed";

    WriteU32(0x008, 1);
    EXPECT_EQ(ReadText(0x740, 256), "if-b");
    EXPECT_EQ(ReadText(0x840, 256), "Display if-b");

    // An out-of-range selector is stored as written, and both texts fall back to "No Interface
    // selected" (capital I, unlike the initial 0x840 text).
    WriteU32(0x008, 5);
    EXPECT_EQ(ReadU32(0x008), 5u);
    EXPECT_EQ(ReadText(0x740, 256), "No Interface selected");
    EXPECT_EQ(ReadText(0x840, 256), "No Interface selected");

    // Discovery clamps the selector to 1, but the texts change only when the selector is written.
    ASSERT_EQ(system->UpdateInterfaceList(nullptr, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadU32(0x008), 1u);
    EXPECT_EQ(ReadText(0x740, 256), "No Interface selected") << "texts follow only a selector write";

    const uint8_t bytes[4] = {};
    size_t size = 4;
    // 0x00C refuses writes with an access_error throw.
    EXPECT_THROW(system->WritePort(0x00C, bytes, &size), CRegisterMap::access_error);
}

TEST_F(DefaultSystemTest, UpdateCommandRegisterRunsDiscovery) {
    system->discoverable = {"if-a"};
    // Any write to 0x044 runs discovery once, and the register reads back what was written.
    WriteU32(0x044, 7);
    EXPECT_EQ(system->updates, 1);
    EXPECT_EQ(ReadU32(0x044), 7u);
    uint32_t count = 0;
    EXPECT_EQ(system->GetNumInterfaces(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
}

TEST_F(DefaultSystemTest, OpenAndCloseInterfaces) {
    system->discoverable = {"if-a"};
    IF_HANDLE handle = nullptr;
    EXPECT_EQ(system->OpenInterface("if-a", &handle), GC_ERR_SUCCESS) << "an unknown ID triggers one discovery";
    EXPECT_EQ(system->updates, 1);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(system->OpenInterface("if-a", &handle), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(system->OpenInterface("if-missing", &handle), GC_ERR_INVALID_ID);
    EXPECT_EQ(system->updates, 2);
    EXPECT_EQ(system->OpenInterface(nullptr, &handle), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(system->OpenInterface("if-a", nullptr), GC_ERR_INVALID_PARAMETER);

    // CloseInterface must call the module's Close exactly once. A second close of the same ID is
    // refused, and the ID can be opened again.
    EXPECT_CALL(*system->created.at(0), Close()).Times(1);
    EXPECT_EQ(system->CloseInterface("if-a"), GC_ERR_SUCCESS);
    EXPECT_EQ(system->CloseInterface("if-a"), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(system->CloseInterface("if-missing"), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(system->OpenInterface("if-a", &handle), GC_ERR_SUCCESS);
}

TEST_F(DefaultSystemTest, InterfaceIdAndInfoQueries) {
    INFO_DATATYPE type = 0;
    size_t size = 16;
    char buffer[64] = {};
    // Before any discovery the list is unset, so info queries answer NOT_INITIALIZED rather than
    // INVALID_ID.
    EXPECT_EQ(system->GetInterfaceInfo("x", INTERFACE_INFO_ID, &type, buffer, &size), GC_ERR_NOT_INITIALIZED);

    Discover({"interface"});  // 9 characters
    size = 0;
    EXPECT_EQ(system->GetInterfaceID(0, nullptr, &size), GC_ERR_SUCCESS);
    // The size query counts the terminating NUL: 9 characters need 10 bytes. A buffer that is too
    // small leaves size unchanged at 4.
    EXPECT_EQ(size, 10u);
    size = 4;
    EXPECT_EQ(system->GetInterfaceID(0, buffer, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 4u);
    size = sizeof buffer;
    EXPECT_EQ(system->GetInterfaceID(0, buffer, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(buffer, "interface");
    EXPECT_EQ(system->GetInterfaceID(1, buffer, &size), GC_ERR_INVALID_INDEX);
    EXPECT_EQ(system->GetInterfaceInfo("nope", INTERFACE_INFO_ID, &type, buffer, &size), GC_ERR_INVALID_ID);
    size = sizeof buffer;
    EXPECT_EQ(system->GetInterfaceInfo("interface", INTERFACE_INFO_DISPLAYNAME, &type, buffer, &size),
              GC_ERR_SUCCESS);
    EXPECT_STREQ(buffer, "Display interface");
}

TEST_F(DefaultSystemTest, CloseShutsEverythingDown) {
    system->discoverable = {"if-a"};
    IF_HANDLE handle = nullptr;
    ASSERT_EQ(system->OpenInterface("if-a", &handle), GC_ERR_SUCCESS);
    // Close must carry on even when an interface's Close throws.
    EXPECT_CALL(*system->created.at(0), Close()).WillOnce([] { throw std::runtime_error("ignored"); });
    const GenTLHandle own = system->GetHandle();

    // Close removes the system's own registry entry and resets its parent to 0. Every later call
    // answers NOT_INITIALIZED.
    system->Close();
    EXPECT_EQ(HandleRegistry::Instance().FindModule(own), nullptr);
    EXPECT_EQ(system->GetParent(), 0u);

    uint32_t count = 0;
    INFO_DATATYPE type = 0;
    size_t size = 4;
    char buffer[4];
    EXPECT_EQ(system->GetNumInterfaces(&count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->GetInfo(TL_INFO_VENDOR, &type, buffer, &size), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->UpdateInterfaceList(nullptr, 0), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->GetInterfaceID(0, buffer, &size), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->OpenInterface("if-a", &handle), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->CloseInterface("if-a"), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->GetPortInfo(PORT_INFO_ID, &type, buffer, &size), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->ReadPort(0x8, buffer, &size), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(system->RegisterEvent(EVENT_MODULE, nullptr), GC_ERR_NOT_INITIALIZED);
}

TEST_F(DefaultSystemTest, EventRegistrationIsNotImplementedWhileOpen) {
    EVENT_HANDLE event = nullptr;
    // While open, event registration and unregistration both answer NOT_IMPLEMENTED. After Close,
    // RegisterEvent answers NOT_INITIALIZED instead, as the test above shows.
    EXPECT_EQ(system->RegisterEvent(EVENT_MODULE, &event), GC_ERR_NOT_IMPLEMENTED);
    IEventSource& source = *system;
    EXPECT_EQ(source.UnregisterEvent(EVENT_MODULE), GC_ERR_NOT_IMPLEMENTED);
}

}  // namespace
