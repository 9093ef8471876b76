// A camera object grabbing from a simulated Nivra camera in namespaces of the test's own,
// through the shipped producer found on GENICAM_GENTL64_PATH as the viewer finds it: the
// frames show the scene the camera looks at, a stop returns within one wait for a buffer
// while no frame arrives, a camera that stops answering is reported once and grabs again
// after reopening, and the automatic configuration sets the depth range the scene holds.
#include "CameraTestAccess.h"
#include "DataLayer.h"
#include "DepthScene.h"
#include "DeviceLister.h"
#include "LogRowCapture.h"
#include "NetnsLab.h"
#include "process/ChildProcess.h"
#include "support/QtMessageCapture.h"
#include "nivra/NivraRegisterTable.h"
#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "paths/BuildTreePath.h"

#include <GenApi/Pointer.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace {

using data_layer_tests::LogRowCapture;
using testing_support::QtMessageCapture;

constexpr auto kDeadline = std::chrono::seconds(30);
const std::string kSerial = "NV4711";

// Waits for a condition another thread or process brings about, running the GUI thread's
// events meanwhile; false when the deadline passed first.
bool waitUntil(const std::function<bool()>& condition, std::chrono::steady_clock::duration deadline = kDeadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Counts the frames a camera emits, on the grab thread, and lets a test wait for a number
// of them.
class FrameWaiter {
public:
    void add()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++frames_;
        arrived_.notify_all();
    }
    int count()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return frames_;
    }
    // Allows the frames' time at 30 frames/s, and the deadline on top.
    bool waitFor(int count)
    {
        std::unique_lock<std::mutex> guard(mutex_);
        return arrived_.wait_for(guard, kDeadline + std::chrono::seconds(count / 30),
                                 [&] { return frames_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    int frames_ = 0;
};

class GrabbingLab : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string obstacle = camsim_test::NetworkTestObstacle();
        if (!obstacle.empty()) {
            GTEST_SKIP() << obstacle;
        }
        const std::string shortfall = camsim_test::StreamingReceiveBufferShortfall();
        if (!shortfall.empty()) {
            GTEST_SKIP() << shortfall;
        }
        lab_ = std::make_unique<camsim_test::NetnsLab>(1);
        // The producer's threads start from this thread and so live in the host namespace too.
        host_ = std::make_unique<camsim_test::ScopedNamespace>(lab_->HostNamespace());
    }

    void TearDown() override
    {
        camera_.reset();
        if (lab_) {
            DataLayer::cleanUp();
        }
    }

    // The simulated camera looking at `scene`, and a camera object for it, open.
    void openCamera(const std::string& scene, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> arguments{"--camera", "nivra",  "--identity", "nivra", "--zip", "--scene", scene,
                                           "--frame-rate", "30", "--serial", kSerial, "--mac", "02:4B:56:00:10:02"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        camsim_ = std::make_unique<camsim_test::CamsimProcess>(lab_->CameraNamespace(0), lab_->CameraAddress(0),
                                                               arguments);
        setenv("GENICAM_GENTL64_PATH", testing_support::BuildTreePath(SHIPPED_PRODUCER_DIR), 1);
        ASSERT_TRUE(DataLayer::init());
        DeviceLister::Devices devices;
        // A listing waits only briefly for answers, so a busy machine may need more than one.
        ASSERT_TRUE(waitUntil([&] {
            DeviceLister().EnumerateDevices(devices);
            return !devices.empty();
        }));
        camera_ = std::make_unique<Camera>(devices.front().first);
        ASSERT_TRUE(camera_->open());
        QObject::connect(camera_.get(), &Camera::depthDataAvailable, camera_.get(),
                         [this](DepthDataSetPtr) { frames_.add(); }, Qt::DirectConnection);
    }

    // How often the request log shows a read of the register behind a node.
    size_t readsOf(const char* registerName) const
    {
        const std::regex address("cmd=READ.*[= ,]" + hexAddress(registerName) + "([ ,]|$)");
        size_t reads = 0;
        for (const std::string& line : camsim_->LogLines()) {
            reads += std::regex_search(line, address) ? 1 : 0;
        }
        return reads;
    }

    // The values the request log shows written to the register behind a node, in order.
    std::vector<uint32_t> writesTo(const char* registerName) const
    {
        const std::regex write("cmd=WRITEREG.* " + hexAddress(registerName) + "=(0x[0-9A-Fa-f]+)");
        std::vector<uint32_t> values;
        for (const std::string& line : camsim_->LogLines()) {
            std::smatch match;
            if (std::regex_search(line, match, write)) {
                values.push_back(static_cast<uint32_t>(std::stoul(match[1], nullptr, 16)));
            }
        }
        return values;
    }

    static std::string hexAddress(const char* registerName)
    {
        char address[24];
        std::snprintf(address, sizeof address, "0x%X", camsim::FindNivraRegister(registerName)->address);
        return address;
    }

    // A camera register read over GVCP past the producer (little-endian on the wire).
    int64_t cameraRegister(const char* registerName) const
    {
        char address[16];
        std::snprintf(address, sizeof address, "0x%X", camsim::FindNivraRegister(registerName)->address);
        const auto result = testing_support::RunProcess(testing_support::BuildTreePath(CAMSIM_CLIENT),
                                                        {"read", lab_->CameraAddress(0), address});
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        std::smatch match;
        if (!std::regex_search(result.out, match, std::regex("0x[0-9A-F]+ = (0x[0-9A-F]+)"))) {
            ADD_FAILURE() << "camsim-client read said: " << result.out;
            return -1;
        }
        return __builtin_bswap32(static_cast<uint32_t>(std::stoul(match[1], nullptr, 16)));
    }

    std::unique_ptr<camsim_test::NetnsLab> lab_;
    std::unique_ptr<camsim_test::ScopedNamespace> host_;
    std::unique_ptr<camsim_test::CamsimProcess> camsim_;
    std::unique_ptr<Camera> camera_;
    FrameWaiter frames_;
};

// The last lines of a request log, for a failure message.
std::string tail(const std::vector<std::string>& lines, size_t count = 30)
{
    std::string text;
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        text += lines[i] + '\n';
    }
    return text;
}

// What a frame of the scene must hold, checked on the grab thread as it arrives.
struct SceneCheck {
    explicit SceneCheck(const gentl_grab::DepthScene& scene) : scene(scene) {}

    // The first fault of the frame, or empty.
    std::string check(const DepthDataSet& frame) const
    {
        if (frame.getWidth() != 640 || frame.getHeight() != 480) {
            return "size " + std::to_string(frame.getWidth()) + " x " + std::to_string(frame.getHeight());
        }
        const auto indexMap = frame.getIndexMap();
        const auto points = frame.getPoints();
        if (!indexMap || indexMap->size() != 640 * 480 || !points) {
            return "no index map or points";
        }
        int32_t expectedIndex = 0;
        for (uint32_t row = 0; row < 480; ++row) {
            const float rayY = (static_cast<float>(row) - scene.principalPointV) * (1.0f / scene.focalLength);
            for (uint32_t col = 0; col < 640; ++col) {
                const size_t pixel = size_t{row} * 640 + col;
                const int32_t index = (*indexMap)[pixel];
                const bool measured = scene.RangeAt(640, row, col) != 0;
                // Built only for a fault: the check runs on the grab thread at the frame rate.
                const auto where = [col, row] { return " at " + std::to_string(col) + ", " + std::to_string(row); };
                if (!measured) {
                    if (index != -1) {
                        return "a point" + where();
                    }
                    continue;
                }
                if (index != expectedIndex++) {
                    return "index " + std::to_string(index) + where();
                }
                const osg::Vec3f& point = (*points)[static_cast<size_t>(index)];
                const float rayX = (static_cast<float>(col) - scene.principalPointU) * (1.0f / scene.focalLength);
                const double distance = scene.DistanceAt(640, col);
                if (std::fabs(point.z() - distance) > 1.0 || std::fabs(point.x() - rayX * point.z()) > 0.01f ||
                    std::fabs(point.y() - rayY * point.z()) > 0.01f) {
                    return "point (" + std::to_string(point.x()) + ", " + std::to_string(point.y()) + ", " +
                           std::to_string(point.z()) + ")" + where();
                }
            }
        }
        if (points->size() != static_cast<size_t>(expectedIndex)) {
            return "points " + std::to_string(points->size());
        }
        return {};
    }

    gentl_grab::DepthScene scene;
};

TEST_F(GrabbingLab, ThreeHundredFramesShowTheWallWithTheInvalidPixelsLeftOut)
{
    constexpr int kFrames = 300;
    ASSERT_NO_FATAL_FAILURE(openCamera("wall:1500", {"--invalid-every", "7"}));
    gentl_grab::DepthScene scene;
    ASSERT_TRUE(gentl_grab::ParseDepthScene("wall:1500", scene));
    scene.invalidEvery = 7;
    const SceneCheck check(scene);
    std::mutex mutex;
    std::vector<std::string> faults;
    int checked = 0;
    QObject::connect(
        camera_.get(), &Camera::depthDataAvailable, camera_.get(),
        [&](DepthDataSetPtr frame) {
            std::lock_guard<std::mutex> guard(mutex);
            if (checked == kFrames) {
                return;
            }
            ++checked;
            const std::string fault = check.check(*frame);
            if (!fault.empty()) {
                faults.push_back("frame " + std::to_string(checked) + ": " + fault);
            }
            if (frame->getDepthMin() != 100.0f || frame->getDepthMax() != 10000.0f) {
                faults.push_back("depth range " + std::to_string(frame->getDepthMin()) + " to " +
                                 std::to_string(frame->getDepthMax()));
            }
        },
        Qt::DirectConnection);

    LogRowCapture log;
    EXPECT_TRUE(camera_->startContinuousGrab());
    EXPECT_TRUE(camera_->isGrabbing());
    ASSERT_TRUE(frames_.waitFor(kFrames)) << frames_.count() << " frames";
    camera_->stopContinuousGrab();
    EXPECT_FALSE(camera_->isGrabbing());
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_EQ(checked, kFrames);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
    const QStringList rows = log.rows();
    EXPECT_EQ(rows.first(), "Information Camera: Started continuous image acquisition.");
    EXPECT_EQ(rows.last(), "Information Camera: Stopped image acquisition.");
    EXPECT_EQ(rows.filter("Consistency check").size(), 0) << rows.join('\n').toStdString();
}

TEST_F(GrabbingLab, StopReturnsWithinOneWaitForABufferWhileEveryBlockIsLost)
{
    ASSERT_NO_FATAL_FAILURE(openCamera("wall:1500"));
    ASSERT_TRUE(camera_->startContinuousGrab());
    ASSERT_TRUE(frames_.waitFor(1));
    const size_t checksBefore = readsOf("DeviceTemperature_pValue");
    ASSERT_EQ(camsim_->Control("stream-lose-block 1"), "ok");
    // The first wait that timed out ends with the liveness check, a read of the temperature
    // on the camera: the loop then waits for a buffer again.
    ASSERT_TRUE(waitUntil([&] { return readsOf("DeviceTemperature_pValue") > checksBefore; }))
        << tail(camsim_->LogLines());
    EXPECT_TRUE(camera_->isGrabbing());
    QElapsedTimer stopping;
    stopping.start();
    camera_->stopContinuousGrab();
    EXPECT_LT(stopping.elapsed(), 3500);
    EXPECT_FALSE(camera_->isGrabbing());
}

TEST_F(GrabbingLab, ALostCameraIsReportedOnceAndGrabsAgainAfterCloseOpenAndStart)
{
    ASSERT_NO_FATAL_FAILURE(openCamera("wall:1500"));
    std::atomic<int> removals{0};
    QObject::connect(camera_.get(), &Camera::removed, camera_.get(), [&](Camera*) { ++removals; },
                     Qt::DirectConnection);
    LogRowCapture log;
    ASSERT_TRUE(camera_->startContinuousGrab());
    ASSERT_TRUE(frames_.waitFor(1));

    ASSERT_EQ(camsim_->Control("silent on"), "ok");
    ASSERT_TRUE(waitUntil([&] { return !camera_->isGrabbing(); })) << "the loop ended by itself";
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(log.rows().filter("removed").size(), 1) << log.rows().join('\n').toStdString();
    EXPECT_TRUE(log.rows().contains("Warning Camera: Camera has been removed."));
    EXPECT_FALSE(camera_->isConnected());

    ASSERT_EQ(camsim_->Control("silent off"), "ok");
    camera_->close();
    EXPECT_FALSE(camera_->isOpen());
    // The camera may keep the lost session's control until its heartbeat time-out passes.
    ASSERT_TRUE(waitUntil([&] { return camera_->open(); }));
    const int before = frames_.count();
    ASSERT_TRUE(camera_->startContinuousGrab());
    EXPECT_TRUE(camera_->isGrabbing());
    EXPECT_TRUE(frames_.waitFor(before + 3));
    camera_->stopContinuousGrab();
    EXPECT_EQ(removals, 1);
}

TEST_F(GrabbingLab, AutoConfigurationOverATiltedPlaneSetsItsDepthRangeAndKeepsTheTemporalFilter)
{
    ASSERT_NO_FATAL_FAILURE(openCamera("tilted:1000:2000"));
    GenApi::INodeMap* map = camera_->getDeviceNodeMap();
    const GenApi::CBooleanPtr temporalFilter(map->GetNode("TemporalFilter"));
    ASSERT_TRUE(temporalFilter.IsValid());
    temporalFilter->SetValue(true);
    QtMessageCapture capture;
    ASSERT_TRUE(camera_->startContinuousGrab());
    ASSERT_TRUE(frames_.waitFor(1));
    camera_->startAutoConfiguration();
    // The run ends on its own once 20 frames exposed after the latch were scored.
    ASSERT_TRUE(waitUntil([&] { return !CameraTestAccess::autoConfigurationArmed(*camera_); }));
    camera_->stopContinuousGrab();

    EXPECT_NEAR(cameraRegister("DepthMin_pValue"), 1000, 10);
    EXPECT_NEAR(cameraRegister("DepthMax_pValue"), 2000, 10);
    EXPECT_EQ(cameraRegister("TemporalFilter_pValue"), 1);
    EXPECT_TRUE(temporalFilter->GetValue());
    // Switched off for the run and back on at its end.
    const std::vector<uint32_t> filterWrites = writesTo("TemporalFilter_pValue");
    ASSERT_GE(filterWrites.size(), 3u) << tail(camsim_->LogLines());
    EXPECT_EQ(filterWrites[filterWrites.size() - 2], 0u);
    EXPECT_NE(filterWrites.back(), 0u);
    EXPECT_TRUE(capture.messages().empty()) << capture.messages().front().text.toStdString();
}

}  // namespace
