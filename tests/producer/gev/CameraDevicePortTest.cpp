#include "gev/CameraDevicePortGEV.h"

#include "FakeControlChannel.h"
#include "support/StoredLastError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(CameraDevicePort, WithoutAChannelOpensWithoutUrlAndRefusesAccesses) {
    CCameraDevicePortGEV port(nullptr, nullptr, DEVICE_ACCESS_STATUS_OPEN_READWRITE);
    uint32_t count = 7;
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, port.GetNumPortURLs(&count));
    char bytes[4] = {};
    size_t size = sizeof(bytes);
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, port.ReadPort(0x200, bytes, &size));

    ASSERT_EQ(GC_ERR_SUCCESS, port.Initialize());
    ASSERT_EQ(GC_ERR_SUCCESS, port.GetNumPortURLs(&count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, port.ReadPort(0x200, bytes, &size));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, port.WritePort(0x200, bytes, &size));

    // Without a device info the vendor is empty; the rest is the port's own.
    char text[64] = {};
    size = sizeof(text);
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    ASSERT_EQ(GC_ERR_SUCCESS, port.GetPortInfo(PORT_INFO_VENDOR, &type, text, &size));
    EXPECT_STREQ("", text);
    size = sizeof(text);
    ASSERT_EQ(GC_ERR_SUCCESS, port.GetPortInfo(PORT_INFO_TLTYPE, &type, text, &size));
    EXPECT_STREQ("GEV", text);
    size = sizeof(text);
    ASSERT_EQ(GC_ERR_SUCCESS, port.GetPortInfo(PORT_INFO_MODULE, &type, text, &size));
    EXPECT_STREQ("Device", text);
}

TEST(CameraDevicePort, EndiannessMechanismSwitchesAtAnyTime) {
    CCameraDevicePortGEV port(nullptr, nullptr, DEVICE_ACCESS_STATUS_OPEN_READWRITE);
    EXPECT_TRUE(port.IsLegacyEndianess());
    port.SetEndianessMechanism(true);
    EXPECT_FALSE(port.IsLegacyEndianess());
    port.SetEndianessMechanism(false);
    EXPECT_TRUE(port.IsLegacyEndianess());
}

// A range must lie within the camera's 32-bit address space before anything is rounded to
// whole registers: near 2^64 the rounded size wraps to 0 and nothing would be read into
// the copy's source.
TEST(CameraDevicePort, SizesBeyondTheDeviceAddressSpaceAreRefusedWithoutTraffic) {
    gevtest::FakeControlChannel channel;
    const char url[] = "local:camera.xml;1000;10";
    std::vector<uint8_t> urlRegister(512, 0);
    std::memcpy(urlRegister.data(), url, sizeof url);
    channel.memory[0x200] = urlRegister;
    channel.memory[0x1000] = std::vector<uint8_t>(16, 0x5A);
    CCameraDevicePortGEV port(&channel, nullptr, DEVICE_ACCESS_STATUS_OPEN_READWRITE);
    ASSERT_EQ(GC_ERR_SUCCESS, port.Initialize());
    const size_t readsBefore = channel.memoryReadLengths.size();

    uint8_t bytes[8] = {};
    const struct {
        uint64_t address;
        size_t size;
    } cases[] = {
        {0x1000, SIZE_MAX - 1},             // 2^64 - 2: rounded up it would be 0
        {0x1000, SIZE_MAX - 3},             // a whole number of registers, still beyond
        {0, size_t{1} << 32 | 1},           // one byte more than the whole space
        {0xFFFFFFFC, 6},                    // past the last address
    };
    for (const auto& c : cases) {
        size_t size = c.size;
        EXPECT_EQ(GC_ERR_INVALID_PARAMETER, port.ReadPort(c.address, bytes, &size)) << c.size;
        EXPECT_EQ(size, c.size);
    }
    size_t size = SIZE_MAX - 3;
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, port.WritePort(0x1000, bytes, &size));
    EXPECT_EQ(channel.memoryReadLengths.size(), readsBefore);

    // A range that fits is read in whole registers and cut to the size asked for.
    size = 6;
    ASSERT_EQ(GC_ERR_SUCCESS, port.ReadPort(0x1000, bytes, &size));
    EXPECT_EQ(channel.memoryReadLengths.back(), 8u);
    EXPECT_EQ(bytes[5], 0x5A);
    EXPECT_EQ(bytes[6], 0);
}

// What the camera answered decides the GenTL code: a refusal or a malformed answer stays a
// failure of that one access, and only a channel that gave the camera up reads as a camera
// not available. The thread's last error names the camera's answer, or how the channel
// lost the camera, in words; the port hands it on as stored, so that a consumer gets the
// text with the register and the code before it, and the host layer's accesses, which
// name their registers themselves, get the code and the answer alone.
TEST(CameraDevicePort, EachFailureOfTheChannelGetsTheCodeThatSaysWhatHappened) {
    struct Case {
        GxStatus failure;
        GC_ERROR code;
        std::string text;
    };
    const Case cases[] = {
        {GX_E_DEVICE_NOT_IMPLEMENTED, GC_ERR_NOT_IMPLEMENTED, "the camera answered NOT_IMPLEMENTED (0x8001)"},
        {GX_E_DEVICE_INVALID_PARAMETER, GC_ERR_INVALID_PARAMETER, "the camera answered INVALID_PARAMETER (0x8002)"},
        {GX_E_DEVICE_INVALID_ADDRESS, GC_ERR_INVALID_ADDRESS, "the camera answered INVALID_ADDRESS (0x8003)"},
        {GX_E_DEVICE_WRITE_PROTECT, GC_ERR_ACCESS_DENIED, "the camera answered WRITE_PROTECT (0x8004)"},
        {GX_E_DEVICE_BAD_ALIGNMENT, GC_ERR_INVALID_PARAMETER, "the camera answered BAD_ALIGNMENT (0x8005)"},
        {GX_E_DEVICE_ACCESS_DENIED, GC_ERR_ACCESS_DENIED, "the camera answered ACCESS_DENIED (0x8006)"},
        {GX_E_DEVICE_BUSY, GC_ERR_BUSY, "the camera answered BUSY (0x8007)"},
        {GxStatusFromDeviceStatus(0x8008), GC_ERR_ERROR, "the camera answered LOCAL_PROBLEM (0x8008)"},
        {GxStatusFromDeviceStatus(0x800F), GC_ERR_ERROR, "the camera answered WRONG_CONFIG (0x800F)"},
        {GX_E_DEVICE_GENERIC_ERROR, GC_ERR_ERROR, "the camera answered ERROR (0x8FFF)"},
        {GxStatusFromDeviceStatus(0x8123), GC_ERR_ERROR, "the camera answered status 0x8123"},
        {GX_E_UNEXPECTED_ACK, GC_ERR_ERROR,
         "the camera sent a malformed answer: An unexpected response was encountered for the initiated "
         "transaction."},
        {GX_E_DATA_INCOMPLETE, GC_ERR_ERROR,
         "the camera sent a malformed answer: Requested data not completely supplied."},
        {GX_E_ACK_HEADER_INCOMPLETE, GC_ERR_ERROR,
         "the camera sent a malformed answer: Response header not completely supplied."},
        {GX_E_DEVICE_NO_MESSAGE, GC_ERR_NOT_AVAILABLE, "the control channel reports: Timeout, no message received."},
        {GX_E_COMMAND_NEVER_COMPLETED, GC_ERR_NOT_AVAILABLE,
         "the control channel reports: The device never completed the command; it kept announcing it as pending."},
        {GX_E_DISCONNECTED, GC_ERR_NOT_AVAILABLE,
         "the control channel reports: The control channel is already disconnected."},
        {GX_E_CONTROL_LOST, GC_ERR_NOT_AVAILABLE, "control of the camera was lost"},
        {GX_E_CONTROL_TAKEN, GC_ERR_NOT_AVAILABLE, "control of the camera was lost: another application holds it"},
        {GxStatusFromErrno(ENETDOWN), GC_ERR_NOT_AVAILABLE, "the control channel reports: Network is down"},
    };
    gevtest::FakeControlChannel channel;
    const char url[] = "local:camera.xml;1000;10";
    channel.memory[0x200] = std::vector<uint8_t>(512, 0);
    std::memcpy(channel.memory[0x200].data(), url, sizeof url);
    CCameraDevicePortGEV port(&channel, nullptr, DEVICE_ACCESS_STATUS_OPEN_READWRITE);
    ASSERT_EQ(GC_ERR_SUCCESS, port.Initialize());
    channel.failingAddresses = {0x1000};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.failure);
        channel.failure = c.failure;
        uint8_t bytes[4] = {};
        size_t size = sizeof bytes;
        const std::string failure = "Error code=" + std::to_string(c.code) + ": " + c.text;
        EXPECT_EQ(GC_ERR_LAST_ERROR_STORED, port.ReadPort(0x1000, bytes, &size));
        EXPECT_EQ(test_support::LastError(),
                  std::make_pair(c.code, "Failed to read register 0x1000 from device. " + failure));
        SetLastError(GC_ERR_SUCCESS);
        EXPECT_EQ(GC_ERR_LAST_ERROR_STORED, port.WritePort(0x1000, bytes, &size));
        EXPECT_EQ(test_support::LastError(), std::make_pair(c.code, "Failed to write register 0x1000. " + failure));
        const auto read = std::make_pair(c.code, c.text);
        SetLastError(GC_ERR_SUCCESS);
        EXPECT_EQ(c.code, port.ReadCamera(0x1000, bytes, &size));
        EXPECT_EQ(test_support::LastError(), read);
        SetLastError(GC_ERR_SUCCESS);
        EXPECT_EQ(c.code, port.WriteCamera(0x1000, bytes, &size));
        EXPECT_EQ(test_support::LastError(), read);
    }
    // The port's own refusals are plain codes, whatever an earlier access stored.
    port.Close();
    uint8_t bytes[4] = {};
    size_t size = sizeof bytes;
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, port.ReadPort(0x1000, bytes, &size));
}

}  // namespace
