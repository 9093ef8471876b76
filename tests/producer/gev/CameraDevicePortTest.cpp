#include "gev/CameraDevicePortGEV.h"

#include "FakeControlChannel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

}  // namespace
