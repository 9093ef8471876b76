// The version checks of a camera open and the producer version written into the camera,
// against a camera register space in memory.
#include "host/DeviceVersionCheck.h"
#include "host/NivraRegisters.h"
#include "host/RegAccessForwarder.h"

#include "FakeCameraPort.h"
#include "api/LastError.h"
#include "support/StoredLastError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

using test_support::LastError;

using ProducerHost::CheckCameraVersions;
using ProducerHost::NivraRegisters;
using ProducerHost::RegAccessForwarder;
using ProducerHost::WriteProducerVersion;

// Addresses in the fake camera's register space. kVersionImplemented must equal the 0x30200
// written literally into the IntReg node that Build adds, or setWord would fill a register the
// document never points at.
constexpr uint64_t kFirmware = 0x30000;
constexpr uint64_t kRequirement = 0x30100;
constexpr uint64_t kVersionImplemented = 0x30200;
constexpr uint64_t kProducerVersion = 0x30300;

// Builds one StringReg node as text: StringReg("A", 0x30000, 256) gives a node with Address
// 0x30000 and Length 256. The 256-byte buffer makes snprintf cut longer nodes short, which the
// short names here never reach.
std::string StringReg(const char* name, uint64_t address, int length) {
    char node[256];
    std::snprintf(node, sizeof node,
                  "<StringReg Name=\"%s\"><Address>0x%llx</Address><Length>%d</Length></StringReg>\n", name,
                  static_cast<unsigned long long>(address), length);
    return node;
}

// One camera for Build, whose defaults pass every check. The cases below fill the fields by
// position in this order: firmware, requirement, takesProducerVersion, firmwareNode.
struct Camera {
    std::optional<std::string> firmware = "4.1.0";  // nullopt: the read fails
    std::optional<std::string> requirement = "4.7.0";  // nullopt: no such register
    bool takesProducerVersion = true;
    const char* firmwareNode = "DeviceFirmwareVersion_pValue";  // nullptr: the document has none
};

class VersionCheck : public testing::Test {
protected:
    // Serves a register description holding only the nodes the camera declares, fills the
    // registers, then builds a fresh forwarder and register set over the same port. port_ itself
    // is never rebuilt, so the bytes, read failures and write counts of an earlier Build in the
    // same test stay.
    void Build(const Camera& camera) {
        std::string document = "<?xml version=\"1.0\"?>\n<RegisterDescription ModelName=\"nivra\">\n";
        if (camera.firmwareNode)
            document += StringReg(camera.firmwareNode, kFirmware, 256);
        if (camera.requirement)
            document += StringReg("RequiredHostSoftwareVersion_pValue", kRequirement, 32);
        if (camera.takesProducerVersion) {
            document += "<IntReg Name=\"NivraGenTLProducerSoftwareVersion_pIsImplemented\"><Address>0x30200</Address>"
                        "<Length>4</Length></IntReg>\n";
            document += StringReg("NivraGenTLProducerSoftwareVersion_pValue", kProducerVersion, 16);
        }
        document += "</RegisterDescription>\n";
        port_.serveDocument(document);
        // A firmware of nullopt still declares its node and writes zeros; only failReads makes the
        // read fail, so the check meets an I/O error rather than a missing node.
        SetText(kFirmware, camera.firmware.value_or(""), 256);
        if (!camera.firmware)
            port_.failReads(kFirmware, GC_ERR_IO);
        // The requirement bytes are written even when its node is left out; the document alone
        // decides whether the check sees them.
        SetText(kRequirement, camera.requirement.value_or(""), 32);
        // Each Build sets the implemented flag back to 1, undoing a setWord to 0 made before it.
        port_.setWord(kVersionImplemented, 1);
        forwarder_ = std::make_shared<RegAccessForwarder>(port_.reader(), port_.writer());
        registers_ = std::make_shared<NivraRegisters>(forwarder_);
    }

    // Copies the text into a zero-filled buffer of the register's length: "4.1.0" into 256 bytes
    // gives five characters and 251 zeros. Text longer than the length is cut to it.
    void SetText(uint64_t address, const std::string& text, size_t length) {
        std::string bytes(length, '\0');
        std::memcpy(bytes.data(), text.data(), std::min(text.size(), length));
        port_.setBytes(address, bytes.data(), bytes.size());
    }

    FakeCameraPort port_;
    std::shared_ptr<RegAccessForwarder> forwarder_;
    std::shared_ptr<NivraRegisters> registers_;
};

struct RefusalCase {
    const char* name;
    Camera camera;
    const char* text;
};

class VersionRefusal : public VersionCheck, public testing::WithParamInterface<RefusalCase> {};

// Clearing the stored error first means the error compared afterwards can only come from this
// check. A refusal returns GC_ERR_LAST_ERROR_STORED and keeps GC_ERR_ERROR with the reason text.
TEST_P(VersionRefusal, RefusesWithTheReasonAsLastError) {
    Build(GetParam().camera);
    SetLastError(GC_ERR_SUCCESS);
    EXPECT_EQ(CheckCameraVersions(*registers_, *forwarder_), GC_ERR_LAST_ERROR_STORED);
    EXPECT_EQ(LastError(), std::make_pair(int32_t{GC_ERR_ERROR}, std::string(GetParam().text)));
}

// The texts show the limits the check holds: firmware at least 3.0.1, and a requirement no higher
// than the producer's 4.7.3.0. An empty requirement leaves two blanks around the missing version.
// When the firmware cannot be read, a too-high requirement is still reported, joined after the
// first reason in one text.
INSTANTIATE_TEST_SUITE_P(
    Cameras, VersionRefusal,
    testing::Values(
        RefusalCase{"FirmwareTooOld", {"3.0.0", "4.7.0", true},
                    "Device is not supported. Firmware 3.0.0 is too old. Minimum required firmware version is 3.0.1."},
        RefusalCase{"FirmwareWithoutVersion", {"beta", "4.7.0", true},
                    "Unexpected format of device firmware version. Device returned beta as version."},
        // A well-formed document of some other camera: its firmware version would read
        // empty, but it is the document that is wrong.
        RefusalCase{"DocumentWithoutFirmwareNode", {"4.1.0", "4.7.0", true, nullptr},
                    "The camera's GenApi document lacks the firmware version node DeviceFirmwareVersion_pValue."},
        RefusalCase{"RequirementAboveTheProducer", {"4.1.0", "4.7.4", true},
                    "Device is not supported. Transport layer version 4.7.3.0 is too old. Update to version 4.7.4 or "
                    "newer."},
        RefusalCase{"NoRequirementRegister", {"4.1.0", std::nullopt, true},
                    "Firmware version is too old, required version information is not provided."},
        RefusalCase{"RequirementWithoutVersion", {"4.1.0", "", true},
                    "Unexpected format of host software version requirements. Device returned  as version."},
        // The firmware's age cannot be checked: refused, and the consumer is told so.
        RefusalCase{"FirmwareUnreadable", {std::nullopt, "4.7.0", true},
                    "Failed to retrieve the device firmware version."},
        RefusalCase{"FirmwareUnreadableAndRequirementTooHigh", {std::nullopt, "5.0", true},
                    "Failed to retrieve the device firmware version. Device is not supported. Transport layer version "
                    "4.7.3.0 is too old. Update to version 5.0 or newer."}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Both limits are inclusive, and a version is found inside surrounding text. "10.0" passes against
// the 3.0.1 minimum although it sorts before it as text, so the parts compare as numbers.
TEST_F(VersionCheck, AcceptsVersionsAtTheLimitsAndInsideText) {
    for (const auto& [firmware, requirement] : {std::pair<const char*, const char*>{"3.0.1", "4.7.3"},
                                                {"V3.0.1.0-rc", "4.7.3.0"}, {"10.0", "1.0"}}) {
        SCOPED_TRACE(firmware);
        Build(Camera{firmware, requirement, true});
        EXPECT_EQ(CheckCameraVersions(*registers_, *forwarder_), GC_ERR_SUCCESS);
    }
    // Older cameras name the firmware version node otherwise.
    Build(Camera{"4.1.0", "4.7.0", true, "DeviceFirmwareVersion_Reg"});
    EXPECT_EQ(CheckCameraVersions(*registers_, *forwarder_), GC_ERR_SUCCESS);
}

TEST_F(VersionCheck, WritesTheProducerVersionOnlyWhereTheCameraTakesIt) {
    Build(Camera{});
    ASSERT_EQ(WriteProducerVersion(*registers_, *forwarder_), GC_ERR_SUCCESS);
    const std::vector<uint8_t> written = port_.bytes(kProducerVersion);
    ASSERT_EQ(written.size(), 16u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.data())), "4.7.3.0");

    const int writesBefore = port_.writes(kProducerVersion);
    port_.setWord(kVersionImplemented, 0);
    EXPECT_EQ(WriteProducerVersion(*registers_, *forwarder_), GC_ERR_NOT_IMPLEMENTED);
    Build(Camera{"4.1.0", "4.7.0", false});
    EXPECT_EQ(WriteProducerVersion(*registers_, *forwarder_), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(port_.writes(kProducerVersion), writesBefore);
}

}  // namespace
