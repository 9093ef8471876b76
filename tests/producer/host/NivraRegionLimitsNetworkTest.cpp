// The camera region registers through the shipped producer against a strict simulated
// Nivra camera, which refuses a Width, Height or offset outside its limits or increment as a
// camera does: the producer passes the camera's refusal on as a failed write, keeps serving
// the values the camera holds, and what it lets through (the doubled height of a camera that
// sends two planes) the camera takes. Reads the camera refuses, and reads once the camera is
// lost, fail as those of every other register do; writes reach the camera whatever its
// reads give.
#include "CameraRefusals.h"
#include "ProducerLabTest.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <utility>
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
constexpr uint64_t kOffsetY = 0x10000A4;
constexpr uint64_t kDepthMin = 0x10000FC;  // forwarded to the camera's register of that name
constexpr uint64_t kBinningHorizontal = 0x100002C;  // forwarded, and watched by the producer
constexpr uint64_t kPayloadSize = 0x10004FC;
// Writes of the camera's own Width and Height registers, as its request log shows them.
const char kCameraWidth[] = " 0x400068=";
const char kCameraHeight[] = " 0x40007C=";

// A host register and the camera register behind it, as camsim's commands and request log
// write it ("0x40007C"); the producer's texts write it in lower case.
struct CameraRegister {
    uint64_t host;
    std::string camera;

    std::string logged() const { return " " + camera + "="; }
    std::string inText() const {
        std::string text = camera;
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    }
};

const CameraRegister kRegion[] = {
    {kWidth, "0x400068"},
    {kHeight, "0x40007C"},
    {kOffsetX, "0x400090"},
    {kOffsetY, "0x4000A4"},
};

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

    std::pair<GC_ERROR, std::string> LastError() {
        GC_ERROR code = GC_ERR_SUCCESS;
        char text[1024] = {};
        size_t size = sizeof text;
        EXPECT_EQ(gentl()->GCGetLastError(&code, text, &size), GC_ERR_SUCCESS);
        return {code, text};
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

// The producer keeps copies of the region registers, which it serves without asking the
// camera while they hold; but a copy stands in for the camera's value only when the
// camera's document lacks the register. A refused write marks the copy as not known, so
// the read that follows asks the camera: both fail with the camera's answer and the GenTL
// code it means, as for a register the producer forwards, and once the camera answers
// again the read gives its value.
TEST_F(NivraRegionLimits, ARegionRegisterTheCameraRefusesFailsWithTheCamerasAnswer) {
    CamsimProcess& camera = StartCamera(0, {"--camera", "nivra", "--identity", "nivra"});
    const PORT_HANDLE port = OpenCamera();
    ASSERT_NE(port, nullptr);
    for (const CameraRegister& r : kRegion) {
        const uint32_t before = ReadU32(port, r.host);
        for (const camsim_test::CameraRefusal& c : camsim_test::CameraRefusals(r.camera)) {
            SCOPED_TRACE(c.fault);
            ASSERT_EQ(camera.Control(c.fault), "ok");
            const std::string failure = ". Error code=" + std::to_string(c.code) + ": " + c.answer;
            EXPECT_EQ(Write(port, r.host, before), GC_ERR_LAST_ERROR_STORED);
            EXPECT_EQ(LastError(), std::make_pair(c.code, "Failed to write register " + r.inText() + failure));
            uint32_t value = 0xEEEEEEEE;
            size_t size = sizeof value;
            EXPECT_EQ(gentl()->GCReadPort(port, r.host, &value, &size), GC_ERR_LAST_ERROR_STORED);
            EXPECT_EQ(LastError(),
                      std::make_pair(c.code, "Failed to read register " + r.inText() + " from device" + failure));
            ASSERT_EQ(camera.Control(c.undo), "ok");
            EXPECT_EQ(ReadU32(port, r.host), before);
        }
    }
}

// A camera may serve a register one way and refuse it the other. A write of a region
// register, or of one whose changes the producer watches (binning), is offered to the
// camera whatever the camera's reads give, even when the producer's copy is not known, and
// fails, if it does, with the camera's answer to the write: refused every access, each
// write says the write failed; refused only its reads, the read fails and the write is
// taken; refused only its writes, the read is served and the write fails.
TEST_F(NivraRegionLimits, AWriteIsOfferedToTheCameraWhateverItsReadsGive) {
    CamsimProcess& camera = StartCamera(0, {"--camera", "nivra", "--identity", "nivra"});
    const PORT_HANDLE port = OpenCamera();
    ASSERT_NE(port, nullptr);
    std::vector<CameraRegister> registers(std::begin(kRegion), std::end(kRegion));
    registers.push_back({kBinningHorizontal, "0x40002C"});
    for (const CameraRegister& r : registers) {
        const uint32_t before = ReadU32(port, r.host);
        for (const camsim_test::CameraRefusal& c : camsim_test::StatusRefusals(r.camera)) {
            SCOPED_TRACE(c.fault);
            const std::string failure = ". Error code=" + std::to_string(c.code) + ": " + c.answer;
            const auto readFailure =
                std::make_pair(c.code, "Failed to read register " + r.inText() + " from device" + failure);
            const auto writeFailure = std::make_pair(c.code, "Failed to write register " + r.inText() + failure);
            uint32_t value = 0xEEEEEEEE;
            size_t size = sizeof value;

            ASSERT_EQ(camera.Control(c.fault), "ok");
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(Write(port, r.host, before), GC_ERR_LAST_ERROR_STORED) << i;
                EXPECT_EQ(LastError(), writeFailure) << i;
            }

            ASSERT_EQ(camera.Control(c.fault + " reads"), "ok");
            EXPECT_EQ(gentl()->GCReadPort(port, r.host, &value, &size), GC_ERR_LAST_ERROR_STORED);
            EXPECT_EQ(LastError(), readFailure);
            const size_t taken = CameraWrites(camera, r.logged().c_str(), "0x0000");
            EXPECT_EQ(Write(port, r.host, before), GC_ERR_SUCCESS) << LastError().second;
            EXPECT_EQ(CameraWrites(camera, r.logged().c_str(), "0x0000"), taken + 1) << "the camera took the write";

            ASSERT_EQ(camera.Control(c.fault + " writes"), "ok");
            EXPECT_EQ(ReadU32(port, r.host), before);
            EXPECT_EQ(Write(port, r.host, before), GC_ERR_LAST_ERROR_STORED);
            EXPECT_EQ(LastError(), writeFailure);

            ASSERT_EQ(camera.Control(c.undo), "ok");
            EXPECT_EQ(ReadU32(port, r.host), before);
        }
    }
}

// Once the session has ended (the camera is gone, and a read of a register the producer
// forwards has used up its retries), the copies of the region registers fail as every
// other access does instead of answering the values the camera gave before.
TEST_F(NivraRegionLimits, OnceTheCameraIsLostTheRegionRegistersFailToo) {
    StartCamera(0, {"--camera", "nivra", "--identity", "nivra"});
    const PORT_HANDLE port = OpenCamera();
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(ReadU32(port, kWidth), 640u);
    ASSERT_EQ(ReadU32(port, kHeight), 480u);

    cameras_[0].reset();
    uint32_t value = 0;
    size_t size = sizeof value;
    ASSERT_EQ(gentl()->GCReadPort(port, kDepthMin, &value, &size), GC_ERR_LAST_ERROR_STORED);
    // What every access says from now on.
    size = sizeof value;
    ASSERT_EQ(gentl()->GCReadPort(port, kDepthMin, &value, &size), GC_ERR_LAST_ERROR_STORED);
    const std::pair<GC_ERROR, std::string> lost = LastError();
    EXPECT_EQ(lost.first, GC_ERR_NOT_AVAILABLE) << lost.second;
    const std::string reason = lost.second.substr(lost.second.find(". Error code="));
    EXPECT_NE(reason.find("disconnected"), std::string::npos) << reason;
    for (const auto& r : {std::make_pair(kWidth, "0x400068"), std::make_pair(kHeight, "0x40007c")}) {
        SCOPED_TRACE(r.second);
        size = sizeof value;
        EXPECT_EQ(gentl()->GCReadPort(port, r.first, &value, &size), GC_ERR_LAST_ERROR_STORED);
        EXPECT_EQ(LastError(), std::make_pair(lost.first, "Failed to read register " + std::string(r.second) +
                                                              " from device" + reason));
    }
}

}  // namespace
