// The simulated Nivra camera as a host sees it: registers found by the host's names at the
// camera's own addresses, in their byte order, with their power-up values; the document
// that names them; and identities for the host's discovery filter.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "BootstrapRegisters.h"
#include "CameraModel.h"
#include "CommandLine.h"
#include "DiscoveryAck.h"
#include "GvcpConstants.h"
#include "nivra/NivraCamera.h"
#include "nivra/NivraRegisterTable.h"

namespace camsim {
namespace {

using namespace gvcp::status;
using Bytes = std::vector<std::uint8_t>;

const Peer kHost{0xA9FE0A01, 40000};
// Where the host's own document puts its device registers; the camera must not.
constexpr std::uint32_t kHostDeviceRangeStart = 0x01000000;

// Builds settings of the Nivra kind. The Nivra options are moved in and every other setting keeps
// its default, so tests that need strict mode or zipping set those fields on the returned value.
CameraSettings NivraSettingsWith(NivraSettings nivra = {}) {
    CameraSettings settings;
    settings.kind = CameraKind::Nivra;
    settings.nivra = std::move(nivra);
    return settings;
}

// Looks a register up by name and throws with that name when the table has none. A misspelt name
// therefore fails the test with a readable message instead of dereferencing null.
const NivraRegisterRow& Row(const char* name) {
    const NivraRegisterRow* row = FindNivraRegister(name);
    if (row == nullptr) throw std::runtime_error(std::string("no register ") + name);
    return *row;
}

// Reads four bytes at the register's address and assembles them low byte first, so bytes 40 01 00
// 00 give 0x140 = 320. A failed read is recorded by EXPECT_EQ and the test goes on. When anything
// other than four bytes comes back, 0 is returned so later comparisons fail instead of indexing
// past the buffer.
std::uint32_t ReadLittleEndian(CameraModel& model, const char* name) {
    Bytes bytes;
    EXPECT_EQ(model.ReadMemory(kHost, Row(name).address, 4, bytes), kSuccess) << name;
    if (bytes.size() != 4) return 0;
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// Reads the register's whole declared length and cuts the text at the first zero byte. strnlen
// bounds the search by the bytes actually returned, so a field filled to its end with no
// terminator still yields its full text.
std::string ReadText(CameraModel& model, const char* name) {
    Bytes bytes;
    EXPECT_EQ(model.ReadMemory(kHost, Row(name).address, Row(name).length, bytes), kSuccess) << name;
    return std::string(reinterpret_cast<const char*>(bytes.data()), strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TEST(CamsimNivraCamera, DeviceRegistersLieInTheCamerasOwnRange) {
    for (const NivraRegisterRow& row : NivraRegisterRows()) {
        // No table address may reach the host's device range, so no camera register can collide
        // with the registers of the host's own document.
        EXPECT_LT(row.address, kHostDeviceRangeStart) << row.name;
    }
    // Spot checks fix one device register at its camera address and one bootstrap register at its
    // standard GigE Vision offset.
    EXPECT_EQ(Row("Width_pValue").address, 0x00400068u);
    EXPECT_EQ(Row("DeviceVendorName_pValue").address, 0x48u) << "bootstrap registers stay where GigE Vision puts them";
}

TEST(CamsimNivraCamera, RegistersHoldTheirPowerUpValuesInLittleEndianOrder) {
    // Each test builds its own model from fresh settings, so writes made in one test never carry
    // into another.
    CameraModel model(NivraSettingsWith(), CameraModel::Clock::now());
    const struct {
        const char* name;
        std::uint32_t value;
    } cases[] = {
        {"Width_pValue", 640},       {"Height_pValue", 960},        {"WidthMax_pValue", 640},
        {"HeightMax_pValue", 960},   {"Width_pInc", 8},             {"ComponentEnable_pValue", 1},
        {"ComponentSelector_pValue", 0}, {"NivraGenTLProducerSoftwareVersion_pIsImplemented", 1},
        {"IntensityScaling_pValue", 32},  {"Width_pIsLocked", 0},
    };
    // Lock and implemented flags are read and compared exactly like plain values, as four
    // little-endian bytes.
    for (const auto& item : cases) EXPECT_EQ(ReadLittleEndian(model, item.name), item.value) << item.name;

    // The temperature register holds a float's bit pattern. Copying the 32 bits with memcpy
    // reinterprets them without breaking aliasing rules, and EXPECT_FLOAT_EQ allows a few units of
    // rounding.
    const std::uint32_t bits = ReadLittleEndian(model, "DeviceTemperature_pValue");
    float temperature = 0;
    std::memcpy(&temperature, &bits, sizeof temperature);
    EXPECT_FLOAT_EQ(temperature, 41.5f);
}

TEST(CamsimNivraCamera, WritesAreKeptAndReadOnlyRegistersRefuseThem) {
    CameraModel model(NivraSettingsWith(), CameraModel::Clock::now());
    // The bytes 40 01 00 00 are 320 in little-endian order, and the following read must return
    // exactly that.
    EXPECT_EQ(model.WriteMemory(kHost, Row("Width_pValue").address, Bytes{0x40, 0x01, 0, 0}), kSuccess);
    EXPECT_EQ(ReadLittleEndian(model, "Width_pValue"), 320u);
    // A read-only register answers with write-protect status rather than taking the data.
    EXPECT_EQ(model.WriteMemory(kHost, Row("WidthMax_pValue").address, Bytes{1, 0, 0, 0}), kWriteProtect);

    const NivraRegisterRow& version = Row("NivraGenTLProducerSoftwareVersion_pValue");
    // The buffer spans the register's full length and is zero-filled, so the seven characters are
    // followed by zeros and ReadText stops at the first of them.
    Bytes text(version.length, 0);
    std::memcpy(text.data(), "4.7.3.0", 7);
    EXPECT_EQ(model.WriteMemory(kHost, version.address, text), kSuccess);
    EXPECT_EQ(ReadText(model, version.name), "4.7.3.0");
}

// Inverse of ReadLittleEndian: splits a value low byte first, so 320 becomes 40 01 00 00. Each
// cast keeps only the low eight bits of its shift.
Bytes LittleEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24)};
}

TEST(CamsimNivraCamera, HeightCountsTheEnabledPlanesAndOneStaysOn) {
    CameraModel model(NivraSettingsWith(), CameraModel::Clock::now());
    auto write = [&](const char* name, std::uint32_t value) {
        return model.WriteMemory(kHost, Row(name).address, LittleEndian(value));
    };
    // Each step selects a component, writes its enable flag, then checks the status, the flag as
    // read back and the resulting height. The steps depend on their order: the second write is
    // refused only because the first step already turned component 0 off.
    const struct {
        std::uint32_t component;
        std::uint32_t enable;
        std::uint16_t status;
        std::uint32_t height;
    } steps[] = {
        {0, 0, kSuccess, 480},           // intensity off: the range plane alone
        {1, 0, kInvalidParameter, 480},  // the last plane stays on
        {0, 1, kSuccess, 960},
    };
    for (const auto& step : steps) {
        ASSERT_EQ(write("ComponentSelector_pValue", step.component), kSuccess);
        EXPECT_EQ(write("ComponentEnable_pValue", step.enable), step.status) << step.component << "=" << step.enable;
        // After a refused write the flag still reads 1, showing that the refusal left that plane
        // enabled.
        EXPECT_EQ(ReadLittleEndian(model, "ComponentEnable_pValue"), step.status == kSuccess ? step.enable : 1u);
        // Height and HeightMax move together, 960 with two planes enabled and 480 with one, so
        // each plane contributes 480 rows.
        EXPECT_EQ(ReadLittleEndian(model, "Height_pValue"), step.height);
        EXPECT_EQ(ReadLittleEndian(model, "HeightMax_pValue"), step.height);
    }
    // The selector accepts only 0 and 1; 2 is refused.
    EXPECT_EQ(write("ComponentSelector_pValue", 2), kInvalidParameter);
}

TEST(CamsimNivraCamera, IntensityScalingFollowsGammaCorrectionAndIsNeverZero) {
    NivraSettings nivra;
    // Giving the two gamma settings different factors shows which of them the camera is reporting.
    nivra.intensityScalingGammaOff = 40;
    nivra.intensityScalingGammaOn = 20;
    CameraModel model(NivraSettingsWith(nivra), CameraModel::Clock::now());
    auto write = [&](const char* name, std::uint32_t value) {
        return model.WriteMemory(kHost, Row(name).address, LittleEndian(value));
    };
    // The rest of the test means nothing unless the camera marks the scaling register as
    // implemented, so it stops here otherwise.
    ASSERT_NE(ReadLittleEndian(model, "IntensityScaling_pIsImplemented"), 0u);
    // The host's measurement: gamma 1, read, gamma 0, read; twice.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(write("GammaCorrection_pValue", 1), kSuccess);
        EXPECT_EQ(ReadLittleEndian(model, "IntensityScaling_pValue"), 20u);
        ASSERT_EQ(write("GammaCorrection_pValue", 0), kSuccess);
        EXPECT_EQ(ReadLittleEndian(model, "IntensityScaling_pValue"), 40u);
    }
    const struct {
        const char* name;
        std::uint32_t value;
        std::uint16_t status;
    } refused[] = {{"IntensityScaling_pValue", 0, kInvalidParameter}, {"GammaCorrection_pValue", 2, kInvalidParameter}};
    // A zero factor and a gamma value other than 0 or 1 are both refused. The read that follows
    // still gives 40 for gamma 0, so neither refused write changed anything.
    for (const auto& write_ : refused) EXPECT_EQ(write(write_.name, write_.value), write_.status) << write_.name;
    EXPECT_EQ(ReadLittleEndian(model, "IntensityScaling_pValue"), 40u);
    // A written factor belongs to the gamma setting it was written under.
    ASSERT_EQ(write("IntensityScaling_pValue", 33), kSuccess);
    ASSERT_EQ(write("GammaCorrection_pValue", 1), kSuccess);
    // Gamma 1 still reports its configured 20, untouched by the 33 written while gamma was 0.
    EXPECT_EQ(ReadLittleEndian(model, "IntensityScaling_pValue"), 20u);
    ASSERT_EQ(write("GammaCorrection_pValue", 0), kSuccess);
    EXPECT_EQ(ReadLittleEndian(model, "IntensityScaling_pValue"), 33u);
}

TEST(CamsimNivraCamera, LockedTransportParametersRefuseLayoutWrites) {
    CameraModel model(NivraSettingsWith(), CameraModel::Clock::now());
    auto write = [&](const char* name, std::uint32_t value) {
        return model.WriteMemory(kHost, Row(name).address, LittleEndian(value));
    };
    // Each layout feature is paired with its lock register. ComponentEnable has none, so its
    // nullptr entry skips the lock check and only its write status is tested.
    const struct {
        const char* value;
        const char* lock;
        std::uint32_t written;
    } layout[] = {
        {"Width_pValue", "Width_pIsLocked", 320},       {"Height_pValue", "Height_pIsLocked", 480},
        {"OffsetX_pValue", "OffsetX_pIsLocked", 8},     {"OffsetY_pValue", "OffsetY_pIsLocked", 8},
        {"BinningHorizontal_pValue", "BinningHorizontal_pIsLocked", 2},
        {"ComponentEnable_pValue", nullptr, 0},
    };
    // Only 0 and 1 are accepted as lock values. The 2 is refused before the lock is set.
    EXPECT_EQ(write("TLParamsLocked_pValue", 2), kInvalidParameter);
    ASSERT_EQ(write("TLParamsLocked_pValue", 1), kSuccess);
    EXPECT_EQ(ReadLittleEndian(model, "TLParamsLocked_pValue"), 1u);
    for (const auto& feature : layout) {
        EXPECT_EQ(write(feature.value, feature.written), kWriteProtect) << feature.value;
        if (feature.lock) {
            EXPECT_EQ(ReadLittleEndian(model, feature.lock), 1u) << feature.lock;
        }
    }
    // Width still reads its power-up 640, so the refused write of 320 was not stored.
    EXPECT_EQ(ReadLittleEndian(model, "Width_pValue"), 640u);
    // Locking refuses only layout features; an exposure write goes through.
    EXPECT_EQ(write("ExposureTimeRaw_pValue", 500), kSuccess) << "other features stay writable";
    ASSERT_EQ(write("TLParamsLocked_pValue", 0), kSuccess);
    // After unlocking, the same writes succeed. This model is not strict, so offsets of 8 pass
    // here even though a strict camera allows only 0. ComponentEnable 0 succeeds because it turns
    // off component 0 while component 1 stays on.
    for (const auto& feature : layout) {
        EXPECT_EQ(write(feature.value, feature.written), kSuccess) << feature.value;
        if (feature.lock) {
            EXPECT_EQ(ReadLittleEndian(model, feature.lock), 0u) << feature.lock;
        }
    }
}

TEST(CamsimNivraCamera, StrictCameraRefusesRegionValuesOutsideTheirLimitsAndIncrement) {
    CameraSettings settings = NivraSettingsWith();
    settings.strict = true;
    CameraModel model(settings, CameraModel::Clock::now());
    auto write = [&](const char* name, std::uint32_t value) {
        return model.WriteMemory(kHost, Row(name).address, LittleEndian(value));
    };
    // Width 64..640 step 8, Height 64..960 step 2 (two planes), offsets 0..0.
    const struct {
        const char* name;
        std::uint32_t value;
        std::uint16_t status;
    } writes[] = {
        {"Width_pValue", 636, kInvalidParameter},  {"Width_pValue", 648, kInvalidParameter},
        {"Width_pValue", 56, kInvalidParameter},   {"Width_pValue", 320, kSuccess},
        {"Height_pValue", 479, kInvalidParameter}, {"Height_pValue", 962, kInvalidParameter},
        {"Height_pValue", 62, kInvalidParameter},  {"Height_pValue", 480, kSuccess},
        {"OffsetX_pValue", 8, kInvalidParameter},  {"OffsetY_pValue", 2, kInvalidParameter},
        {"OffsetX_pValue", 0, kSuccess},
    };
    // The value read before each write lets the loop check both outcomes. A refused write must
    // leave it unchanged, and an accepted one must store exactly what was written. For example,
    // 636 is refused because 636 = 79 × 8 + 4 is off the step of 8, 648 exceeds the maximum 640,
    // and 56 is below the minimum 64.
    for (const auto& entry : writes) {
        const std::uint32_t before = ReadLittleEndian(model, entry.name);
        EXPECT_EQ(write(entry.name, entry.value), entry.status) << entry.name << "=" << entry.value;
        EXPECT_EQ(ReadLittleEndian(model, entry.name), entry.status == kSuccess ? entry.value : before) << entry.name;
    }
    // The limits are those of the moment: with one plane the height goes in steps of 1.
    ASSERT_EQ(write("ComponentSelector_pValue", 0), kSuccess);
    // Turning component 0 off leaves one plane. The height maximum drops to 480 and the step to 1,
    // so 239 is accepted although odd, while 481 is over the new maximum.
    ASSERT_EQ(write("ComponentEnable_pValue", 0), kSuccess);
    EXPECT_EQ(write("Height_pValue", 239), kSuccess);
    EXPECT_EQ(write("Height_pValue", 481), kInvalidParameter);
    // A lenient camera takes what it is given.
    model.SetStrict(false);
    EXPECT_EQ(write("Width_pValue", 636), kSuccess);
    EXPECT_EQ(ReadLittleEndian(model, "Width_pValue"), 636u);

    // A limit register the camera lacks sets no limit.
    NivraSettings withoutIncrement;
    // The missing list removes Width_pInc from this camera, so the strict check has no step to
    // enforce. 636 passes, but 648 still exceeds the maximum of 640.
    withoutIncrement.document.missing = {"Width_pInc"};
    CameraSettings strictWithoutIncrement = NivraSettingsWith(withoutIncrement);
    strictWithoutIncrement.strict = true;
    CameraModel other(strictWithoutIncrement, CameraModel::Clock::now());
    EXPECT_EQ(other.WriteMemory(kHost, Row("Width_pValue").address, LittleEndian(636)), kSuccess);
    EXPECT_EQ(other.WriteMemory(kHost, Row("Width_pValue").address, LittleEndian(648)), kInvalidParameter);
}

TEST(CamsimNivraCamera, AcquisitionCommandsStartAndStopTheStream) {
    CameraModel model(NivraSettingsWith(), CameraModel::Clock::now());
    auto write = [&](const char* name, std::uint32_t value) {
        return model.WriteMemory(kHost, Row(name).address, LittleEndian(value));
    };
    // Writing the stream channel's port and destination sets where packets would go, but for this
    // camera streaming starts only with the AcquisitionStart command.
    ASSERT_EQ(model.WriteRegister(kHost, bootstrap::kStreamChannelBase + bootstrap::kStreamChannelPortOffset, 50000), kSuccess);
    ASSERT_EQ(model.WriteRegister(kHost, bootstrap::kStreamChannelBase + bootstrap::kStreamChannelDestinationOffset,
                                  kHost.address),
              kSuccess);
    EXPECT_FALSE(model.Streaming()) << "the channel alone does not start the Nivra camera";
    ASSERT_EQ(write("AcquisitionStart_pValue", 1), kSuccess);
    EXPECT_TRUE(model.Streaming());
    // AcquisitionStatus mirrors Streaming(): it reads 1 while running and 0 after the stop
    // command.
    EXPECT_EQ(ReadLittleEndian(model, "AcquisitionStatus_pValue"), 1u);
    ASSERT_EQ(write("AcquisitionStop_pValue", 1), kSuccess);
    EXPECT_FALSE(model.Streaming());
    EXPECT_EQ(ReadLittleEndian(model, "AcquisitionStatus_pValue"), 0u);
}

TEST(CamsimNivraCamera, VersionTextsFollowTheSettings) {
    CameraModel standard(NivraSettingsWith(), CameraModel::Clock::now());
    // These texts come from the default settings alone.
    EXPECT_EQ(ReadText(standard, "DeviceFirmwareVersion_pValue"), "4.1.0");
    EXPECT_EQ(ReadText(standard, "RequiredHostSoftwareVersion_pValue"), "4.7.0.0");
    EXPECT_EQ(ReadText(standard, "RecommendedHostSoftwareVersion_pValue"), "4.7.3.0");

    std::string error;
    // Command-line values replace the defaults as given. The three-part recommended version reads
    // back exactly as "4.10.0".
    auto line = ParseCommandLine({"--bind-address", "169.254.10.2", "--camera", "nivra", "--firmware-version", "2.9.0",
                                  "--required-host-version", "9.0.0.0", "--recommended-host-version", "4.10.0"},
                                 error);
    ASSERT_TRUE(line) << error;
    CameraModel old(line->camera, CameraModel::Clock::now());
    EXPECT_EQ(ReadText(old, "DeviceFirmwareVersion_pValue"), "2.9.0");
    EXPECT_EQ(ReadText(old, "RequiredHostSoftwareVersion_pValue"), "9.0.0.0");
    EXPECT_EQ(ReadText(old, "RecommendedHostSoftwareVersion_pValue"), "4.10.0");
}

TEST(CamsimNivraCamera, DocumentNamesEveryRegisterOnceAtItsCameraAddress) {
    const std::string xml = BuildNivraGenApiDocument(CameraIdentity{});
    for (const NivraRegisterRow& row : NivraRegisterRows()) {
        // The pattern includes the closing quote and bracket, so a name that is a prefix of a
        // longer name cannot match that longer node.
        const std::string opening = std::string("Name=\"") + row.name + "\">";
        const std::size_t at = xml.find(opening);
        ASSERT_NE(at, std::string::npos) << row.name;
        // Searching again from one past the first hit finds any second node with the same name.
        EXPECT_EQ(xml.find(opening, at + 1), std::string::npos) << row.name << " twice";
        char address[32];
        std::snprintf(address, sizeof address, "<Address>0x%X</Address>", row.address);
        // The Address element is expected on the line right after the name. The code finds the
        // newline, skips it plus four characters of indentation, and compares there. %X writes
        // uppercase hex without leading zeros, for example 0x400068 for Width_pValue, so the
        // document must use that exact spelling.
        EXPECT_EQ(xml.compare(xml.find('\n', at) + 5, std::strlen(address), address), 0) << row.name;
    }
    // The default document gives every register a literal address with no pAddress indirection,
    // and it still carries the Width feature node.
    EXPECT_EQ(xml.find("pAddress"), std::string::npos);
    EXPECT_NE(xml.find("<Integer Name=\"Width\">"), std::string::npos);
}

TEST(CamsimNivraCamera, DocumentVariantsFromTheCommandLine) {
    auto count = [](const std::string& text, const std::string& part) {
        std::size_t found = 0;
        // Restarting one past each hit also counts overlapping matches. For example, "pAddress>"
        // occurs in both the opening and closing tag, so one pAddress element counts 2.
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
        return found;
    };
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::size_t>> counts;  // text in the document, times
        std::vector<const char*> absentRegisters;                  // refused with INVALID_ADDRESS
    } cases[] = {
        {"aliases",
         {"--nivra-document", "aliases"},
         {{"Name=\"FilterSpatial_pValue\"", 1}, {"Name=\"FilterTemporal_pValue\"", 1},
          {"Name=\"FilterStrength_pValue\"", 1}, {"Name=\"DeviceFirmwareVersion_Reg\"", 1},
          {"Name=\"SpatialFilter_pValue\"", 0}, {"Name=\"TemporalFilter_pValue\"", 0},
          {"Name=\"TemporalFilterStrength_pValue\"", 0}, {"Name=\"DeviceFirmwareVersion_pValue\"", 0},
          {"<pValue>FilterSpatial_pValue</pValue>", 1}, {"<pValue>SpatialFilter_pValue</pValue>", 0}, {"pAddress", 0}},
         {}},
        {"missing registers",
         {"--missing-registers", "TLParamsLocked_pValue,Width_pInc,DeviceFirmwareVersion_pValue"},
         {{"Name=\"TLParamsLocked_pValue\"", 0}, {"Name=\"Width_pInc\"", 0}, {"<pInc>Width_pInc</pInc>", 0},
          {"Name=\"DeviceFirmwareVersion_pValue\"", 0}, {"Name=\"Width_pValue\"", 1}},
         {"TLParamsLocked_pValue", "Width_pInc", "DeviceFirmwareVersion_pValue"}},
        {"pAddress node",
         {"--nivra-document", "paddress"},
         {{"<pAddress>Width_pValue_Address</pAddress>", 1}, {"pAddress>", 2}, {"Name=\"Width_pValue_Address\"", 1},
          {"<Value>0x400068</Value>", 1}},
         {}},
    };
    // Each case appends its options to the same base command line and inspects the document the
    // model actually serves.
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"--bind-address", "169.254.10.2", "--camera", "nivra"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::string error;
        const auto line = ParseCommandLine(arguments, error);
        ASSERT_TRUE(line) << c.name << ": " << error;
        CameraModel model(line->camera, CameraModel::Clock::now());
        const Bytes& served = model.ServedDocument();
        const std::string xml(served.begin(), served.end());
        for (const auto& [text, times] : c.counts) EXPECT_EQ(count(xml, text), times) << c.name << ": " << text;
        // A register removed from the camera is gone from memory too, and reading its table
        // address answers with INVALID_ADDRESS. Row still finds it because the table itself is
        // unchanged.
        for (const char* name : c.absentRegisters) {
            Bytes bytes;
            EXPECT_EQ(model.ReadMemory(kHost, Row(name).address, 4, bytes), kInvalidAddress) << c.name << ": " << name;
        }
    }
    std::string error;
    // The parser rejects an unknown register name and an unknown document variant alike, returning
    // an empty result.
    EXPECT_FALSE(ParseCommandLine({"--bind-address", "169.254.10.2", "--missing-registers", "NoSuch_pValue"}, error));
    EXPECT_FALSE(ParseCommandLine({"--bind-address", "169.254.10.2", "--nivra-document", "broken"}, error));
}

TEST(CamsimNivraCamera, ServesItsDocumentZipped) {
    CameraSettings settings = NivraSettingsWith();
    settings.zipDocument = true;
    CameraModel model(settings, CameraModel::Clock::now());
    // rfind with start position 0 can match only at the front, so this is a prefix test. The text
    // after the prefix is not checked.
    EXPECT_EQ(model.FirstUrl().rfind("Local:camsim.zip;100000;", 0), 0u) << model.FirstUrl();
    const Bytes& served = model.ServedDocument();
    ASSERT_GE(served.size(), 4u);
    // Only the first four served bytes are compared with the expected signature. The archive is
    // not unpacked here.
    EXPECT_EQ(Bytes(served.begin(), served.begin() + 4), (Bytes{0x50, 0x4B, 0x03, 0x04}));
}

TEST(CamsimNivraCamera, IdentityPresetsReachTheDiscoveryAnswer) {
    const struct {
        const char* preset;
        const char* model;
        const char* manufacturerInfo;
    } cases[] = {
        {"nivra", "nivra N1-GEV", "camsim"},
        {"vendor-info", "Korvel N1", "camsim 061B020F"},
        {"foreign", "Nivra N1", "camsim"},
        {"tof", "nivra tof N1", "camsim 061B020F"},
    };
    for (const auto& item : cases) {
        std::string error;
        auto line = ParseCommandLine({"--bind-address", "169.254.10.2", "--identity", item.preset}, error);
        ASSERT_TRUE(line) << item.preset << ": " << error;
        CameraModel model(line->camera, CameraModel::Clock::now());
        const Bytes ack = model.DiscoveryAck(1);
        // The ack is a whole GVCP packet. Dropping its first gvcp::kHeaderSize bytes leaves the
        // payload that the decoder takes.
        const auto camera = DecodeDiscoveryPayload(Bytes(ack.begin() + gvcp::kHeaderSize, ack.end()));
        ASSERT_TRUE(camera) << item.preset;
        EXPECT_EQ(camera->identity.model, item.model) << item.preset;
        EXPECT_EQ(camera->identity.manufacturerInfo, item.manufacturerInfo) << item.preset;
    }
    std::string error;
    // A preset name outside the known set is rejected.
    EXPECT_FALSE(ParseCommandLine({"--bind-address", "169.254.10.2", "--identity", "other"}, error));
}

}  // namespace
}  // namespace camsim
