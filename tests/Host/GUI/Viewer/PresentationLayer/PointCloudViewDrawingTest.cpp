// Point-cloud views as a user sees them, under an X server with software OpenGL: the marker
// of the picked pixel in the view's colour, and picking switched off and on by the view.
#include "PointCloudView.h"

#include "OSGWidget.h"
#include "PointCloudTestSupport.h"
#include "SyntheticFrame.h"

#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace point_cloud_test;
using synthetic_frames::FrameSpec;
using synthetic_frames::SyntheticFrame;
using testing_support::processEventsUntil;

namespace {

// Colours without alpha; findColor compares only the low 24 bits, so the alpha of a grabbed pixel
// does not matter.
constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kWhite = 0xFFFFFF;

// Screenshots are written only when NIVRA_SCREENSHOT_DIR names a folder, which is created if
// needed; otherwise nothing is saved and the checks do not depend on it.
void saveScreenshot(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("NIVRA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name));
    }
}

class ShownView {
public:
    // The default surface format is set before show() creates the view's window, so its OpenGL
    // context is made with that format. widget is the view's OSGWidget child found by type, and it
    // stays null if there is none.
    explicit ShownView(int colorMode) : view(colorMode) {
        useViewerSurfaceFormat();
        view.resize(320, 240);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        widget = view.findChild<OSGWidget*>();
    }
    bool show(const DepthDataSetPtr& frame) {
        view.setDepthData(frame);
        // Handing the frame over takes event processing, so this waits until the widget holds this
        // very frame. It returns false if processEventsUntil gives up first.
        return processEventsUntil([&] { return widget->depthData() == frame; });
    }
    PointCloudView view;
    OSGWidget* widget = nullptr;
};

// Frames of a quarter of the camera's width and height, seen by a camera of a quarter of its
// focal length: the same scenes at a sixteenth of the points, which software OpenGL draws
// quickly.
FrameSpec small(FrameSpec spec) {
    // For example, 640 by 480 becomes 160 by 120 with the principal point at its centre (80, 60).
    // The box face is shrunk the same way and keeps its millimetres value.
    spec.width = 160;
    spec.height = 120;
    spec.scene.principalPointU = 80.0f;
    spec.scene.principalPointV = 60.0f;
    spec.scene.focalLength = 125.0f;
    if (spec.box) {
        spec.box = synthetic_frames::BoxFace{40, 30, 80, 60, spec.box->millimetres};
    }
    return spec;
}

// Only the pixel position places the marker, so every other field is zero.
PickedPointInfo pickOf(size_t u, size_t v) { return PickedPointInfo(u, v, osg::Vec3f(), 0, 0, 0.0f, 0.0f); }

TEST(PointCloudViewDrawing, TheMarkerIsRedOverIntensityGreyAndWhiteOverColours) {
    registerPickedPointInfoMetaType();
    ShownView grey(1);
    ASSERT_NE(grey.widget, nullptr);
    const DepthDataSetPtr plane = SyntheticFrame(small(FrameSpec::tiltedPlane(800.0, 1200.0))).dataSet();
    ASSERT_TRUE(grey.show(plane));
    saveScreenshot(grey.widget->grabFramebuffer(), "point-cloud-view-tilted-plane.png");
    grey.view.setPickedPointInfo(pickOf(50, 75));
    const QImage greyMarked = grey.widget->grabFramebuffer();
    saveScreenshot(greyMarked, "point-cloud-view-tilted-plane-marker.png");
    const ColorBlob red = findColor(greyMarked, kRed);
    // At least 36 red pixels, as many as a 6 by 6 square.
    EXPECT_GE(red.pixels, 36u);
    const QPointF at = widgetPositionOf(*grey.widget->getCamera(), plane->getPoint(50, 75), 1.0);
    // findColor averages whole pixel indices, so a square centred on x = 50 (pixels 47 to 52)
    // averages 49.5; hence the 0.5 shift, with one pixel of slack.
    EXPECT_NEAR(red.centre.x(), at.x() - 0.5, 1.0);
    EXPECT_NEAR(red.centre.y(), at.y() - 0.5, 1.0);
    grey.view.clearPickedPoint();
    EXPECT_EQ(findColor(grey.widget->grabFramebuffer(), kRed).pixels, 0u);

    ShownView colours(4);
    const DepthDataSetPtr box = SyntheticFrame(small(FrameSpec::boxInFrontOfWall(800.0, 2000.0))).dataSet();
    ASSERT_TRUE(colours.show(box));
    const QImage unmarked = colours.widget->grabFramebuffer();
    saveScreenshot(unmarked, "point-cloud-view-box.png");
    // In colour mode 4 no point is drawn pure white, so any white found after the pick belongs to
    // the marker.
    ASSERT_EQ(findColor(unmarked, kWhite).pixels, 0u);
    colours.view.setPickedPointInfo(pickOf(80, 60));
    const QImage marked = colours.widget->grabFramebuffer();
    saveScreenshot(marked, "point-cloud-view-box-marker.png");
    EXPECT_GE(findColor(marked, kWhite).pixels, 36u);
    // Over colours the marker is white only; no red marker is drawn as well.
    EXPECT_EQ(findColor(marked, kRed).pixels, 0u);
}

TEST(PointCloudViewDrawing, PickingIsSwitchedByTheView) {
    registerDepthDataSetPtrMetaType();
    qRegisterMetaType<size_t>("size_t");
    ShownView shown(3);
    const DepthDataSetPtr plane = SyntheticFrame(small(FrameSpec::tiltedPlane(800.0, 1200.0))).dataSet();
    ASSERT_TRUE(shown.show(plane));
    // The manipulator moves the camera during the next paint, so this grab settles the camera
    // before widgetPositionOf reads it.
    shown.widget->grabFramebuffer();
    const QPoint at = widgetPositionOf(*shown.widget->getCamera(), plane->getPoint(80, 60), 1.0).toPoint();
    // The spy is on the view, not the widget: a pick counts only if the view passes it on.
    QSignalSpy spy(&shown.view, &ViewBase::pointPicked);

    shown.view.enablePointPicking(false);
    QTest::mouseClick(shown.widget, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(spy.count(), 0);
    shown.view.enablePointPicking(true);
    QTest::mouseClick(shown.widget, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(spy.count(), 1);
    // The third argument is the frame the pick belongs to, compared by pointer.
    EXPECT_EQ(spy.at(0).at(2).value<DepthDataSetPtr>(), plane);
}

}  // namespace
