// Camera objects on two simulated Nivra cameras in namespaces of the test's own, through
// the shipped producer found on GENICAM_GENTL64_PATH as the viewer finds it: open by ID,
// the prepared invalid-data value and node-map kinds, close and open again, the diagnostic
// command, a camera that stops answering, feature files and the recommended-version
// warning. The first
// camera recommends host version 4.7.2, the second 4.7.4.
#include "Camera.h"
#include "DataLayer.h"
#include "DeviceLister.h"
#include "ErrorQueueCapture.h"
#include "LogRowCapture.h"
#include "NetnsLab.h"
#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "support/QtMessageCapture.h"
#include "nivra/NivraRegisterTable.h"
#include "paths/BuildTreePath.h"

#include <GenApi/Pointer.h>
#include <GenApi/impl/NodeBase.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using data_layer_tests::ErrorQueueCapture;
using data_layer_tests::LogRowCapture;
using testing_support::QtMessageCapture;

constexpr int kCameraCount = 2;
constexpr auto kListingDeadline = std::chrono::seconds(20);
const char* const kRecommendedVersions[kCameraCount] = {"4.7.2", "4.7.4"};

class CameraLab : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string obstacle = camsim_test::NetworkTestObstacle();
        if (!obstacle.empty()) {
            GTEST_SKIP() << obstacle;
        }
        lab_ = std::make_unique<camsim_test::NetnsLab>(kCameraCount);
        // The producer's threads start from this thread and so live in the host namespace too.
        host_ = std::make_unique<camsim_test::ScopedNamespace>(lab_->HostNamespace());
        for (int index = 0; index < kCameraCount; ++index) {
            const std::vector<std::string> arguments{"--camera", "nivra", "--identity", "nivra", "--zip",
                                                     "--serial", serialOf(index), "--mac",
                                                     "02:4B:56:00:10:0" + std::to_string(index + 2),
                                                     "--recommended-host-version", kRecommendedVersions[index]};
            cameras_.push_back(std::make_unique<camsim_test::CamsimProcess>(lab_->CameraNamespace(index),
                                                                             lab_->CameraAddress(index), arguments));
        }
        setenv("GENICAM_GENTL64_PATH", testing_support::BuildTreePath(SHIPPED_PRODUCER_DIR), 1);
        ASSERT_TRUE(DataLayer::init());
        // A listing waits only briefly for answers, so a busy machine may need more than one.
        const auto deadline = std::chrono::steady_clock::now() + kListingDeadline;
        do {
            DeviceLister().EnumerateDevices(devices_);
        } while (devices_.size() < kCameraCount && std::chrono::steady_clock::now() < deadline);
        ASSERT_EQ(devices_.size(), kCameraCount);
    }

    void TearDown() override
    {
        DataLayer::cleanUp();
        // The queue is the process's: what a test left waiting (the warning of a camera it
        // opened without a capture) must not reach the next test's capture.
        AsyncErrorQueue::instance()->clear();
    }

    static std::string serialOf(int camera) { return "NV" + std::to_string(4711 + camera); }
    // Listed by serial number, so in camera order.
    QString idOf(int camera) const { return devices_.at(camera).first; }

    static GenApi::CNodeBase& nodeOf(GenApi::INodeMap* map, const char* name)
    {
        auto* node = dynamic_cast<GenApi::CNodeBase*>(map->GetNode(name));
        if (!node) {
            throw std::runtime_error(std::string("no node ") + name);
        }
        return *node;
    }

    // The camera's request log lines that write the register behind a node.
    std::vector<std::string> writesOf(int camera, const char* registerName) const
    {
        char address[24];
        std::snprintf(address, sizeof address, " 0x%X=", camsim::FindNivraRegister(registerName)->address);
        std::vector<std::string> writes;
        for (const std::string& line : cameras_.at(camera)->LogLines()) {
            if (line.find("cmd=WRITEREG") != std::string::npos && line.find(address) != std::string::npos) {
                writes.push_back(line);
            }
        }
        return writes;
    }

    std::unique_ptr<camsim_test::NetnsLab> lab_;
    std::unique_ptr<camsim_test::ScopedNamespace> host_;
    std::vector<std::unique_ptr<camsim_test::CamsimProcess>> cameras_;
    DeviceLister::Devices devices_;
};

TEST_F(CameraLab, OpensByIdAndAnUnknownIdGivesFalseWithoutAReport)
{
    LogRowCapture log;
    ErrorQueueCapture errors;
    QtMessageCapture capture;
    Camera unknown("Korvel nivra N1-GEV (NV0000)");
    EXPECT_FALSE(unknown.open());
    EXPECT_FALSE(unknown.isOpen());
    EXPECT_TRUE(log.rows().isEmpty());
    EXPECT_TRUE(errors.entries().empty());
    EXPECT_TRUE(capture.messages().empty());

    Camera camera(idOf(1));
    ASSERT_TRUE(camera.open());
    EXPECT_TRUE(camera.isOpen());
    EXPECT_TRUE(camera.isConnected());
    EXPECT_EQ(camera.getSerialNumber(), serialOf(1));
    EXPECT_EQ(camera.getIpAddress(), lab_->CameraAddress(1));
    EXPECT_EQ(camera.getModelName().rfind("nivra N1", 0), 0u) << camera.getModelName();
    EXPECT_FALSE(camera.getDisplayName().isEmpty());
    EXPECT_EQ(log.rows(), (QStringList{"Information Camera: Transport layer version is 4.7.3.",
                                       "Information Camera: Camera opened."}));
    EXPECT_TRUE(capture.messages().empty());

    // Open again: nothing more happens.
    log.clear();
    EXPECT_TRUE(camera.open());
    EXPECT_TRUE(log.rows().isEmpty());
}

TEST_F(CameraLab, ReadsTheInvalidValueOnCoordinateCAndMarksEveryNodeMap)
{
    QtMessageCapture capture;
    Camera camera(idOf(0));
    ASSERT_TRUE(camera.open());
    GenApi::INodeMap* device = camera.getDeviceNodeMap();
    const GenApi::CFloatPtr value(device->GetNode("Scan3dInvalidDataValue"));
    ASSERT_TRUE(value.IsValid());
    EXPECT_EQ(camera.getInvalidValue(), static_cast<float>(value->GetValue()));
    // Read by the open, by its callback once the selector was back on CoordinateC, then here.
    EXPECT_EQ(nodeOf(device, "Scan3dInvalidDataValue").ReadCount(), 3u);
    // Moved to CoordinateC for the read and back to where the producer had it.
    EXPECT_EQ(nodeOf(device, "Scan3dCoordinateSelector").WriteCount(), 2u);
    EXPECT_STREQ(GenApi::CEnumerationPtr(device->GetNode("Scan3dCoordinateSelector"))->ToString().c_str(),
                 "CoordinateC");
    EXPECT_TRUE(capture.messages().empty()) << capture.messages().front().text.toStdString();

    EXPECT_EQ(getNodeMapType(device->GetNode("Width")), Camera::RemoteDevice);
    EXPECT_EQ(getNodeMapType(camera.getDeviceModuleNodeMap()->GetNode("Root")), Camera::DeviceModule);
    EXPECT_EQ(getNodeMapType(camera.getDataStreamNodeMap()->GetNode("Root")), Camera::DataStream);
    EXPECT_EQ(getNodeMapType(nullptr), Camera::UnknownNodeMap);
}

TEST_F(CameraLab, CloseAndOpenRegisterTheCallbacksAgainAndARemovalIsReportedOnce)
{
    LogRowCapture log;
    Camera camera(idOf(0));
    QSignalSpy removed(&camera, &Camera::removed);
    ASSERT_TRUE(camera.open());
    camera.close();
    EXPECT_FALSE(camera.isOpen());
    EXPECT_FALSE(camera.isConnected());
    camera.close();
    EXPECT_EQ(log.rows().count("Information Camera: Camera closed."), 1);

    ASSERT_TRUE(camera.open());
    GenApi::INodeMap* device = camera.getDeviceNodeMap();
    // The invalid-value callback reads the value once for each selector change onto CoordinateC.
    GenApi::CNodeBase& value = nodeOf(device, "Scan3dInvalidDataValue");
    const uint64_t reads = value.ReadCount();
    GenApi::CEnumerationPtr(device->GetNode("Scan3dCoordinateSelector"))->FromString("CoordinateC");
    EXPECT_EQ(value.ReadCount(), reads + 1);

    // The camera stops answering; the next access that reaches it finds it gone.
    log.clear();
    ASSERT_EQ(cameras_[0]->Control("silent on"), "ok");
    const GenApi::CFloatPtr temperature(device->GetNode("DeviceTemperature"));
    EXPECT_ANY_THROW(temperature->GetValue(false, true));
    EXPECT_ANY_THROW(temperature->GetValue(false, true));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).value<Camera*>(), &camera);
    EXPECT_EQ(log.rows(), QStringList{"Warning Camera: Camera has been removed."});
    EXPECT_FALSE(camera.isConnected());
    EXPECT_EQ(removed.count(), 1);
}

TEST_F(CameraLab, DiagnosticCommandReachesTheCamera)
{
    Camera camera(idOf(1));
    ASSERT_TRUE(camera.open());
    QtMessageCapture capture;
    const size_t before = writesOf(1, "GenerateDiagnosticInfo_pValue").size();
    camera.generateDiagnosticData();
    const std::vector<std::string> writes = writesOf(1, "GenerateDiagnosticInfo_pValue");
    ASSERT_EQ(writes.size(), before + 1);
    EXPECT_NE(writes.back().find("status=0x0000"), std::string::npos) << writes.back();
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(CameraLab, SettingsGoToAFeatureFileAndComeBack)
{
    Camera camera(idOf(0));
    ASSERT_TRUE(camera.open());
    const GenApi::CIntegerPtr depthMin(camera.getDeviceNodeMap()->GetNode("DepthMin"));
    ASSERT_TRUE(depthMin.IsValid());
    const int64_t saved = depthMin->GetValue();
    QTemporaryDir folder;
    // The serializers pass UTF-8; the log shows the name as the user chose it.
    const QString name = folder.filePath(QStringLiteral("Einstellungen-\u00e4\u00df-\u6e2c\u5b9a.vfs"));
    const QByteArray file = name.toUtf8();

    LogRowCapture log;
    ErrorQueueCapture errors;
    camera.saveFeatures(file.constData());
    depthMin->SetValue(saved + 100);
    camera.loadFeatures(file.constData());
    EXPECT_EQ(depthMin->GetValue(), saved);
    EXPECT_EQ(log.rows(), (QStringList{"Information File IO: Saved the camera settings to file " + name + ".",
                                       "Information File IO: Loaded the camera settings from file " + name + "."}));
    EXPECT_TRUE(errors.entries().empty()) << errors.entries().front().message.toStdString() << "\n"
                                          << errors.entries().front().details.toStdString();
}

TEST_F(CameraLab, OnlyALaterRecommendedHostVersionRaisesAWarning)
{
    ErrorQueueCapture errors;
    Camera older(idOf(0));
    ASSERT_TRUE(older.open());
    EXPECT_TRUE(errors.entries().empty());

    Camera later(idOf(1));
    ASSERT_TRUE(later.open());
    const auto& entries = errors.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].severity, AsyncErrorQueue::Warning);
    EXPECT_TRUE(entries[0].message.startsWith("Transport layer version 4.7.4 or higher is recommended"))
        << entries[0].message.toStdString();
}

}  // namespace
