// The camera controller with a simulated Nivra camera in namespaces of the test's own,
// through the shipped producer found on GENICAM_GENTL64_PATH as the viewer finds it: the
// state the initial configuration leaves in the host device, and a camera that goes away
// (its simulator ends) and comes back (started again) found, configured and grabbing again
// by the controller's retries.
#include "Camera.h"
#include "CameraController.h"
#include "DataLayer.h"
#include "DeviceLister.h"
#include "NetnsLab.h"
#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "support/QtWait.h"
#include "paths/BuildTreePath.h"

#include <GenApi/Pointer.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::processEventsUntil;

constexpr auto kDeadline = std::chrono::seconds(30);
// A camera back on the network is open again within the retry interval and one open.
constexpr auto kReconnectDeadline = std::chrono::seconds(5);

class CameraControllerLab : public ::testing::Test {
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
        startSimulator();
        setenv("GENICAM_GENTL64_PATH", testing_support::BuildTreePath(SHIPPED_PRODUCER_DIR), 1);
        ASSERT_TRUE(DataLayer::init());
        DeviceLister::Devices devices;
        // A listing waits only briefly for answers, so a busy machine may need more than one.
        ASSERT_TRUE(processEventsUntil(
            [&] {
                DeviceLister().EnumerateDevices(devices);
                return !devices.empty();
            },
            kDeadline));
        deviceId_ = devices.front().first;
        controller_ = CameraController::instance();
    }

    void TearDown() override
    {
        if (!lab_) {
            return;
        }
        controller_->shutDown();
        controller_->findChild<QTimer*>()->stop();
        DataLayer::cleanUp();
    }

    void startSimulator()
    {
        simulator_ = std::make_unique<camsim_test::CamsimProcess>(
            lab_->CameraNamespace(0), lab_->CameraAddress(0),
            std::vector<std::string>{"--camera", "nivra", "--identity", "nivra", "--zip", "--frame-rate", "30",
                                     "--serial", "NV4711", "--mac", "02:4B:56:00:10:02"});
    }

    // Counts the current camera's frames, on its grab thread.
    void countFrames()
    {
        QObject::connect(controller_->camera(), &Camera::depthDataAvailable, controller_->camera(),
                         [this](DepthDataSetPtr) { ++frames_; }, Qt::DirectConnection);
    }

    bool framesArrive()
    {
        const int before = frames_;
        return processEventsUntil([&] { return frames_ >= before + 3; }, kDeadline);
    }

    // The host document as the initial configuration leaves it.
    void expectConfigured()
    {
        GenApi::INodeMap* map = controller_->camera()->getDeviceNodeMap();
        ASSERT_NE(map, nullptr);
        const GenApi::CEnumerationPtr selector(map->GetNode("ComponentSelector"));
        const GenApi::CBooleanPtr enable(map->GetNode("ComponentEnable"));
        const GenApi::CEnumerationPtr pixelFormat(map->GetNode("PixelFormat"));
        const GenApi::CBooleanPtr processing(map->GetNode("Scan3dProcessing"));
        const GenApi::CEnumerationPtr trigger(map->GetNode("TriggerMode"));
        ASSERT_TRUE(selector && enable && pixelFormat && processing && trigger);

        EXPECT_EQ(selector->ToString(), "Range");
        EXPECT_EQ(enable->GetAccessMode(), GenApi::RO);
        EXPECT_EQ(pixelFormat->GetAccessMode(), GenApi::RO);
        EXPECT_TRUE(processing->GetValue());
        EXPECT_EQ(processing->GetAccessMode(), GenApi::RO);
        EXPECT_EQ(trigger->ToString(), "Off");
        EXPECT_TRUE(GenApi::IsWritable(trigger));
        const std::vector<std::pair<const char*, const char*>> components{
            {"Range", "Coord3D_ABC32f"}, {"Intensity", "Mono16"}, {"Confidence", "Confidence16"}};
        for (const auto& component : components) {
            selector->FromString(component.first);
            EXPECT_TRUE(enable->GetValue()) << component.first;
            EXPECT_EQ(pixelFormat->ToString(), component.second) << component.first;
        }
        selector->FromString("Range");
    }

    std::unique_ptr<camsim_test::NetnsLab> lab_;
    std::unique_ptr<camsim_test::ScopedNamespace> host_;
    std::unique_ptr<camsim_test::CamsimProcess> simulator_;
    QString deviceId_;
    CameraController* controller_ = nullptr;
    std::atomic<int> frames_{0};
};

TEST_F(CameraControllerLab, ConfiguresTheCameraAndComesBackWithItAfterARestart)
{
    QSignalSpy connected(controller_, &CameraController::cameraConnected);
    QSignalSpy disconnected(controller_, &CameraController::cameraDisconnected);
    QSignalSpy grabStarted(controller_, &CameraController::grabStarted);
    controller_->setCameraId(deviceId_);
    ASSERT_TRUE(controller_->isCameraOpen());
    ASSERT_TRUE(controller_->isGrabbing());
    countFrames();
    ASSERT_TRUE(framesArrive()) << "every frame passes the intake's checks";
    ASSERT_NO_FATAL_FAILURE(expectConfigured());

    // The grab thread's liveness check finds the camera gone.
    simulator_.reset();
    ASSERT_TRUE(processEventsUntil([&] { return disconnected.count() == 1; }, kDeadline));
    EXPECT_FALSE(controller_->isCameraOpen());

    startSimulator();
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_TRUE(processEventsUntil([&] { return grabStarted.count() == 2; }, kReconnectDeadline))
        << "not back " << sinceStart.elapsed() << " ms after the camera";
    std::printf("reconnected %lld ms after the camera was back\n", static_cast<long long>(sinceStart.elapsed()));
    EXPECT_EQ(connected.count(), 2);
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_FALSE(controller_->findChild<QTimer*>()->isActive());
    ASSERT_NO_FATAL_FAILURE(expectConfigured());
    EXPECT_TRUE(framesArrive());
}

}  // namespace
