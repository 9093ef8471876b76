// The data windows and the camera: frames of the open camera reach the windows there were
// before it opened and those opened while it is open, and no window once it is closed. The
// camera is the test producer's scripted device under the shipped producer's name, found by
// the window's own camera selector.
#include "Camera.h"
#include "CameraController.h"
#include "DataLayer.h"
#include "ImageView2D.h"
#include "MainWindowTestSupport.h"
#include "SyntheticFrame.h"
#include "paths/BuildTreePath.h"

#include <GenTLCamera.h>

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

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
        setenv("NIVRA_TEST_DEVICES", "Korvel|Nivra-Q4|0001", 1);
        // The producer's own buffers are no depth frames; the test sends its own.
        setenv("NIVRA_TEST_FRAME_PERIOD_US", "60000000", 1);
        ASSERT_TRUE(DataLayer::init());
        initialised = true;
    }

    void TearDown() override
    {
        if (window) {
            closeWindow();
        }
        MainWindowFixture::TearDown();
        if (initialised) {
            DataLayer::cleanUp();
        }
    }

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

}  // namespace
}  // namespace main_window_tests
