// The device info from a real discovery answer of the camera simulator, and the access
// status and timestamp frequency it reads from the camera.
#include "GevNetworkSupport.h"

#include "gev/DeviceInfoGEV.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using gev_test::ChannelHolder;
using gev_test::GevLab;

// 32 characters: the camera fills the field without a terminating zero.
constexpr const char* kFullVendor = "Korvel Camera Systems Vision Lab";

// Tests device info built from a real discovery answer of the camera simulator. It checks the text
// and numeric fields taken from that answer, the access status and timestamp frequency read over a
// control channel, and the sharing of a channel lent by an open device. Text fetches a string
// field and checks its type, and that the reported size counts the terminating zero. GevLab
// supplies the simulator process, the host namespace, discovery and channel opening, which each
// test uses in that order.
std::string Text(CDeviceInfoGEV& info, uint32_t command) {
    char text[256] = {};
    size_t size = sizeof(text);
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    EXPECT_EQ(GC_ERR_SUCCESS, info.GetInfo(command, &type, text, &size)) << command;
    EXPECT_EQ(INFO_DATATYPE_STRING, type) << command;
    EXPECT_EQ(std::strlen(text) + 1, size) << command;
    return text;
}

class DeviceInfoNetwork : public GevLab {};

TEST_F(DeviceInfoNetwork, IsBuiltFromTheDiscoveryAnswer) {
    // The manufacturer fills all 32 characters of its field, which tests that it is read without
    // relying on a terminating zero.
    StartCamera({"--manufacturer", kFullVendor, "--model", "N1-GEV", "--serial", "SN0042", "--device-version",
                 "4.1.0", "--manufacturer-info", "maker info", "--mac", "02:00:00:0A:0B:0C", "--gateway",
                 "169.254.10.1", "--timestamp-frequency", "125000000"});
    EnterHost();
    const auto camera = Discover();
    ASSERT_TRUE(camera);
    CDeviceInfoGEV info(camera->source, camera->record, camera->adapter);

    EXPECT_EQ(kFullVendor, Text(info, DEVICE_INFO_VENDOR));
    EXPECT_EQ("N1-GEV", Text(info, DEVICE_INFO_MODEL));
    EXPECT_EQ("GEV", Text(info, DEVICE_INFO_TLTYPE));
    EXPECT_EQ("SN0042", Text(info, DEVICE_INFO_SERIAL_NUMBER));
    EXPECT_EQ("4.1.0", Text(info, DEVICE_INFO_VERSION));
    // The ID is vendor, model and serial in parentheses, and the display name drops the vendor.
    EXPECT_EQ(std::string(kFullVendor) + " N1-GEV (SN0042)", Text(info, DEVICE_INFO_ID));
    EXPECT_EQ("N1-GEV (SN0042)", Text(info, DEVICE_INFO_DISPLAYNAME));
    EXPECT_EQ(lab_->CameraAddress(0), Text(info, DEVICE_INFO_KORVEL_IPADDR));
    // The MAC text is twelve upper-case hex digits with no separators.
    EXPECT_EQ("0200000A0B0C", Text(info, DEVICE_INFO_KORVEL_MACADDR));
    EXPECT_EQ("255.255.255.0", Text(info, DEVICE_INFO_KORVEL_SUBNETMASK));
    EXPECT_EQ("169.254.10.1", Text(info, DEVICE_INFO_KORVEL_GATEWAY));
    EXPECT_EQ(0x0200'000A'0B0Cull, info.GetMacAddress());
    // ntohl turns the address to host order, the order GetIpAddress uses.
    EXPECT_EQ(ntohl(inet_addr(lab_->CameraAddress(0).c_str())), info.GetIpAddress());
    EXPECT_EQ(0xFFFFFF00u, info.GetSubnetMask());

    int32_t access = -1;
    size_t size = sizeof(access);
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    ASSERT_EQ(GC_ERR_SUCCESS, info.GetInfo(DEVICE_INFO_ACCESS_STATUS, &type, &access, &size));
    EXPECT_EQ(DEVICE_ACCESS_STATUS_READWRITE, access);

    uint64_t frequency = 0;
    size = sizeof(frequency);
    ASSERT_EQ(GC_ERR_SUCCESS, info.GetInfo(DEVICE_INFO_TIMESTAMP_FREQUENCY, &type, &frequency, &size));
    EXPECT_EQ(INFO_DATATYPE_UINT64, type);
    EXPECT_EQ(125000000u, frequency);
    // Seven bytes are one short of the 64-bit frequency.
    size = 7;
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, info.GetInfo(DEVICE_INFO_TIMESTAMP_FREQUENCY, &type, &frequency, &size));

    // One byte short of the text and its zero: nothing is copied.
    char text[12];
    // Filling with '#' shows whether anything was written. The 12 bytes are one short of the 12
    // MAC digits plus their zero.
    std::memset(text, '#', sizeof(text));
    size = sizeof(text);
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, info.GetInfo(DEVICE_INFO_KORVEL_MACADDR, &type, text, &size));
    EXPECT_EQ('#', text[0]);
    // The two commands between the address and MAC texts are not answered here.
    size = sizeof(text);
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, info.GetInfo(DEVICE_INFO_KORVEL_IPADDR + 1, &type, text, &size));

    // Without a current address in the record, the text is the address the answer came from.
    GxDeviceDiscoveryData withoutAddress = camera->record;
    // Clearing the record's current address makes the info fall back to the answer's source
    // address.
    withoutAddress.currentIp = 0;
    CDeviceInfoGEV fromSource(camera->source, withoutAddress, camera->adapter);
    EXPECT_EQ(lab_->CameraAddress(0), Text(fromSource, DEVICE_INFO_KORVEL_IPADDR));
    // A clone answers the same.
    const auto clone = std::static_pointer_cast<CDeviceInfoGEV>(info.Clone());
    EXPECT_STREQ(info.GetID(), clone->GetID());
    EXPECT_EQ("0200000A0B0C", Text(*clone, DEVICE_INFO_KORVEL_MACADDR));
}

TEST_F(DeviceInfoNetwork, AccessStatusFollowsThePrivilegeRegister) {
    StartCamera();
    EnterHost();
    const auto camera = Discover();
    ASSERT_TRUE(camera);
    CDeviceInfoGEV info(camera->source, camera->record, camera->adapter);
    EXPECT_EQ(DEVICE_ACCESS_STATUS_READWRITE, info.GetAccessStatus());

    struct Case {
        const char* name;
        uint32_t otherClientAccess;
        int32_t expected;
    };
    // A second client holding control or exclusive access makes the camera busy, while one holding
    // only monitor access leaves it read-write.
    for (const Case& c : {Case{"held in control by another client", Gx::kAccessControl, DEVICE_ACCESS_STATUS_BUSY},
                          Case{"held exclusively by another client", Gx::kAccessExclusive, DEVICE_ACCESS_STATUS_BUSY},
                          Case{"free again", Gx::kAccessMonitor, DEVICE_ACCESS_STATUS_READWRITE}}) {
        ChannelHolder other;
        ASSERT_EQ(GX_S_OK, Open(c.otherClientAccess, other)) << c.name;
        // The cached status is refreshed before it is read back.
        info.UpdateAccessStatus();
        EXPECT_EQ(c.expected, info.GetAccessStatus()) << c.name;
    }

    // The simulator stops answering, so the query reports no access. The frequency is then refused
    // by GetInfo and throws from GetTimestampFrequency.
    camera_->Control("silent on");
    EXPECT_EQ(DEVICE_ACCESS_STATUS_NOACCESS, info.QueryAccessStatus());
    uint64_t frequency = 0;
    size_t size = sizeof(frequency);
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    EXPECT_EQ(GC_ERR_ACCESS_DENIED, info.GetInfo(DEVICE_INFO_TIMESTAMP_FREQUENCY, &type, &frequency, &size));
    EXPECT_THROW(info.GetTimestampFrequency(), std::invalid_argument);
}

TEST_F(DeviceInfoNetwork, AnOpenDeviceLendsItsChannel) {
    camsim_test::CamsimProcess& simulator = StartCamera({"--timestamp-frequency", "1500000000"});
    EnterHost();
    const auto camera = Discover();
    ASSERT_TRUE(camera);
    CDeviceInfoGEV info(camera->source, camera->record, camera->adapter);
    const auto clone = std::static_pointer_cast<CDeviceInfoGEV>(info.Clone());

    ChannelHolder device;
    ASSERT_EQ(GX_S_OK, Open(Gx::kAccessControl, device));
    // Lending the open device's channel makes both the info and its clone answer with that same
    // channel.
    info.SetControlChannel(device.channel);
    EXPECT_EQ(device.channel, info.GetControlChannel().get());
    EXPECT_EQ(device.channel, clone->GetControlChannel().get());
    // Through the device's own channel the camera is ours, so it shows as held.
    EXPECT_EQ(DEVICE_ACCESS_STATUS_BUSY, info.QueryAccessStatus());
    EXPECT_EQ(1500000000u, info.GetTimestampFrequency());

    // Only the lent channel asked for the frequency: no channel of its own was opened.
    int readers = 0;
    // Each simulator log line that records a register read at 0x93C counts once.
    for (const std::string& line : simulator.LogLines())
        readers += line.find("cmd=READREG") != std::string::npos && line.find("0x93C") != std::string::npos;
    EXPECT_EQ(1, readers);

    info.SetControlChannel(nullptr);
    // Withdrawing the lent channel from the info also withdraws it from the clone, so the two
    // share it.
    EXPECT_NE(device.channel, clone->GetControlChannel().get());
    device.Reset();
    // With the device's channel released, the camera is free again.
    EXPECT_EQ(DEVICE_ACCESS_STATUS_READWRITE, info.QueryAccessStatus());

    // A read that the camera refuses: the error names the status.
    ChannelHolder monitor;
    ASSERT_EQ(GX_S_OK, Open(Gx::kAccessMonitor, monitor));
    info.SetControlChannel(monitor.channel);
    // The simulator answers the next request with this status instead of success.
    ASSERT_EQ("ok", camera_->Control("status 0x8006"));
    try {
        info.GetTimestampFrequency();
        ADD_FAILURE() << "the read was refused";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("Failed to read TimestampTickFrequency. Err: "));
        // The status code appears in the message in lower-case hex.
        EXPECT_NE(std::string::npos, std::string(error.what()).find("(e1018006)"));
    }
    info.SetControlChannel(nullptr);
}

}  // namespace
