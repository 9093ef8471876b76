// The host register map on a forwarder over plain memory: what it is made of, which registers
// serve which addresses, and what reaches the forwarder.
#include "RecordingForwarder.h"

#include "api/LastError.h"
#include "host/NivraRegisters.h"
#include "register_layer/ValueProviders.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

namespace {

using ProducerHost::kNivraRegisterInfo;
using ProducerHost::NivraRegisters;

// Each test gets its own map over one recording forwarder that it shares with the test. Tests can
// preload bytes into the forwarder, and list the calls the map made, in order.
struct MapFixture : ::testing::Test {
    std::shared_ptr<RecordingForwarder> forwarder = std::make_shared<RecordingForwarder>();
    NivraRegisters map{forwarder};

    // This reads one 32-bit word through the map. If the map refuses the read, the test fails with
    // the address in hex, and the zero the word started with is returned.
    uint32_t Read32(uint64_t address) {
        uint32_t value = 0;
        EXPECT_TRUE(map.read(address, reinterpret_cast<uint8_t*>(&value), sizeof value)) << std::hex << address;
        return value;
    }
};

// Building the map must not touch the forwarder. Every entry in the info table needs a name no
// other entry has. The map must hold a register at that entry's address, starting exactly there
// and having the table's size.
TEST_F(MapFixture, HoldsOneRegisterPerAddressAndTouchesNothingWhileBuilt) {
    EXPECT_EQ(NivraRegisters::kRegisterCount, 339u);
    EXPECT_EQ(map.size(), 339u);
    EXPECT_TRUE(forwarder->calls().empty());
    std::set<std::string> names;
    for (const auto& info : kNivraRegisterInfo) {
        SCOPED_TRACE(info.name);
        EXPECT_TRUE(names.insert(info.name).second);
        auto reg = map.find(info.address);
        ASSERT_TRUE(reg);
        EXPECT_EQ(reg->address(), info.address);
        EXPECT_EQ(reg->size(), info.size);
    }
}

// Each named member is checked against the address and size it stands for in the map.
TEST_F(MapFixture, MembersAreTheRegistersTheMapServes) {
    const struct {
        std::shared_ptr<register_layer::IRegister> member;
        uint64_t address;
        uint64_t size;
    } cases[] = {
        {map.Width_pValue, 0x1000068, 4},
        {map.Height_pValue, 0x100007C, 4},
        {map.OffsetX_pValue, 0x1000090, 4},
        {map.OffsetY_pValue, 0x10000A4, 4},
        {map.Scan3dPrincipalPointU_pValue, 0x1100008, 4},
        {map.Scan3dPrincipalPointV_pValue, 0x110000C, 4},
        {map.Scan3dFocalLength_pValue, 0x1100010, 4},
        {map.DeviceModelName_pValue, 0x68, 32},
        {map.DeviceFirmwareVersion_pValue, 0x1000344, 256},
        {map.GenDCDescriptor, 0x1000550, 416},
        {map.GenDCFlowMappingTable, 0x1000530, 24},
        {map.PtpOffsetFromMaster_pValue, 0x100070C, 4},
        {map.DeviceTLVersionMajor, 0x0, 4},
        {map.GevCurrentIPConfigurationLLA_pValue, 0x14, 4},
        {map.GevTimestampControlLatch_Reg, 0xC0000000, 4},
        {map.TestPayloadFormatMode_pValue, 0xC0000004, 4},
    };
    // find must return the member object itself, not an equal copy. That is why a pointer
    // comparison is enough.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.address);
        ASSERT_TRUE(c.member);
        EXPECT_EQ(map.find(c.address), c.member);
        EXPECT_EQ(c.member->size(), c.size);
    }
}

// Each register class reaches the forwarder through the operation of its value type, with the
// register's own address, 0xC0000000 and above included.
TEST_F(MapFixture, AccessesReachTheForwarderTypedAndWithTheirAddress) {
    // Each case gives an address, a size, and the forwarder operations a read and a write of that
    // register should become. It covers unsigned, signed, float and byte-array registers,
    // including addresses at 0xC0000000 and up.
    const struct {
        uint64_t address;
        size_t size;
        const char* read;
        const char* write;
        size_t readsInAWrite;  // an array's write patches its current value
    } cases[] = {
        {0x14, 4, "readUnsigned", "writeUnsigned", 0},
        {0x100070C, 4, "readSigned", "writeSigned", 0},
        {0x1000000, 4, "readFloat", "writeFloat", 0},
        {0x48, 32, "readBytes", "writeBytes", 1},
        {0x1000550, 416, "readBytes", "writeBytes", 1},
        {0xC0000000, 4, "readUnsigned", "writeUnsigned", 0},
        {0xC0000004, 4, "readUnsigned", "writeUnsigned", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.address);
        auto local = std::make_shared<RecordingForwarder>();
        // Each case gets a fresh forwarder and map, so the recorded calls hold only this case's
        // read and write.
        NivraRegisters registers(local);
        std::array<uint8_t, 416> buffer{};
        ASSERT_TRUE(registers.read(c.address, buffer.data(), c.size));
        // Marking the first byte lets the test see afterwards that the write carried the caller's
        // bytes into the forwarder's memory.
        buffer[0] = 0x5A;
        ASSERT_TRUE(registers.write(c.address, buffer.data(), c.size));
        // Nobody listens to the register, so a write asks for no old value to announce a change.
        std::vector<RecordingForwarder::Call> expected(1 + c.readsInAWrite, {c.read, c.address});
        expected.push_back({c.write, c.address});
        EXPECT_EQ(local->calls(), expected);
        EXPECT_EQ(local->bytes(c.address, 1)[0], 0x5A);
    }
}

// Bit fields sharing a word share one register, which serves the whole word.
TEST_F(MapFixture, SharedBitFieldWordsAreServedWhole) {
    // The expected words are the stored bytes read as a little-endian word. For example, 00 00 00
    // 07 gives 0x07000000, so no field sharing the word is masked or shifted away.
    forwarder->setBytes(0x14, "\x00\x00\x00\x07", 4);
    forwarder->setBytes(0x0, "\x00\x02\x00\x01", 4);
    EXPECT_EQ(Read32(0x14), 0x07000000u);
    EXPECT_EQ(Read32(0x0), 0x01000200u);
}

// 0x1000348 lies 4 bytes into the 256-byte array at 0x1000344. The read therefore returns bytes 4
// to 7 of "v1.2.3-beta", which are ".3-b". The zeroed fifth char ends the string.
TEST_F(MapFixture, AReadInsideAnArrayIsServedAtItsOffset) {
    forwarder->setBytes(0x1000344, "v1.2.3-beta", 11);
    char text[5] = {};
    ASSERT_TRUE(map.read(0x1000348, reinterpret_cast<uint8_t*>(text), 4));
    EXPECT_STREQ(text, ".3-b");
    // 0x1000443 is 0x1000344 + 255, the array's last byte, which the same register still serves.
    EXPECT_EQ(map.find(0x1000443), map.DeviceFirmwareVersion_pValue);
}

// These addresses lie in gaps between registers or outside any register range, so find returns no
// register for any of them.
TEST_F(MapFixture, GapsAndForeignAddressesHaveNoRegister) {
    for (const uint64_t address : {0x10001F4ull, 0x10004D0ull, 0x10004E4ull, 0x10006F8ull, 0x10006FCull, 0x4ull,
                                   0x10007BCull, 0x1100018ull, 0xC0000008ull, 0xC00C0000ull}) {
        EXPECT_FALSE(map.find(address)) << std::hex << address;
    }
}

// The map passes a write of a read-only register, and a read of a write-only one, to the forwarder
// like any other access.
TEST_F(MapFixture, AccessModesOfTheDocumentAreNotTheMapsBusiness) {
    const uint32_t one = 1;
    EXPECT_TRUE(map.write(0x670, reinterpret_cast<const uint8_t*>(&one), 4));  // GevLinkSpeed_pValue, RO
    Read32(0x100011C);                                                          // AcquisitionStart_pValue, WO
    EXPECT_EQ(forwarder->calls().back(), (RecordingForwarder::Call{"readUnsigned", 0x100011C}));
}

// Once a value provider is set, reads and writes of Width are served by it. The read gives 640 and
// the write stores 320 in the provider, and the forwarder records no call at all.
TEST_F(MapFixture, AMemberGivenAnotherSourceIsServedFromItByTheMap) {
    register_layer::DefaultValueProvider<unsigned int> held(640);
    map.Width_pValue->setValueProvider(held);
    EXPECT_EQ(Read32(0x1000068), 640u);
    const uint32_t next = 320;
    EXPECT_TRUE(map.write(0x1000068, reinterpret_cast<const uint8_t*>(&next), 4));
    EXPECT_EQ(held.get(), 320u);
    EXPECT_TRUE(forwarder->calls().empty());
}

// ---------------------------------------------------------------------------------------------
// Questions on the register tables, and camera registers by name.

class FixedTables : public ProducerHost::RegisterTables {
public:
    // These tables know exactly one camera register, Width_pValue at 0x30000, and one host
    // register, Height_pValue at 0x100007C. Every other name or address answers no.
    bool hasDeviceRegister(const std::string& name) const override { return name == "Width_pValue"; }
    bool isDeviceAddress(uint64_t address) const override { return address == 0x30000; }
    bool hasHostRegister(const std::string& name) const override { return name == "Height_pValue"; }
    bool isHostAddress(uint64_t address) const override { return address == 0x100007C; }
    // For an unknown name the output address is left as the caller set it, so a test can see it
    // was not written.
    bool getDeviceRegisterAddress(const std::string& name, uint64_t& address) const override {
        if (name != "Width_pValue") {
            return false;
        }
        address = 0x30000;
        return true;
    }
};

// Before any tables are set, each question answers false. The output variables keep their sentinel
// values 0xABCD and 7, and the forwarder is never called.
TEST_F(MapFixture, WithoutTablesEveryQuestionIsNoAndTheOutputStaysAlone) {
    uint64_t address = 0xABCD;
    EXPECT_FALSE(map.hasDeviceRegister("Width_pValue"));
    EXPECT_FALSE(map.isDeviceAddress(0x30000));
    EXPECT_FALSE(map.hasHostRegister("Height_pValue"));
    EXPECT_FALSE(map.isHostAddress(0x100007C));
    EXPECT_FALSE(map.getDeviceRegisterAddress("Width_pValue", address));
    EXPECT_EQ(address, 0xABCDu);
    uint32_t value = 7;
    EXPECT_FALSE(map.readDeviceRegisterByName("Width_pValue", value));
    EXPECT_FALSE(map.writeDeviceRegisterByName("Width_pValue", 1));
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(forwarder->calls().empty());
}

// After setTables, the map's answers follow FixedTables. A failed address lookup still leaves
// 0xABCD in place.
TEST_F(MapFixture, QuestionsGoToTheTables) {
    forwarder->setTables(std::make_shared<FixedTables>());
    uint64_t address = 0xABCD;
    EXPECT_TRUE(map.hasDeviceRegister("Width_pValue"));
    EXPECT_TRUE(map.isDeviceAddress(0x30000));
    EXPECT_TRUE(map.hasHostRegister("Height_pValue"));
    EXPECT_TRUE(map.isHostAddress(0x100007C));
    EXPECT_FALSE(map.getDeviceRegisterAddress("Nothing_pValue", address));
    EXPECT_EQ(address, 0xABCDu);
    EXPECT_TRUE(map.getDeviceRegisterAddress("Width_pValue", address));
    EXPECT_EQ(address, 0x30000u);
}

// A by-name access resolves the name to 0x30000 through the tables, then calls writeDevice or
// readDevice at that address. 1280 written comes back from the forwarder's memory.
TEST_F(MapFixture, CameraRegistersByName) {
    forwarder->setTables(std::make_shared<FixedTables>());
    EXPECT_TRUE(map.writeDeviceRegisterByName("Width_pValue", 1280));
    uint32_t value = 0;
    EXPECT_TRUE(map.readDeviceRegisterByName("Width_pValue", value));
    EXPECT_EQ(value, 1280u);
    const std::vector<RecordingForwarder::Call> expected = {{"writeDevice", 0x30000}, {"readDevice", 0x30000}};
    EXPECT_EQ(forwarder->calls(), expected);

    // Once device access fails, both the address read and the by-name write report failure, and
    // the read leaves value at 5.
    forwarder->failDeviceAccess();
    value = 5;
    EXPECT_FALSE(map.readDeviceRegister(0x30000, value));
    EXPECT_FALSE(map.writeDeviceRegisterByName("Width_pValue", 1));
    EXPECT_EQ(value, 5u);
}

TEST_F(MapFixture, AnUnknownCameraNameIsReportedAsTheLastError) {
    forwarder->setTables(std::make_shared<FixedTables>());
    // The stored error is cleared first, so whatever the copy returns was stored by the lookup
    // below.
    SetLastError(0);
    uint32_t value = 5;
    // The name is not in the tables, so the read fails before reaching the forwarder and leaves
    // value untouched.
    EXPECT_FALSE(map.readDeviceRegisterByName("Missing_pValue", value));
    EXPECT_EQ(value, 5u);
    GC_ERROR code = 0;
    char text[128] = {};
    size_t size = sizeof text;
    ASSERT_EQ(CopyLastError(&code, text, &size), 0);
    // A register the camera lacks is no failed communication, which means a lost camera.
    EXPECT_EQ(code, GC_ERR_INVALID_ADDRESS);
    EXPECT_STREQ(text, "There is no Missing_pValue register");
    // A second unknown name replaces the stored text, and again no call reaches the forwarder.
    EXPECT_FALSE(map.writeDeviceRegisterByName("Other_pValue", 1));
    size = sizeof text;
    ASSERT_EQ(CopyLastError(&code, text, &size), 0);
    EXPECT_STREQ(text, "There is no Other_pValue register");
    EXPECT_TRUE(forwarder->calls().empty());
}

}  // namespace
