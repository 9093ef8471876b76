// The camera controller with a simulated Nivra camera in namespaces of the test's own,
// through the shipped producer found on GENICAM_GENTL64_PATH as the viewer finds it: the
// state the initial configuration leaves in the host device, and a camera that goes away
// (its simulator ends) and comes back (started again) found, configured and grabbing again
// by the controller's retries.
#include "Camera.h"
#include "ControllerLab.h"
#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "support/QtWait.h"

#include <GenApi/Pointer.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::processEventsUntil;

constexpr auto kDeadline = std::chrono::seconds(30);
// A camera back on the network is open again within the retry interval and one open.
constexpr auto kReconnectDeadline = std::chrono::seconds(5);

class CameraControllerLab : public ControllerLab {
protected:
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
    lab_->stopCamera();
    ASSERT_TRUE(processEventsUntil([&] { return disconnected.count() == 1; }, kDeadline));
    EXPECT_FALSE(controller_->isCameraOpen());

    lab_->startCamera();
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
