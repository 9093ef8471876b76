#include "gev/CameraDevicePortGEV.h"

#include <gtest/gtest.h>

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

}  // namespace
