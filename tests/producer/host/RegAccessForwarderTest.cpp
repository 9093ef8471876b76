/*
 * Tests RegAccessForwarder against a FakeCameraPort that serves the camera document kDocument.
 * Host register addresses are looked up by register name or alias and forwarded to the camera
 * addresses that document gives. The fixture builds one forwarder per test over the port's reader
 * and writer, silences tracing and clears the last error first, so every check of LastError sees
 * only that test's calls. Failure and Error put a thrown GenTLException and an expected outcome in
 * the same code-and-text shape as LastError, so one EXPECT_EQ compares both. The tests cover
 * mapped and missing registers, camera addresses wider than 32 bits, port refusals and their
 * messages, short answers, and constructors that throw.
 */
#include "host/RegAccessForwarder.h"

#include "FakeCameraPort.h"
#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "support/StoredLastError.h"
#include "register_layer/GenTLException.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using test_support::LastError;

using ProducerHost::GenTLException;
using ProducerHost::RegAccessForwarder;

// Host addresses of nivra_host.xml.
constexpr uint64_t kWidth = 0x1000068;
constexpr uint64_t kWidthMin = 0x100006C;               // the camera lacks it, no default
constexpr uint64_t kWidthIsLocked = 0x1000078;          // the camera lacks it, default 1
constexpr uint64_t kHeight = 0x100007C;                 // camera address above 32 bits
constexpr uint64_t kTriggerSource = 0x1000164;          // the camera lacks it, default 0
constexpr uint64_t kExposure = 0x10001BC;               // the port refuses it
constexpr uint64_t kTemporalFilter = 0x100045C;         // the camera calls it FilterTemporal_pValue
constexpr uint64_t kPtpOffset = 0x100070C;              // signed
constexpr uint64_t kSensorPixelWidth = 0x1000000;       // float the camera lacks
constexpr uint64_t kFocalLength = 0x1100010;            // float
constexpr uint64_t kFocalLengthY = 0x1100014;           // float, camera address above 32 bits
constexpr uint64_t kVendorName = 0x48;                  // 32 bytes the camera lacks
constexpr uint64_t kManufacturerInfo = 0xA8;            // 48 bytes
constexpr uint64_t kSerialNumber = 0xD8;                // 16 bytes

// Camera addresses of the same nodes.
constexpr uint64_t kCameraWidth = 0x30000;
constexpr uint64_t kCameraExposure = 0x30010;
constexpr uint64_t kCameraFilter = 0x30020;
constexpr uint64_t kCameraPtpOffset = 0x30030;
constexpr uint64_t kCameraFocalLength = 0x30040;
constexpr uint64_t kCameraManufacturerInfo = 0x30100;
constexpr uint64_t kCameraSerialNumber = 0x30200;

// Nine registers, two of them at camera addresses above 32 bits; WidthMin, WidthIsLocked,
// TriggerSource, SensorPixelWidth and VendorName are absent, which the missing-register tests
// depend on.
const std::string kDocument = CameraDocument({
    {"IntReg", "Width_pValue", "0x30000", 4},
    {"IntReg", "ExposureTimeRaw_pValue", "0x30010", 4},
    {"IntReg", "FilterTemporal_pValue", "0x30020", 4},
    {"IntReg", "PtpOffsetFromMaster_pValue", "0x30030", 4},
    {"FloatReg", "Scan3dFocalLength_pValue", "0x30040", 4},
    {"StringReg", "DeviceManufacturerInfo_pValue", "0x30100", 48},
    {"StringReg", "DeviceSerialNumber_pValue", "0x30200", 16},
    {"IntReg", "Height_pValue", "0x100000000", 4},
    {"FloatReg", "Scan3dFocalLengthY_pValue", "0x100000010", 4},
});

std::pair<int32_t, std::string> Error(int32_t code, const std::string& text) {
    return {code, text};
}

// The code and text of the GenTLException `action` throws; {0, ""} when it throws none.
std::pair<int32_t, std::string> Failure(const std::function<void()>& action) {
    // Only GenTLException is caught; any other exception leaves the lambda and fails the test on
    // its own.
    try {
        action();
    } catch (const GenTLException& error) {
        return {error.errorCode(), error.what()};
    }
    return {0, ""};
}

class RegAccessForwarderTest : public testing::Test {
protected:
    void SetUp() override {
        // g_traceFlags is global, so it is saved here and restored in TearDown for the tests that
        // run after this one.
        savedFlags_ = g_traceFlags;
        g_traceFlags = 0;  // the failures under test would fill the output
        camera_.serveDocument(kDocument);
        forwarder_ = std::make_shared<RegAccessForwarder>(camera_.reader(), camera_.writer());
        // Starts each test at success, so a later LastError check cannot see an error left by an
        // earlier test.
        SetLastError(GC_ERR_SUCCESS);
    }
    void TearDown() override { g_traceFlags = savedFlags_; }

    FakeCameraPort camera_;
    std::shared_ptr<RegAccessForwarder> forwarder_;
    int32_t savedFlags_ = 0;
};

TEST_F(RegAccessForwarderTest, AHostRegisterReachesTheCameraRegisterOfItsNameOrAlias) {
    forwarder_->writeUnsigned(kWidth, 640);
    EXPECT_EQ(camera_.word(kCameraWidth), 640u);
    camera_.setWord(kCameraWidth, 320);
    EXPECT_EQ(forwarder_->readUnsigned(kWidth), 320u);

    // kTemporalFilter reaches the camera only through the alias FilterTemporal_pValue, since no
    // register of the host name is in the camera document.
    forwarder_->writeUnsigned(kTemporalFilter, 3);
    EXPECT_EQ(camera_.word(kCameraFilter), 3u);

    forwarder_->writeSigned(kPtpOffset, -25);
    EXPECT_EQ(forwarder_->readSigned(kPtpOffset), -25);
    // The signed value travels as the same 32-bit word: -25 is stored as 0xFFFFFFE7.
    EXPECT_EQ(camera_.word(kCameraPtpOffset), static_cast<uint32_t>(-25));

    forwarder_->writeFloat(kFocalLength, 1.5f);
    EXPECT_EQ(forwarder_->readFloat(kFocalLength), 1.5f);

    std::array<uint8_t, 48> info{};
    std::memcpy(info.data(), "made by hand", 12);
    forwarder_->writeBytes(kManufacturerInfo, info.data(), info.size());
    EXPECT_EQ(camera_.bytes(kCameraManufacturerInfo), std::vector<uint8_t>(info.begin(), info.end()));
    std::array<uint8_t, 48> back{};
    forwarder_->readBytes(kManufacturerInfo, back.data(), back.size());
    EXPECT_EQ(back, info);
    // Successful accesses leave the last error at the success set in SetUp.
    EXPECT_EQ(LastError().first, GC_ERR_SUCCESS);
}

TEST_F(RegAccessForwarderTest, ARegisterTheCameraLacksReadsItsStandInAndTakesOnlyItsDefault) {
    const int before = camera_.accesses();
    // WidthIsLocked reads as its default 1, TriggerSource as 0, and WidthMin, which has no
    // default, also as 0.
    EXPECT_EQ(forwarder_->readUnsigned(kWidthIsLocked), 1u);
    EXPECT_EQ(forwarder_->readUnsigned(kTriggerSource), 0u);
    EXPECT_EQ(forwarder_->readUnsigned(kWidthMin), 0u);
    EXPECT_EQ(forwarder_->readSigned(kWidthIsLocked), 1);
    EXPECT_EQ(forwarder_->readFloat(kSensorPixelWidth), 0.0f);
    std::array<uint8_t, 32> name;
    name.fill(0xEE);
    // Prefilling with 0xEE shows that all 32 bytes are overwritten with zeros, not merely left
    // alone.
    forwarder_->readBytes(kVendorName, name.data(), name.size());
    EXPECT_EQ(name, (std::array<uint8_t, 32>{}));
    // None of these reads throws, yet afterwards the last error is INVALID_ADDRESS.
    EXPECT_EQ(LastError().first, GC_ERR_INVALID_ADDRESS);

    forwarder_->writeUnsigned(kWidthIsLocked, 1);
    // Writing the default value back is accepted without any camera access, as the unchanged count
    // proves.
    EXPECT_EQ(camera_.accesses(), before);

    // Any other value for WidthIsLocked throws INVALID_VALUE, while registers with no default
    // throw INVALID_ADDRESS for every value type.
    EXPECT_EQ(Failure([&] { forwarder_->writeUnsigned(kWidthIsLocked, 0); }).first, GC_ERR_INVALID_VALUE);
    EXPECT_EQ(LastError().first, GC_ERR_INVALID_VALUE);
    EXPECT_NE(LastError().second.find("is not writeable"), std::string::npos) << LastError().second;
    EXPECT_EQ(Failure([&] { forwarder_->writeUnsigned(kWidthMin, 0); }).first, GC_ERR_INVALID_ADDRESS);
    const auto floatWrite = Failure([&] { forwarder_->writeFloat(kSensorPixelWidth, 2.0f); });
    EXPECT_EQ(floatWrite.first, GC_ERR_INVALID_ADDRESS);
    EXPECT_NE(floatWrite.second.find("Address mapping failed. Register SensorPixelWidth_pValue"), std::string::npos);
    EXPECT_EQ(Failure([&] { forwarder_->writeBytes(kVendorName, name.data(), name.size()); }).first,
              GC_ERR_INVALID_ADDRESS);
}

TEST_F(RegAccessForwarderTest, ACameraAddressWiderThan32BitsCountsAsMissing) {
    const int before = camera_.accesses();
    // Height maps to camera address 0x100000000, which is too wide, so the read takes the
    // missing-register path and gives 0.
    EXPECT_EQ(forwarder_->readUnsigned(kHeight), 0u);
    EXPECT_EQ(forwarder_->readFloat(kFocalLengthY), 0.0f);
    EXPECT_EQ(Failure([&] { forwarder_->writeFloat(kFocalLengthY, 1.0f); }),
              Error(GC_ERR_INVALID_ADDRESS, std::string("GEV does support 32 bit addresses only")));
    // A device access at such an address fails as well, and the unchanged access count shows that
    // none of these calls reached the port.
    EXPECT_EQ(Failure([&] { forwarder_->readDevice(0x100000000ull); }).first, GC_ERR_INVALID_ADDRESS);
    EXPECT_EQ(camera_.accesses(), before);
}

// Reads and writes give the code in one form, the decimal one GenTL documents, and what the
// port said of the camera's answer where it said something.
TEST_F(RegAccessForwarderTest, APortFailureIsTheLastErrorWithTheAddressCodeAndCameraAnswer) {
    struct Case {
        const char* what;
        std::function<void(RegAccessForwarder&)> access;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"read by host address", [](RegAccessForwarder& f) { f.readUnsigned(kExposure); },
         "Failed to read register 0x30010 from device. Error code=-1005: the camera answered WRITE_PROTECT (0x8004)"},
        {"read by camera address", [](RegAccessForwarder& f) { f.readDevice(kCameraExposure); },
         "Failed to read register 0x30010 from device. Error code=-1005: the camera answered WRITE_PROTECT (0x8004)"},
        {"write by host address", [](RegAccessForwarder& f) { f.writeUnsigned(kExposure, 5); },
         "Failed to write register 0x30010. Error code=-1005: the camera answered WRITE_PROTECT (0x8004)"},
        {"write of 16 bytes by camera address",
         [](RegAccessForwarder& f) { f.writeDevice(kCameraExposure, std::array<uint8_t, 16>{}); },
         "Failed to write register 0x30010. Error code=-1005: the camera answered WRITE_PROTECT (0x8004)"},
        {"read of a port that says nothing more", [](RegAccessForwarder& f) { f.readUnsigned(kWidth); },
         "Failed to read register 0x30000 from device. Error code=-1005"},
        {"write of a port that says nothing more", [](RegAccessForwarder& f) { f.writeUnsigned(kWidth, 5); },
         "Failed to write register 0x30000. Error code=-1005"},
    };
    // Exposure's failures carry the camera's answer and Width's carry none, so Width's messages
    // must end right after the code.
    camera_.failReads(kCameraExposure, GC_ERR_ACCESS_DENIED, "the camera answered WRITE_PROTECT (0x8004)");
    camera_.failWrites(kCameraExposure, GC_ERR_ACCESS_DENIED, "the camera answered WRITE_PROTECT (0x8004)");
    camera_.failReads(kCameraWidth, GC_ERR_ACCESS_DENIED);
    camera_.failWrites(kCameraWidth, GC_ERR_ACCESS_DENIED);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier failure of the same code must not lend its text to one without any.
        SetLastErrorText(GC_ERR_ACCESS_DENIED, "the camera answered ACCESS_DENIED (0x8006)");
        // The thrown error and the stored last error must both equal the expected pair, code and
        // full text.
        EXPECT_EQ(Failure([&] { c.access(*forwarder_); }), Error(GC_ERR_ACCESS_DENIED, c.message));
        EXPECT_EQ(LastError(), Error(GC_ERR_ACCESS_DENIED, c.message));
    }
}

// The register is in the camera's document and the camera refused it: the write says so,
// and is not taken for one to a register the document lacks.
TEST_F(RegAccessForwarderTest, AWriteTheCameraRefusesAsAnInvalidAddressSaysThatTheCameraRefusedIt) {
    const std::string refusal = "the camera answered INVALID_ADDRESS (0x8003)";
    // The refusal code is INVALID_ADDRESS, the same code a missing register gets, so the message
    // text is what tells the two apart.
    camera_.failWrites(kCameraWidth, GC_ERR_INVALID_ADDRESS, refusal);
    camera_.failWrites(kCameraPtpOffset, GC_ERR_INVALID_ADDRESS, refusal);
    // -1015 is the decimal GenTL value of GC_ERR_INVALID_ADDRESS, just as -1005 is that of
    // GC_ERR_ACCESS_DENIED above.
    EXPECT_EQ(Failure([&] { forwarder_->writeUnsigned(kWidth, 640); }),
              Error(GC_ERR_INVALID_ADDRESS, "Failed to write register 0x30000. Error code=-1015: " + refusal));
    EXPECT_EQ(Failure([&] { forwarder_->writeSigned(kPtpOffset, -25); }),
              Error(GC_ERR_INVALID_ADDRESS, "Failed to write register 0x30030. Error code=-1015: " + refusal));
    // Guards against the message of an unmapped register, which names the GenApi XML file.
    EXPECT_EQ(LastError().second.find("GenApi XML file"), std::string::npos) << LastError().second;
    // A register the camera's document lacks still takes the unmapped write.
    EXPECT_EQ(Failure([&] { forwarder_->writeUnsigned(kWidthMin, 0); }).second,
              "Register Width_pMin (0x0100006c) not found in device GenApi XML file");
}

// The same for reads, of every value type: the register is in the camera's document, so
// the camera's INVALID_ADDRESS is its refusal, not a missing register with a stand-in.
TEST_F(RegAccessForwarderTest, AReadTheCameraRefusesAsAnInvalidAddressSaysThatTheCameraRefusedIt) {
    struct Case {
        const char* type;
        uint64_t cameraAddress;
        std::function<void(RegAccessForwarder&)> read;
    };
    const std::vector<Case> cases = {
        {"unsigned", kCameraWidth, [](RegAccessForwarder& f) { f.readUnsigned(kWidth); }},
        {"signed", kCameraPtpOffset, [](RegAccessForwarder& f) { f.readSigned(kPtpOffset); }},
        {"float", kCameraFocalLength, [](RegAccessForwarder& f) { f.readFloat(kFocalLength); }},
        {"48 bytes", kCameraManufacturerInfo,
         [](RegAccessForwarder& f) {
             std::array<uint8_t, 48> bytes{};
             f.readBytes(kManufacturerInfo, bytes.data(), bytes.size());
         }},
    };
    const std::string refusal = "the camera answered INVALID_ADDRESS (0x8003)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Failures set in earlier rounds stay in place, but each case reads a different camera
        // address, so only its own failure applies.
        camera_.failReads(c.cameraAddress, GC_ERR_INVALID_ADDRESS, refusal);
        char address[16];
        // %llx gives lowercase hex without padding, such as 0x30040; sixteen characters hold every
        // address used here.
        std::snprintf(address, sizeof address, "0x%llx", static_cast<unsigned long long>(c.cameraAddress));
        const auto expected = Error(GC_ERR_INVALID_ADDRESS, std::string("Failed to read register ") + address +
                                                                " from device. Error code=-1015: " + refusal);
        EXPECT_EQ(Failure([&] { c.read(*forwarder_); }), expected);
        EXPECT_EQ(LastError(), expected);
    }
}

TEST_F(RegAccessForwarderTest, BytesAShortReadLeavesAreZero) {
    camera_.setWord(kCameraWidth, 0xAABBCCDD);
    camera_.fillOnly(kCameraWidth, 2);
    // Only the first two bytes of the answer arrive and the rest stay zero, so 0xAABBCCDD reads as
    // 0x0000CCDD.
    EXPECT_EQ(forwarder_->readUnsigned(kWidth), 0x0000CCDDu);

    const char serial[] = "SN0123456789ABC";
    camera_.setBytes(kCameraSerialNumber, serial, 16);
    camera_.fillOnly(kCameraSerialNumber, 5);
    std::array<uint8_t, 16> bytes;
    // The 0xEE prefill shows that the 11 bytes the port does not send are zeroed rather than left
    // as they were.
    bytes.fill(0xEE);
    forwarder_->readBytes(kSerialNumber, bytes.data(), bytes.size());
    // Building a string from the buffer stops at bytes[5], which is zero, so the text is exactly
    // the five bytes that arrived.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "SN012");
    EXPECT_EQ(bytes[15], 0);
}

// A camera document that cannot be used leaves the constructor with what is wrong with it,
// rather than a forwarder whose every access fails for want of a register mapper.
TEST(RegAccessForwarderConstruction, AnUnusableCameraDocumentLeavesTheConstructor) {
    FakeCameraPort camera;
    // The URL register is filled in full so that the constructor follows it to kDocumentAddress.
    char url[ProducerHost::kUrlRegisterSize] = "local:camera.zip;8000000;20";
    camera.setBytes(ProducerHost::kSecondUrlAddress, url, sizeof url);
    // 32 bytes of 'z' that are not a ZIP archive, so reading the document fails inside the
    // constructor.
    camera.setBytes(FakeCameraPort::kDocumentAddress, std::string(0x20, 'z').data(), 0x20);
    try {
        RegAccessForwarder forwarder(camera.reader(), camera.writer());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        // rfind with start position 0 returns 0 only when the message begins with this text.
        EXPECT_EQ(std::string(error.what()).rfind("Device GenApi XML file is not a readable ZIP archive", 0), 0u)
            << error.what();
    }
}

TEST(RegAccessForwarderConstruction, AnUnreadableUrlLeavesTheConstructor) {
    FakeCameraPort camera;
    // Every port access fails with GC_ERR_IO, so even the URL cannot be read, and the constructor
    // throws instead of returning a forwarder.
    camera.failEverything(GC_ERR_IO);
    EXPECT_THROW(RegAccessForwarder(camera.reader(), camera.writer()), std::runtime_error);
}

}  // namespace
