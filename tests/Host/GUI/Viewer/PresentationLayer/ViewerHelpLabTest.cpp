// The camera's web server and diagnostic archive with a simulated Nivra camera in
// namespaces of the test's own (root only), through the shipped producer as the viewer
// finds it: the address the browser gets is the camera's own.
#include "Camera.h"
#include "CameraController.h"
#include "DataLayer.h"
#include "DeviceLister.h"
#include "NetnsLab.h"
#include "TimedUrlHandler.h"
#include "ViewerHelp.h"
#include "nivra/NivraRegisterTable.h"
#include "support/QtWait.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr auto kDeadline = std::chrono::seconds(30);

class ViewerHelpLab : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string obstacle = camsim_test::NetworkTestObstacle();
        if (!obstacle.empty()) {
            GTEST_SKIP() << obstacle;
        }
        lab_ = std::make_unique<camsim_test::NetnsLab>(1);
        // The producer's threads start from this thread and so live in the host namespace too.
        host_ = std::make_unique<camsim_test::ScopedNamespace>(lab_->HostNamespace());
        simulator_ = std::make_unique<camsim_test::CamsimProcess>(
            lab_->CameraNamespace(0), lab_->CameraAddress(0),
            std::vector<std::string>{"--camera", "nivra", "--identity", "nivra", "--zip", "--frame-rate", "5",
                                     "--serial", "NV4711", "--mac", "02:4B:56:00:10:02"});
        setenv("GENICAM_GENTL64_PATH", testing_support::BuildTreePath(SHIPPED_PRODUCER_DIR), 1);
        ASSERT_TRUE(DataLayer::init());
        DeviceLister::Devices devices;
        // A listing waits only briefly for answers, so a busy machine may need more than one.
        ASSERT_TRUE(testing_support::processEventsUntil(
            [&] {
                DeviceLister().EnumerateDevices(devices);
                return !devices.empty();
            },
            kDeadline));
        controller_ = CameraController::instance();
        controller_->setCameraId(devices.front().first);
        ASSERT_TRUE(controller_->isCameraOpen());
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

    // The camera's request log lines that write the diagnostic command's register.
    std::vector<std::string> diagnosticCommands() const
    {
        char address[24];
        std::snprintf(address, sizeof address, " 0x%X=",
                      camsim::FindNivraRegister("GenerateDiagnosticInfo_pValue")->address);
        std::vector<std::string> writes;
        for (const std::string& line : simulator_->LogLines()) {
            if (line.find("cmd=WRITEREG") != std::string::npos && line.find(address) != std::string::npos) {
                writes.push_back(line);
            }
        }
        return writes;
    }

    std::unique_ptr<camsim_test::NetnsLab> lab_;
    std::unique_ptr<camsim_test::ScopedNamespace> host_;
    std::unique_ptr<camsim_test::CamsimProcess> simulator_;
    CameraController* controller_ = nullptr;
};

TEST_F(ViewerHelpLab, WebServerAndDiagnosticArchiveAtTheCamerasAddress)
{
    const QString server = QString::fromStdString("http://" + lab_->CameraAddress(0) + ":8080");
    TimedUrlHandler handler;
    ViewerHelp::openCameraFirmwareUpdate();
    ASSERT_EQ(handler.opened().size(), 1u);
    EXPECT_EQ(handler.opened()[0].first.toString(), server);

    const size_t before = diagnosticCommands().size();
    const qint64 start = handler.opened()[0].second;
    ViewerHelp::openDiagnosticArchive();
    EXPECT_EQ(diagnosticCommands().size(), before + 1) << "the camera was asked for the archive";
    ASSERT_EQ(handler.opened().size(), 2u);
    EXPECT_EQ(handler.opened()[1].first.toString(), server + "/DiagnosticInfo.tar.gz");
    EXPECT_GE(handler.opened()[1].second - start, 5000);
}

}  // namespace
