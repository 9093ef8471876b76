// The Help and Tools destinations that need no installed files: the maker's pages, the About
// box, and the address of a camera's web server when the camera has none, with the test
// producer's scripted devices under the shipped producer's name. (A camera with an address,
// and its diagnostic archive, are in ViewerHelpLabTest.)
#include "Camera.h"
#include "CameraController.h"
#include "DataLayer.h"
#include "ViewerHelp.h"
#include "support/ModalBoxCloser.h"
#include "support/UrlRecorder.h"
#include "paths/BuildTreePath.h"

#include <GenTLCamera.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

class ViewerHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString link = folder_.filePath(QString::fromLatin1(GenTLConsumerImplHelper::NivraVeldoProducerName));
        ASSERT_TRUE(QFile::link(QString::fromUtf8(testing_support::BuildTreePath(TEST_PRODUCER_PATH)), link));
        setenv("GENICAM_GENTL64_PATH", QFile::encodeName(folder_.path()).constData(), 1);
        setenv("NIVRA_TEST_DEVICES", "Korvel|Nivra-Q4|A1", 1);
        ASSERT_TRUE(DataLayer::init());
    }

    void TearDown() override
    {
        CameraController::instance()->shutDown();
        CameraController::instance()->findChild<QTimer*>()->stop();
        DataLayer::cleanUp();
    }

    static std::vector<QUrl> urls(const UrlRecorder& recorder)
    {
        std::vector<QUrl> opened;
        for (const auto& entry : recorder.opened()) {
            opened.push_back(entry.url);
        }
        return opened;
    }

    QTemporaryDir folder_;
};

TEST_F(ViewerHelpTest, EachWebEntryOpensItsOwnPage)
{
    const std::vector<std::pair<std::function<void()>, QUrl>> cases{
        {ViewerHelp::openViewerHelp, QUrl("https://docs.korvel.com/tovadoc/nivra-viewer/")},
        {ViewerHelp::openCameraDocumentation, QUrl("https://docs.korvel.com/tovadoc/")},
        {ViewerHelp::openSoftwareDownloads, QUrl("https://www.korvel.com/nivra/downloads/software/")},
        {ViewerHelp::openFirmwareDownloads, QUrl("https://www.korvel.com/nivra/downloads/firmware/")},
    };
    for (const auto& [open, page] : cases) {
        UrlRecorder recorder;
        open();
        EXPECT_EQ(urls(recorder), std::vector<QUrl>{page});
    }
}

TEST_F(ViewerHelpTest, AboutBoxNamesTheMakerTheViewerAndItsVersions)
{
    ModalBoxCloser closer;
    ViewerHelp::showAbout(nullptr);
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].title, "About Korvel nivra Viewer");
    const QString text = closer.seen()[0].text;
    for (const char* part : {"font-weight:600;\">Korvel nivra Viewer</span>", "veldo Supplementary Package 1.7.3<br/>",
                             "Transport Layer Version 4.7.3.0", "2025 Korvel",
                             "<a href=\"http://www.korvel.com/nivra\">", "color:#00bfff;\">www.korvel.com/nivra</span>"}) {
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part << " not in " << text.toStdString();
    }
    EXPECT_EQ(text.count("<p align=\"left\"><span style=\"font-size:large;"), 4) << text.toStdString();
}

// Without a camera, with one whose open failed, or with an open one whose producer reports no
// address, there is no address: the browser is handed "N/A" in its place, as it is handed
// whatever address a camera reports.
TEST_F(ViewerHelpTest, CameraWebServerAddressWithoutAnAddressIsBuiltFromNA)
{
    CameraController* controller = CameraController::instance();
    for (const char* device : {"", "Korvel Nivra-Q4 (ZZ9)", "Korvel Nivra-Q4 (A1)"}) {
        if (*device) {
            controller->setCameraId(QString::fromLatin1(device));
            ASSERT_NE(controller->camera(), nullptr) << device;
            ASSERT_EQ(controller->camera()->getIpAddress(), "N/A") << device;
        }
        UrlRecorder recorder;
        ViewerHelp::openCameraFirmwareUpdate();
        EXPECT_EQ(urls(recorder), std::vector<QUrl>{QUrl("http://N/A:8080")}) << device;
    }
    ASSERT_TRUE(controller->camera()->isOpen());
    EXPECT_EQ(controller->camera()->getSerialNumber(), "A1");
}

}  // namespace
