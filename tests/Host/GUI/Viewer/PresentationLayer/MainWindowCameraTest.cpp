// The data windows and the camera: frames of the open camera reach the windows there were
// before it opened and those opened while it is open, and no window once it is closed; a
// window left with the last frame of a camera that is gone says so until it shows another.
// A camera unplugged and looked for in vain comes back by itself. Without a camera to
// select, nothing offers to open one. The camera is the test producer's scripted device
// under the shipped producer's name, found by the window's own camera selector.
#include "Camera.h"
#include "CameraController.h"
#include "DataLayer.h"
#include "ImageView2D.h"
#include "MainWindowTestSupport.h"
#include "DeviceSelector.h"
#include "SyntheticFrame.h"
#include "TestProducerScript.h"
#include "paths/BuildTreePath.h"

#include <GenTLCamera.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace main_window_tests {
namespace {

class MainWindowCamera : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        registerDepthDataSetPtrMetaType();
        const QString link =
            producerFolder.filePath(QString::fromLatin1(GenTLConsumerImplHelper::NivraVeldoProducerName));
        ASSERT_TRUE(QFile::link(QString::fromUtf8(testing_support::BuildTreePath(TEST_PRODUCER_PATH)), link));
        setenv("GENICAM_GENTL64_PATH", QFile::encodeName(producerFolder.path()).constData(), 1);
        setenv("NIVRA_TEST_DEVICES", devices(), 1);
        // The producer's own buffers are no depth frames; the test sends its own.
        setenv("NIVRA_TEST_FRAME_PERIOD_US", "60000000", 1);
        ASSERT_TRUE(DataLayer::init());
        initialised = true;
        ASSERT_TRUE(producer.bind(link));
    }

    void TearDown() override
    {
        if (window) {
            closeWindow();
        }
        // Retries of a camera a failed case left lost would outlive it.
        CameraController::instance()->findChild<QTimer*>()->stop();
        producer.release();
        MainWindowFixture::TearDown();
        if (initialised) {
            DataLayer::cleanUp();
        }
    }

    // The test producer's devices (NIVRA_TEST_DEVICES).
    virtual const char* devices() const { return "Korvel|Nivra-Q4|0001"; }

    // As the grab thread publishes a frame: from a thread of its own, to the direct receivers.
    static void send(Camera* camera, const DepthDataSetPtr& frame)
    {
        std::thread grabThread([camera, frame] { emit camera->depthDataAvailable(frame); });
        grabThread.join();
    }

    static bool shows(ImageView2D* view, const DepthDataSetPtr& frame)
    {
        return view->currentImage().getData() == frame->getIntensityImage().getData();
    }

    QTemporaryDir producerFolder;
    bool initialised = false;
    TestProducerScript producer;
};

TEST_F(MainWindowCamera, FramesReachEveryWindowWhileTheCameraIsOpen)
{
    MainWindow& window = open();
    CameraController* controller = CameraController::instance();
    ASSERT_TRUE(controller->isCameraOpen());
    Camera* camera = controller->camera();

    for (QAction* action : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (action->text() == "New Intensity Image Window") {
            action->trigger();
        }
    }
    // The default intensity image, made before the camera opened, and the one made after.
    QList<ImageView2D*> intensityViews;
    for (QMdiSubWindow* sub : mdi()->subWindowList()) {
        if (sub->windowTitle().startsWith("Intensity Image")) {
            intensityViews << qobject_cast<ImageView2D*>(sub->widget());
        }
    }
    ASSERT_EQ(intensityViews.size(), 2);

    const DepthDataSetPtr first =
        synthetic_frames::SyntheticFrame(synthetic_frames::FrameSpec::tiltedPlane(900, 2400)).dataSet();
    send(camera, first);
    EXPECT_TRUE(testing_support::processEventsUntil(
        [&] { return shows(intensityViews[0], first) && shows(intensityViews[1], first); }));

    controller->closeCamera();
    const DepthDataSetPtr second =
        synthetic_frames::SyntheticFrame(synthetic_frames::FrameSpec::wall(1500)).dataSet();
    send(camera, second);
    // A frame handed over before the camera closed would have been shown by now.
    const DepthDataSetPtr third =
        synthetic_frames::SyntheticFrame(synthetic_frames::FrameSpec::wall(1700)).dataSet();
    intensityViews[0]->setDepthData(third);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return shows(intensityViews[0], third); }));
    EXPECT_TRUE(shows(intensityViews[1], first));
}

// The notice over a view, when it is shown.
QString shownNotice(const QWidget* view)
{
    const auto* notice = view->findChild<QLabel*>(QStringLiteral("staleFrameNotice"));
    return notice && notice->isVisible() ? notice->text() : QString();
}

TEST_F(MainWindowCamera, AWindowLeftWithTheLastFrameOfAClosedCameraSaysSo)
{
    MainWindow& window = open();
    window.show();
    CameraController* controller = CameraController::instance();
    ASSERT_TRUE(controller->isCameraOpen());
    const auto newIntensityWindow = [&] {
        for (QAction* action : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (action->text() == "New Intensity Image Window") {
                action->trigger();
            }
        }
    };
    newIntensityWindow();
    QList<ImageView2D*> views;
    for (QMdiSubWindow* sub : mdi()->subWindowList()) {
        if (sub->windowTitle().startsWith("Intensity Image")) {
            views << qobject_cast<ImageView2D*>(sub->widget());
        }
    }
    ASSERT_EQ(views.size(), 2);
    const DepthDataSetPtr first =
        synthetic_frames::SyntheticFrame(synthetic_frames::FrameSpec::tiltedPlane(900, 2400)).dataSet();
    send(controller->camera(), first);
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        return std::all_of(views.begin(), views.end(), [&](ImageView2D* view) { return shows(view, first); });
    }));
    for (ImageView2D* view : views) {
        EXPECT_EQ(shownNotice(view), QString()) << "live frames need no notice";
    }

    controller->closeCamera();
    const QString notice = QStringLiteral("Camera disconnected: showing the last frame received.");
    for (ImageView2D* view : views) {
        EXPECT_EQ(shownNotice(view), notice);
        EXPECT_TRUE(shows(view, first)) << "the last frame stays";
    }
    // A window made now has no frame to mark.
    newIntensityWindow();
    EXPECT_EQ(shownNotice(mdi()->subWindowList().last()->widget()), QString());

    // Another frame shown ends the notice of that view only.
    const DepthDataSetPtr next = synthetic_frames::SyntheticFrame(synthetic_frames::FrameSpec::wall(1700)).dataSet();
    views[0]->setDepthData(next);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return shows(views[0], next); }));
    EXPECT_EQ(shownNotice(views[0]), QString());
    EXPECT_EQ(shownNotice(views[1]), notice);
}

// Unplugged, then looked for with Rescan, which finds nothing: the views keep saying that
// the camera is gone, and once it answers again the retries open it, the box shows it and
// its frames reach the views, without a second Rescan.
TEST_F(MainWindowCamera, ACameraLookedForInVainWhileUnpluggedComesBackByItself)
{
    MainWindow& window = open();
    window.show();
    CameraController* controller = CameraController::instance();
    ASSERT_TRUE(controller->isCameraOpen());
    Camera* camera = controller->camera();
    auto* view = qobject_cast<ImageView2D*>(mdi()->subWindowList().first()->widget());
    ASSERT_NE(view, nullptr);
    const DepthDataSetPtr first =
        synthetic_frames::SyntheticFrame(synthetic_frames::FrameSpec::tiltedPlane(900, 2400)).dataSet();
    send(camera, first);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return shows(view, first); }));

    QSignalSpy connected(controller, &CameraController::cameraConnected);
    QSignalSpy disconnected(controller, &CameraController::cameraDisconnected);
    // Gone, and found gone by the next access of the device.
    ASSERT_EQ(producer.loseDevice("0001", nullptr), 0);
    EXPECT_FALSE(camera->isConnected());
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return disconnected.count() == 1; }));

    auto* selector = window.findChild<DeviceSelector*>();
    ASSERT_NE(selector, nullptr);
    auto* box = selector->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    selector->refreshAction()->trigger();
    EXPECT_EQ(box->currentText(), "No camera found.");
    EXPECT_EQ(controller->camera(), camera) << "still the camera the retries wait for";
    const QString notice = QStringLiteral("Camera disconnected: showing the last frame received.");
    EXPECT_EQ(shownNotice(view), notice);
    for (QAction* action : {controller->openAction(), controller->closeAction()}) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }

    ASSERT_EQ(producer.addDevice("Korvel", "Nivra-Q4", "0001"), 0);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return connected.count() == 1; }));
    EXPECT_TRUE(controller->isGrabbing());
    EXPECT_EQ(controller->camera(), camera) << "opened by a retry, not anew by the box";
    EXPECT_EQ(box->currentText(), QStringLiteral("Nivra-Q4 (0001)"));
    EXPECT_EQ(box->count(), 1);
    const DepthDataSetPtr next = synthetic_frames::SyntheticFrame(synthetic_frames::FrameSpec::wall(1700)).dataSet();
    send(camera, next);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return shows(view, next); }));
    EXPECT_EQ(shownNotice(view), QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(connected.count(), 1);
    EXPECT_EQ(disconnected.count(), 1);
}

class MainWindowWithoutCamera : public MainWindowCamera {
protected:
    const char* devices() const override { return ""; }
};

TEST_F(MainWindowWithoutCamera, NothingOffersToOpenACamera)
{
    MainWindow& window = open();
    auto* selector = window.findChild<QComboBox*>();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->currentText(), "No camera found.");
    CameraController* controller = CameraController::instance();
    EXPECT_EQ(controller->camera(), nullptr);
    for (QAction* action : {controller->openAction(), controller->closeAction(), controller->startGrabAction(),
                            controller->stopGrabAction(), controller->autoConfigureAction()}) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
}

}  // namespace
}  // namespace main_window_tests
