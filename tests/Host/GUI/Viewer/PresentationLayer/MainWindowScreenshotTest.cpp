// The main window as a user first sees it, under an X server with software OpenGL: the
// default windows, each handed one synthetic frame of a tilted plane, each showing the
// plane's gradient. With NIVRA_SCREENSHOT_DIR set, the window is saved there as a PNG.
#include "ImageView2D.h"
#include "MainWindowTestSupport.h"
#include "OSGWidget.h"
#include "OpenGLImageViewer.h"
#include "PointCloudTestSupport.h"
#include "PointCloudView.h"
#include "SyntheticFrame.h"

#include <QDir>
#include <QOpenGLWidget>
#include <QTest>

namespace main_window_tests {
namespace {

using MainWindowScreenshot = MainWindowFixture;

TEST_F(MainWindowScreenshot, TheDefaultWindowsShowAFrameEach)
{
    point_cloud_test::useViewerSurfaceFormat();
    registerDepthDataSetPtrMetaType();
    MainWindow& window = open();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Nearer on the left, farther on the right; intensity rising along the diagonal.
    const DepthDataSetPtr frame =
        synthetic_frames::SyntheticFrame(synthetic_frames::FrameSpec::tiltedPlane(900, 2400)).dataSet();
    const QList<QMdiSubWindow*> subs = mdi()->subWindowList();
    ASSERT_EQ(subs.size(), 4);
    for (QMdiSubWindow* sub : subs) {
        qobject_cast<ViewBase*>(sub->widget())->setDepthData(frame);
    }
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        for (QMdiSubWindow* sub : subs) {
            if (auto* image = qobject_cast<ImageView2D*>(sub->widget())) {
                if (image->currentImage().getWidth() == 0) {
                    return false;
                }
            } else if (sub->widget()->findChild<OSGWidget*>()->depthData() != frame) {
                return false;
            }
        }
        return true;
    }));

    for (QMdiSubWindow* sub : subs) {
        SCOPED_TRACE(sub->windowTitle().toStdString());
        QOpenGLWidget* surface = sub->widget()->findChild<OpenGLImageViewer*>();
        if (!surface) {
            surface = sub->widget()->findChild<OSGWidget*>();
        }
        ASSERT_NE(surface, nullptr);
        const QImage shot = surface->grabFramebuffer();
        // Two points of the plane, on the diagonal on either side of the centre.
        const QColor upperLeft = shot.pixelColor(shot.width() * 4 / 10, shot.height() * 4 / 10);
        const QColor lowerRight = shot.pixelColor(shot.width() * 6 / 10, shot.height() * 6 / 10);
        EXPECT_NE(upperLeft, lowerRight) << upperLeft.name().toStdString();
        EXPECT_NE(upperLeft, QColor(Qt::black));
        EXPECT_NE(lowerRight, QColor(Qt::black));
    }

    const QString folder = qEnvironmentVariable("NIVRA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(window.grab().save(QDir(folder).filePath("main-window-default-views.png")));
    }
}

}  // namespace
}  // namespace main_window_tests
