// The camera region registers through the shipped producer against a strict simulated
// Nivra camera, which refuses a Width, Height or offset outside its limits or increment as a
// camera does: the producer passes the camera's refusal on as a failed write, keeps serving
// the values the camera holds, and what it lets through (the doubled height of a camera that
// sends two planes) the camera takes.
#include "ProducerLabTest.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using camsim_test::CamsimProcess;

constexpr uint64_t kDiscoveryMs = 300;
// Host registers (one plane's rows for the heights), little-endian.
constexpr uint64_t kWidth = 0x1000068;
constexpr uint64_t kHeight = 0x100007C;
constexpr uint64_t kHeightMax = 0x1000084;
constexpr uint64_t kHeightInc = 0x1000088;
constexpr uint64_t kOffsetX = 0x1000090;
constexpr uint64_t kPayloadSize = 0x10004FC;
// Writes of the camera's own Width and Height registers, as its request log shows them.
const char kCameraWidth[] = " 0x400068=";
const char kCameraHeight[] = " 0x40007C=";

class NivraRegionLimits : public camsim_test::ProducerLabTest {
protected:
    NivraRegionLimits() : ProducerLabTest(testing_support::BuildTreePath(NIVRA_PRODUCER_PATH), 1) {}

    PORT_HANDLE OpenCamera() {
        OpenInterface("Korvel nivra GenTL Interface Module");
        EXPECT_EQ(gentl()->IFUpdateDeviceList(iface_, nullptr, kDiscoveryMs), GC_ERR_SUCCESS);
        DEV_HANDLE device = nullptr;
        EXPECT_EQ(Open(DeviceIdAt(0), DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS);
        PORT_HANDLE port = nullptr;
        EXPECT_EQ(gentl()->DevGetPort(device, &port), GC_ERR_SUCCESS);
        return port;
    }

    GC_ERROR Write(PORT_HANDLE port, uint64_t address, uint32_t value) {
        size_t size = sizeof value;
        return gentl()->GCWritePort(port, address, &value, &size);
    }

    // The camera's answers to writes of one of its registers, by status.
    static size_t CameraWrites(const CamsimProcess& camera, const char* address, const char* status) {
        const std::vector<std::string> lines = camera.LogLines();
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find("cmd=WRITE") != std::string::npos && line.find(address) != std::string::npos &&
                   line.find(std::string("status=") + status) != std::string::npos;
        }));
    }
};

TEST_F(NivraRegionLimits, CameraRefusalsFailTheWriteAndTheProducerKeepsTheCamerasValues) {
    CamsimProcess& camera = StartCamera(0, {"--camera", "nivra", "--identity", "nivra", "--strict"});
    const PORT_HANDLE port = OpenCamera();
    ASSERT_NE(port, nullptr);
    // Two planes: the host sees one plane's 480 rows, in steps of 1, of the camera's 960 in 2.
    ASSERT_EQ(ReadU32(port, kHeight), 480u);
    ASSERT_EQ(ReadU32(port, kHeightMax), 480u);
    ASSERT_EQ(ReadU32(port, kHeightInc), 1u);
    const uint32_t payload = ReadU32(port, kPayloadSize);

    const struct {
        const char* what;
        uint64_t address;
        uint32_t value;
        uint32_t before;
    } refused[] = {
        {"width off its increment of 8", kWidth, 636, 640},
        {"width above its maximum", kWidth, 648, 640},
        {"height above its maximum (962 camera rows)", kHeight, 481, 480},
        {"offset above its maximum of 0", kOffsetX, 8, 0},
    };
    for (const auto& write : refused) {
        EXPECT_NE(Write(port, write.address, write.value), GC_ERR_SUCCESS) << write.what;
        EXPECT_EQ(ReadU32(port, write.address), write.before) << write.what;
    }
    EXPECT_EQ(CameraWrites(camera, kCameraWidth, "0x8002"), 2u) << "the camera, not the producer, refused";
    EXPECT_EQ(CameraWrites(camera, kCameraHeight, "0x8002"), 1u);
    EXPECT_EQ(ReadU32(port, kPayloadSize), payload);

    // Any host height is an even camera height, which the camera takes.
    ASSERT_EQ(Write(port, kHeight, 241), GC_ERR_SUCCESS);
    ASSERT_EQ(Write(port, kWidth, 320), GC_ERR_SUCCESS);
    EXPECT_EQ(ReadU32(port, kHeight), 241u);
    EXPECT_EQ(ReadU32(port, kWidth), 320u);
    EXPECT_EQ(CameraWrites(camera, kCameraHeight, "0x0000"), 1u);
    EXPECT_NE(ReadU32(port, kPayloadSize), payload);
}

}  // namespace
