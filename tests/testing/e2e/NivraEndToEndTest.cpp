// The shipped producer loaded by path as a consumer loads it, against the camera
// simulator playing a Nivra camera that looks at a wall, in namespaces of the test's own.
#include "CameraRefusals.h"
#include "DepthScene.h"
#include "GrabSession.h"
#include "GvcpClient.h"
#include "NetnsLab.h"
#include "process/ChildProcess.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using camsim_test::CamsimProcess;
using camsim_test::NetnsLab;
using camsim_test::NetworkTestObstacle;
using camsim_test::ScopedNamespace;

constexpr const char* kScene = "wall:1500";
constexpr uint64_t kDeviceLostEventId = 0x1234;
// The device module's DeviceLost notification switch (EventNotification of DeviceLost).
constexpr uint64_t kDeviceLostNotification = 0x9A4;
constexpr uint64_t kFrameWaitMs = 5000;

// The first of the usual places that holds `name`, or empty.
std::string SystemProgram(const std::string& name) {
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
        if (access((folder + name).c_str(), X_OK) == 0)
            return folder + name;
    return {};
}

// Loss on the camera's link as a bad cable or switch makes it: the host's firewall drops
// each datagram the camera sends, GVCP's answers aside, with the chance `share` (stream
// packets, resent packets and test packets alike). Empty when set, else why not.
std::string LoseCameraPacketsAtRandom(const std::string& hostNamespace, const std::string& camera, double share) {
    const std::string ip = SystemProgram("ip");
    const std::string iptables = SystemProgram("iptables");
    if (ip.empty() || iptables.empty())
        return "iptables is not installed (Debian package iptables)";
    const auto result = testing_support::RunProcess(
        ip, {"netns", "exec", hostNamespace, iptables, "-A", "INPUT", "-p", "udp", "-s", camera, "!", "--sport",
             "3956", "-m", "statistic", "--mode", "random", "--probability", std::to_string(share), "-j", "DROP"});
    return result.exitCode == 0 ? std::string() : "iptables refused the rule: " + result.err;
}

// A number "name=N" of the camera simulator's stream statistics, -1 when missing.
long long StreamStatistic(const std::string& statistics, const std::string& name) {
    std::smatch match;
    const std::regex pattern("\\b" + name + "=([0-9]+)");
    return std::regex_search(statistics, match, pattern) ? std::stoll(match[1]) : -1;
}

gentl_grab::DepthScene Wall() {
    gentl_grab::DepthScene scene;
    EXPECT_TRUE(gentl_grab::ParseDepthScene(kScene, scene));
    return scene;
}

class NivraEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string obstacle = NetworkTestObstacle();
        if (!obstacle.empty())
            GTEST_SKIP() << obstacle;
        const std::string shortfall = camsim_test::StreamingReceiveBufferShortfall();
        if (!shortfall.empty())
            GTEST_SKIP() << shortfall;
        lab_ = std::make_unique<NetnsLab>(1);
        host_ = std::make_unique<ScopedNamespace>(lab_->HostNamespace());
    }

    void StartCamera(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments{"--camera", "nivra", "--identity", "nivra", "--zip", "--scene", kScene};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        camera_.reset();
        camera_ = std::make_unique<CamsimProcess>(lab_->CameraNamespace(0), lab_->CameraAddress(0), arguments);
    }

    // Opens the camera through the producer, checks depth frames against the wall with
    // the camera's own intrinsics and starts an endless acquisition.
    std::unique_ptr<gentl_grab::GrabSession> OpenAndStart(bool genDC) {
        auto session = std::make_unique<gentl_grab::GrabSession>(testing_support::BuildTreePath(NIVRA_PRODUCER_PATH));
        gentl_grab::CameraSetup setup;
        setup.startCamera = true;
        setup.genDC = genDC;
        session->Start(16, GENTL_INFINITE, setup);
        gentl_grab::DepthScene scene = Wall();
        session->ReadDepthSettings(scene);
        session->CheckDepth(scene,
                            {gentl_grab::PartPurpose::Range, gentl_grab::PartPurpose::Intensity,
                             gentl_grab::PartPurpose::Confidence},
                            {});
        return session;
    }

    // Registers the device module's event and switches its DeviceLost notification on.
    static void WatchDeviceLost(gentl_grab::GrabSession& session, EVENT_HANDLE& lost) {
        const gentl_probe::GenTLLibrary& gentl = session.Library();
        ASSERT_EQ(gentl->GCRegisterEvent(session.Device(), EVENT_MODULE, &lost), GC_ERR_SUCCESS);
        const uint32_t on = 1;
        size_t size = sizeof on;
        ASSERT_EQ(gentl->GCWritePort(session.Device(), kDeviceLostNotification, &on, &size), GC_ERR_SUCCESS);
    }

    struct Counts {
        uint64_t delivered = 0, incomplete = 0, wrong = 0, lost = 0, checked = 0;
        std::string firstFault;
    };

    static Counts Grab(gentl_grab::GrabSession& session, uint64_t frames, uint64_t expectedType) {
        Counts counts;
        uint64_t nextId = 0;
        while (counts.delivered < frames) {
            gentl_grab::Frame frame;
            const GC_ERROR waited = session.NextFrame(kFrameWaitMs, frame);
            if (waited != GC_ERR_SUCCESS) {
                ADD_FAILURE() << "EventGetData answered " << waited << " after " << counts.delivered << " frames";
                break;
            }
            ++counts.delivered;
            if (nextId != 0 && frame.frameId > nextId)
                counts.lost += frame.frameId - nextId;
            nextId = frame.frameId + 1;
            if (frame.incomplete) {
                ++counts.incomplete;
                continue;
            }
            if (!frame.checked)
                continue;
            ++counts.checked;
            if (!frame.depth.ok() || frame.payloadType != expectedType) {
                if (counts.wrong++ == 0)
                    counts.firstFault = "frame " + std::to_string(frame.frameId) + " of payload type " +
                                        std::to_string(frame.payloadType) + ": " + frame.depth.fault;
            }
        }
        return counts;
    }

    std::unique_ptr<NetnsLab> lab_;
    std::unique_ptr<ScopedNamespace> host_;
    std::unique_ptr<CamsimProcess> camera_;
};

TEST_F(NivraEndToEnd, TwoHundredFramesAtOnePercentLossArriveCompleteAndShowTheWall) {
    StartCamera({"--frame-rate", "30", "--stream-loss", "0.01", "--seed", "7"});
    const struct {
        bool genDC;
        uint64_t payloadType;
    } modes[] = {{false, PAYLOAD_TYPE_MULTI_PART}, {true, PAYLOAD_TYPE_GENDC}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.genDC ? "GenDC" : "multi-part");
        auto session = OpenAndStart(mode.genDC);
        const Counts counts = Grab(*session, 200, mode.payloadType);
        EXPECT_EQ(counts.delivered, 200u);
        EXPECT_EQ(counts.incomplete, 0u);
        EXPECT_EQ(counts.wrong, 0u) << counts.firstFault;
        // Frames the producer dropped for want of a free buffer while this checking
        // consumer was busy are not the stream's fault; the path benchmark counts them.
        RecordProperty(mode.genDC ? "lost_gendc" : "lost_multipart", static_cast<int>(counts.lost));
        EXPECT_EQ(session->Stop(), GC_ERR_SUCCESS);
    }
}

// Five percent of the camera's packets lost on the link at 30 frames/s: resends must make
// up for every one, resends and test packets being lost as well. One frame in ten is
// checked against the wall, so that the consumer keeps up on a busy host; all are counted.
TEST_F(NivraEndToEnd, ThreeHundredFramesAtFivePercentLinkLossArriveCompleteAtThirtyFramesPerSecond) {
    StartCamera({"--frame-rate", "30"});
    const std::string refused = LoseCameraPacketsAtRandom(lab_->HostNamespace(), lab_->CameraAddress(0), 0.05);
    if (!refused.empty())
        GTEST_SKIP() << refused;
    auto session = OpenAndStart(false);
    session->CheckEvery(10);
    const Counts counts = Grab(*session, 300, PAYLOAD_TYPE_MULTI_PART);
    EXPECT_EQ(session->Stop(), GC_ERR_SUCCESS);
    EXPECT_EQ(counts.delivered, 300u);
    EXPECT_EQ(counts.incomplete, 0u);
    EXPECT_EQ(counts.lost, 0u);
    EXPECT_EQ(counts.checked, 30u);
    EXPECT_EQ(counts.wrong, 0u) << counts.firstFault;
    // The link did lose packets, and the camera sent them again.
    const std::string statistics = camera_->Control("stream-stats");
    const long long resent = StreamStatistic(statistics, "resent");
    EXPECT_GT(resent, 0) << statistics;
    RecordProperty("resent_packets", static_cast<int>(resent));
}

// A register the camera answers only after longer than its heartbeat time-out (announced
// with PENDING_ACK), read on a thread of its own beside a running grab: frames go on
// arriving while the read waits, the read succeeds and the camera is not lost.
TEST_F(NivraEndToEnd, AGrabBesideASlowReadKeepsItsFramesAndTheCamera) {
    constexpr uint64_t kDepthMin = 0x10000FC;  // the host device's, forwarded to the camera's
    StartCamera({"--frame-rate", "30", "--slow", "0x4000FC:1500"});
    struct ShortHeartbeat {
        ShortHeartbeat() { ::setenv("GEV_HEARTBEAT_TIMEOUT", "1000", 1); }
        ~ShortHeartbeat() { ::unsetenv("GEV_HEARTBEAT_TIMEOUT"); }
    } shortHeartbeat;
    auto session = OpenAndStart(false);
    const gentl_probe::GenTLLibrary& gentl = session->Library();
    EVENT_HANDLE lost = nullptr;
    ASSERT_NO_FATAL_FAILURE(WatchDeviceLost(*session, lost));
    PORT_HANDLE remote = nullptr;
    ASSERT_EQ(gentl->DevGetPort(session->Device(), &remote), GC_ERR_SUCCESS);
    EXPECT_EQ(Grab(*session, 10, PAYLOAD_TYPE_MULTI_PART).wrong, 0u);

    std::atomic<bool> reading{true};
    GC_ERROR read = GC_ERR_ERROR;
    std::thread reader([&] {
        uint32_t value = 0;
        size_t valueSize = sizeof value;
        read = gentl->GCReadPort(remote, kDepthMin, &value, &valueSize);
        reading = false;
    });
    uint64_t duringRead = 0;
    while (reading) {
        gentl_grab::Frame frame;
        if (session->NextFrame(kFrameWaitMs, frame) != GC_ERR_SUCCESS)
            break;
        duringRead += reading && !frame.incomplete;
    }
    reader.join();
    EXPECT_EQ(read, GC_ERR_SUCCESS);
    // About 45 at 30 frames/s; a busy machine's consumer takes fewer.
    EXPECT_GE(duringRead, 10u);
    const Counts after = Grab(*session, 20, PAYLOAD_TYPE_MULTI_PART);
    EXPECT_EQ(after.delivered, 20u);
    EXPECT_EQ(after.wrong, 0u) << after.firstFault;

    uint8_t record[1024] = {};
    size_t size = sizeof record;
    EXPECT_EQ(gentl->EventGetData(lost, record, &size, 0), GC_ERR_TIMEOUT) << "the camera was given up";
    bool answeredLate = false;
    for (const std::string& line : camera_->LogLines()) {
        answeredLate = answeredLate || (line.find("addr=0x4000FC ") != std::string::npos &&
                                        line.find("pending=1500") != std::string::npos);
        EXPECT_EQ(line.find("released after heartbeat time-out"), std::string::npos) << line;
    }
    EXPECT_TRUE(answeredLate);
    EXPECT_EQ(session->Stop(), GC_ERR_SUCCESS);
    gentl->GCUnregisterEvent(session->Device(), EVENT_MODULE);
}

// The code and text a refused access left as the calling thread's last error.
std::pair<GC_ERROR, std::string> LastError(const gentl_probe::GenTLLibrary& gentl) {
    GC_ERROR code = GC_ERR_SUCCESS;
    char text[1024] = {};
    size_t size = sizeof text;
    EXPECT_EQ(gentl->GCGetLastError(&code, text, &size), GC_ERR_SUCCESS);
    return {code, text};
}

std::pair<GC_ERROR, std::string> Error(GC_ERROR code, const std::string& text) {
    return {code, text};
}

// The host's DepthMin, forwarded to the camera's register of that name.
constexpr uint64_t kHostDepthMin = 0x10000FC;
constexpr const char* kCameraDepthMin = "0x4000FC";

// Firmware answers registers it lacks or will not serve now with an error status, the
// heartbeat meanwhile answered as ever; or it answers with a PENDING_ACK that lacks its
// time to completion. Each answer costs the accesses of that register, reads and writes
// alike, each with the GenTL code that says what happened and a text that names the
// camera's answer; the grab beside them keeps its frames and the camera stays open. The
// camera's INVALID_ADDRESS is its refusal of a register its document has: no stand-in.
TEST_F(NivraEndToEnd, ARegisterTheCameraRefusesCostsOnlyItsAccessesAndTheGrabKeepsItsFrames) {
    StartCamera({"--frame-rate", "30"});
    auto session = OpenAndStart(false);
    const gentl_probe::GenTLLibrary& gentl = session->Library();
    EVENT_HANDLE lost = nullptr;
    ASSERT_NO_FATAL_FAILURE(WatchDeviceLost(*session, lost));
    PORT_HANDLE remote = nullptr;
    ASSERT_EQ(gentl->DevGetPort(session->Device(), &remote), GC_ERR_SUCCESS);
    uint32_t depthMin = 0;
    size_t size = sizeof depthMin;
    ASSERT_EQ(gentl->GCReadPort(remote, kHostDepthMin, &depthMin, &size), GC_ERR_SUCCESS);

    for (const camsim_test::CameraRefusal& c : camsim_test::CameraRefusals(kCameraDepthMin)) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(camera_->Control(c.fault), "ok");
        uint32_t value = 0xEEEEEEEE;
        size = sizeof value;
        EXPECT_EQ(gentl->GCReadPort(remote, kHostDepthMin, &value, &size), GC_ERR_LAST_ERROR_STORED);
        EXPECT_EQ(LastError(gentl), Error(c.code, "Failed to read register 0x4000fc from device. Error code=" +
                                                      std::to_string(c.code) + ": " + c.answer));
        size = sizeof depthMin;
        EXPECT_EQ(gentl->GCWritePort(remote, kHostDepthMin, &depthMin, &size), GC_ERR_LAST_ERROR_STORED);
        EXPECT_EQ(LastError(gentl), Error(c.code, "Failed to write register 0x4000fc. Error code=" +
                                                      std::to_string(c.code) + ": " + c.answer));
        const Counts counts = Grab(*session, 5, PAYLOAD_TYPE_MULTI_PART);
        EXPECT_EQ(counts.delivered, 5u);
        EXPECT_EQ(counts.wrong, 0u) << counts.firstFault;
        ASSERT_EQ(camera_->Control(c.undo), "ok");
    }
    uint32_t value = 0;
    size = sizeof value;
    EXPECT_EQ(gentl->GCReadPort(remote, kHostDepthMin, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, depthMin);

    uint8_t record[1024] = {};
    size = sizeof record;
    EXPECT_EQ(gentl->EventGetData(lost, record, &size, 0), GC_ERR_TIMEOUT) << "the camera was given up";
    for (const std::string& line : camera_->LogLines())
        EXPECT_EQ(line.find("released"), std::string::npos) << line;
    EXPECT_EQ(session->Stop(), GC_ERR_SUCCESS);
    gentl->GCUnregisterEvent(session->Device(), EVENT_MODULE);
}

// What did cost the camera still does: once another application holds it, the same
// refusal is the loss of control, reported by the device-lost event, once, and by every
// access from then on, a host register's and a camera register's alike, as control lost to
// another application. The heartbeat is too slow to come between the end of control and
// the other application's taking it.
TEST_F(NivraEndToEnd, AnAccessRefusedAfterAnotherApplicationTookTheCameraReadsAsTheCameraLost) {
    struct LongHeartbeat {
        LongHeartbeat() { ::setenv("GEV_HEARTBEAT_TIMEOUT", "60000", 1); }
        ~LongHeartbeat() { ::unsetenv("GEV_HEARTBEAT_TIMEOUT"); }
    } longHeartbeat;
    StartCamera({"--frame-rate", "30"});
    auto session = OpenAndStart(false);
    const gentl_probe::GenTLLibrary& gentl = session->Library();
    EVENT_HANDLE lost = nullptr;
    ASSERT_NO_FATAL_FAILURE(WatchDeviceLost(*session, lost));
    PORT_HANDLE remote = nullptr;
    ASSERT_EQ(gentl->DevGetPort(session->Device(), &remote), GC_ERR_SUCCESS);

    ASSERT_EQ(camera_->Control("expire-control"), "ok");
    camsim::Peer device{0, 3956};
    ASSERT_TRUE(camsim::ParseIpv4(lab_->CameraAddress(0), device.address));
    camsim::GvcpClient other(device);
    ASSERT_EQ(other.WriteRegisters({{0x0A00, 2}}).status, 0) << "the other application takes control";

    const std::string taken = "control of the camera was lost: another application holds it";
    uint32_t value = 1000;
    size_t size = sizeof value;
    EXPECT_EQ(gentl->GCWritePort(remote, kHostDepthMin, &value, &size), GC_ERR_LAST_ERROR_STORED);
    EXPECT_EQ(LastError(gentl),
              Error(GC_ERR_NOT_AVAILABLE, "Failed to write register 0x4000fc. Error code=-1014: " + taken));
    uint8_t record[1024] = {};
    size = sizeof record;
    EXPECT_EQ(gentl->EventGetData(lost, record, &size, 10000), GC_ERR_SUCCESS);

    size = sizeof value;
    EXPECT_EQ(gentl->GCReadPort(remote, kHostDepthMin, &value, &size), GC_ERR_LAST_ERROR_STORED);
    EXPECT_EQ(LastError(gentl),
              Error(GC_ERR_NOT_AVAILABLE, "Failed to read register 0x4000fc from device. Error code=-1014: " + taken));
    constexpr uint64_t kDeviceMode = 0x0004;  // a camera register the host device passes on as it is
    size = sizeof value;
    EXPECT_EQ(gentl->GCReadPort(remote, kDeviceMode, &value, &size), GC_ERR_LAST_ERROR_STORED);
    EXPECT_EQ(LastError(gentl),
              Error(GC_ERR_NOT_AVAILABLE, "Failed to read register 0x4 from device. Error code=-1014: " + taken));
    size = sizeof record;
    EXPECT_EQ(gentl->EventGetData(lost, record, &size, 0), GC_ERR_TIMEOUT) << "a second device-lost event";
    gentl->GCUnregisterEvent(session->Device(), EVENT_MODULE);
}

TEST_F(NivraEndToEnd, ACameraKilledMidGrabIsLostAndOnceRestartedGrabsAgain) {
    StartCamera({"--frame-rate", "30"});
    {
        auto session = OpenAndStart(false);
        const gentl_probe::GenTLLibrary& gentl = session->Library();
        EVENT_HANDLE lost = nullptr;
        ASSERT_NO_FATAL_FAILURE(WatchDeviceLost(*session, lost));
        EXPECT_EQ(Grab(*session, 20, PAYLOAD_TYPE_MULTI_PART).wrong, 0u);

        camera_.reset();  // killed mid-grab
        uint8_t record[1024] = {};
        size_t size = sizeof record;
        ASSERT_EQ(gentl->EventGetData(lost, record, &size, 10000), GC_ERR_SUCCESS);
        uint64_t id = 0;
        size_t idSize = sizeof id;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        ASSERT_EQ(gentl->EventGetDataInfo(lost, record, size, EVENT_DATA_NUMID, &type, &id, &idSize), GC_ERR_SUCCESS);
        EXPECT_EQ(id, kDeviceLostEventId);
        // Frames delivered before the loss may still wait, as many as the consumer's and
        // the stream's own camera buffers hold; then the stream runs dry instead of
        // hanging: a bounded wait comes back empty.
        GC_ERROR waited = GC_ERR_SUCCESS;
        for (int i = 0; i < 64 && waited == GC_ERR_SUCCESS; ++i) {
            gentl_grab::Frame frame;
            waited = session->NextFrame(500, frame);
        }
        EXPECT_NE(waited, GC_ERR_SUCCESS);
        gentl->GCUnregisterEvent(session->Device(), EVENT_MODULE);
        // Leaving the scope stops, revokes and closes everything on a lost camera.
    }
    StartCamera({"--frame-rate", "30"});
    auto session = OpenAndStart(false);
    const Counts counts = Grab(*session, 50, PAYLOAD_TYPE_MULTI_PART);
    EXPECT_EQ(counts.delivered, 50u);
    EXPECT_EQ(counts.wrong, 0u) << counts.firstFault;
    EXPECT_EQ(session->Stop(), GC_ERR_SUCCESS);
}

}  // namespace
