// The camera's web server and diagnostic archive with a simulated Nivra camera in
// namespaces of the test's own (root only), through the shipped producer as the viewer
// finds it: the address the browser gets is the camera's own.
#include "Camera.h"
#include "ControllerLab.h"
#include "TimedUrlHandler.h"
#include "ViewerHelp.h"
#include "nivra/NivraRegisterTable.h"
#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

class ViewerHelpLab : public ControllerLab {
protected:
    ViewerHelpLab() : ControllerLab(5) {}

    void SetUp() override
    {
        ControllerLab::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        controller_->setCameraId(deviceId_);
        ASSERT_TRUE(controller_->isCameraOpen());
    }

    // The camera's request log lines that write the diagnostic command's register.
    std::vector<std::string> diagnosticCommands() const
    {
        char address[24];
        std::snprintf(address, sizeof address, " 0x%X=",
                      camsim::FindNivraRegister("GenerateDiagnosticInfo_pValue")->address);
        std::vector<std::string> writes;
        for (const std::string& line : lab_->camera().LogLines()) {
            if (line.find("cmd=WRITEREG") != std::string::npos && line.find(address) != std::string::npos) {
                writes.push_back(line);
            }
        }
        return writes;
    }

};

TEST_F(ViewerHelpLab, WebServerAndDiagnosticArchiveAtTheCamerasAddress)
{
    const QString server = QString::fromStdString("http://" + lab_->cameraAddress() + ":8080");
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
