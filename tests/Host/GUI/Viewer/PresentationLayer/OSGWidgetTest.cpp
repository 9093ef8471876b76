// The point-cloud widget under an X server with software OpenGL: what it draws (read back
// from its framebuffer, and for the marker from the X server's screen), the input it keeps
// for itself, and the pick marker.
#include "OSGWidget.h"

#include "PointCloudTestSupport.h"
#include "SyntheticFrame.h"

#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <memory>

namespace {

using namespace point_cloud_test;
using synthetic_frames::FrameSpec;
using synthetic_frames::SyntheticFrame;

// As a QRgb, 0xFF0000 has red 255 and green and blue 0; the marker tests set the marker to exactly
// this colour and count its pixels.
constexpr QRgb kRed = 0xFF0000;

// A 64 x 48 frame of the tilted plane: its points lie apart in the window, so each point's
// size shows in the number of lit pixels.
DepthDataSetPtr sparseTiltedPlane() {
    // The same plane as the full frames, on a 64 x 48 grid whose principal point is its centre,
    // (32, 24).
    FrameSpec spec = FrameSpec::tiltedPlane(800.0, 1200.0);
    spec.width = 64;
    spec.height = 48;
    spec.scene.principalPointU = 32.0f;
    spec.scene.principalPointV = 24.0f;
    spec.scene.focalLength = 50.0f;
    return SyntheticFrame(spec).dataSet();
}

// Saves only when the screenshot folder variable is set and not empty, creating the folder first;
// otherwise no file is written, and nothing is ever checked on the result.
void saveScreenshot(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("NIVRA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name));
    }
}

class OsgWidgetTest : public testing::Test {
protected:
    OsgWidgetTest() {
        useViewerSurfaceFormat();
        widget = std::make_unique<OSGWidget>();
        widget->resize(640, 480);
        widget->show();
        // A constructor cannot hold a fatal assertion, so a window that is never exposed is only
        // recorded as a failure and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    }
    // What the X server shows of the widget: a fresh render (grabFramebuffer) would show
    // what the widget would draw, not what reached the screen.
    QImage onScreen() const {
        // grabWindow with window 0 takes coordinates on the whole screen, hence the widget's
        // global position.
        const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
        return widget->screen()
            ->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
            .toImage();
    }
    // Counts the red the screen actually shows, not what a fresh render would draw.
    size_t redOnScreen() const { return findColor(onScreen(), kRed).pixels; }
    osg::Matrixd viewMatrixAfterPaint() {
        // Rendering first means the matrix read is the one the last paint used.
        widget->grabFramebuffer();
        return widget->getCamera()->getViewMatrix();
    }
    std::unique_ptr<OSGWidget> widget;
};

TEST_F(OsgWidgetTest, TheTiltedPlaneLightsTheCentre) {
    const DepthDataSetPtr frame = SyntheticFrame(FrameSpec::tiltedPlane(800.0, 1200.0)).dataSet();
    // Every point is white, so any lit pixel comes from a point.
    widget->updateGeometry(frame, whiteColors(frame));
    const QImage image = widget->grabFramebuffer();
    ASSERT_EQ(image.size(), QSize(640, 480));
    EXPECT_TRUE(isLit(image.pixel(320, 240)));
    // The background is black, and the plane does not fill the window.
    EXPECT_FALSE(isLit(image.pixel(1, 478)));
    // The widget keeps the very data set it was given, the same pointer.
    EXPECT_EQ(widget->depthData(), frame);

    // Intensity colours are used only for the saved picture; nothing is checked on it.
    widget->updateGeometry(frame, frame->getIntensityColors());
    saveScreenshot(widget->grabFramebuffer(), "point-cloud-tilted-plane.png");
}

TEST_F(OsgWidgetTest, DigitKeysSetThePointSizeAndNeverMoveTheCamera) {
    const DepthDataSetPtr frame = sparseTiltedPlane();
    widget->updateGeometry(frame, whiteColors(frame));
    widget->setFocus();
    // The points lie apart, so the lit count grows with the size of each point.
    const size_t defaultSize = litPixels(widget->grabFramebuffer());
    const osg::Matrixd home = widget->getCamera()->getViewMatrix();
    // At the default size, most points light at least one pixel.
    EXPECT_GT(defaultSize, frame->getPoints()->size() / 2);

    QTest::keyClick(widget.get(), Qt::Key_5);
    const size_t five = litPixels(widget->grabFramebuffer());
    // Size 5 lights more than ten times as many pixels as the default.
    EXPECT_GT(five, 10 * defaultSize);
    QTest::keyClick(widget.get(), Qt::Key_2);
    const size_t two = litPixels(widget->grabFramebuffer());
    EXPECT_GT(two, 2 * defaultSize);
    // Size 2 falls between the default and size 5.
    EXPECT_LT(two, five);
    QTest::keyClick(widget.get(), Qt::Key_0);
    // Key 0 returns to the default size exactly, to the pixel.
    EXPECT_EQ(litPixels(widget->grabFramebuffer()), defaultSize);
    // '8' and '2' would turn the camera, were they passed on; 'w' does turn it.
    QTest::keyClick(widget.get(), Qt::Key_8);
    EXPECT_EQ(viewMatrixAfterPaint(), home);
    QTest::keyClick(widget.get(), Qt::Key_W);
    EXPECT_NE(viewMatrixAfterPaint(), home);
}

TEST_F(OsgWidgetTest, AWheelStepWithoutVerticalMovementZoomsOut) {
    const DepthDataSetPtr frame = sparseTiltedPlane();
    widget->updateGeometry(frame, whiteColors(frame));
    // A wheel event at the centre with only the angle delta set; sendEvent returns once the widget
    // has handled it, so the accepted flag can be read right after.
    const auto wheel = [&](int delta) {
        const QPointF centre(320.0, 240.0);
        QWheelEvent event(centre, widget->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget.get(), &event);
        EXPECT_TRUE(event.isAccepted());
        return viewMatrixAfterPaint();
    };
    const osg::Matrixd home = viewMatrixAfterPaint();
    // A step of 0 still changes the view.
    const osg::Matrixd still = wheel(0);
    EXPECT_NE(still, home);
    // 'R' puts the camera back home.
    QTest::keyClick(widget.get(), Qt::Key_R);
    EXPECT_EQ(viewMatrixAfterPaint(), home);
    // A step of -120 ends at the same view as a step of 0.
    EXPECT_EQ(wheel(-120), still);
    QTest::keyClick(widget.get(), Qt::Key_R);
    // The camera goes home again before stepping forwards, so all three views start from the same
    // place.
    const osg::Matrixd forwards = wheel(120);
    // Forwards comes closer to the scene.
    const osg::Vec3d centre = frame->getPoint(32, 24);
    // The plane's centre point in eye space; its length is its distance from the camera.
    EXPECT_LT((centre * forwards).length(), (centre * home).length());
    // A zero step, by contrast, moved the camera away from the point.
    EXPECT_GT((centre * still).length(), (centre * home).length());
}

TEST_F(OsgWidgetTest, TheMarkerShowsOverItsPointAndHidesOutsideTheFrame) {
    const DepthDataSetPtr frame = SyntheticFrame(FrameSpec::boxInFrontOfWall(800.0, 2000.0)).dataSet();
    widget->updateGeometry(frame, frame->getIntensityColors());
    widget->setMarkerColor(osg::Vec4(1.0f, 0.0f, 0.0f, 1.0f));
    saveScreenshot(widget->grabFramebuffer(), "point-cloud-box.png");
    // With the colour set but no pixel picked, nothing is red.
    EXPECT_EQ(findColor(widget->grabFramebuffer(), kRed).pixels, 0u);

    widget->setMarkerPixel(300, 260);
    const QImage marked = widget->grabFramebuffer();
    saveScreenshot(marked, "point-cloud-box-marker.png");
    const ColorBlob marker = findColor(marked, kRed);
    // A point of size 7.5: about 7 x 7 pixels.
    EXPECT_GE(marker.pixels, 36u);
    // 36 and 81 are 6 x 6 and 9 x 9, a margin around about 7 x 7.
    EXPECT_LE(marker.pixels, 81u);
    const QPointF expected = widgetPositionOf(*widget->getCamera(), frame->getPoint(300, 260), 1.0);
    // Pixel i spans positions i to i + 1, so a blob centred at position p has a mean index near p
    // - 0.5.
    EXPECT_NEAR(marker.centre.x(), expected.x() - 0.5, 1.0);
    EXPECT_NEAR(marker.centre.y(), expected.y() - 0.5, 1.0);

    // Outside the frame: hidden at the next paint, and asking again for it changes nothing.
    widget->setMarkerPixel(640, 0);
    EXPECT_EQ(findColor(widget->grabFramebuffer(), kRed).pixels, 0u);
    widget->setMarkerPixel(640, 0);
    EXPECT_EQ(findColor(widget->grabFramebuffer(), kRed).pixels, 0u);
    widget->setMarkerPixel(300, 260);
    // Picking the same pixel again brings back as many red pixels as before.
    EXPECT_EQ(findColor(widget->grabFramebuffer(), kRed).pixels, marker.pixels);
    widget->clearPickedPoint();
    EXPECT_EQ(findColor(widget->grabFramebuffer(), kRed).pixels, 0u);
}

TEST_F(OsgWidgetTest, ClearingTheMarkerTakesItOffTheScreenAndTheSamePixelBringsItBack) {
    // No frame arrives after the clear: the stream stopped, or the camera went.
    const DepthDataSetPtr frame = SyntheticFrame(FrameSpec::boxInFrontOfWall(800.0, 2000.0)).dataSet();
    widget->updateGeometry(frame, frame->getIntensityColors());
    widget->setMarkerColor(osg::Vec4(1.0f, 0.0f, 0.0f, 1.0f));
    widget->setMarkerPixel(300, 260);
    // The screen may lag the widget's own render, so the test polls; 36 is the lower bound used
    // for the marker above.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return redOnScreen() >= 36u; }));
    saveScreenshot(onScreen(), "point-cloud-marker-on-screen.png");

    widget->clearPickedPoint();
    // The screen gets up to five seconds to catch up with the clear.
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return redOnScreen() == 0u; }, std::chrono::seconds(5)));
    saveScreenshot(onScreen(), "point-cloud-marker-cleared-on-screen.png");

    widget->setMarkerPixel(300, 260);
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return redOnScreen() >= 36u; }, std::chrono::seconds(5)));
}

TEST_F(OsgWidgetTest, AFirstFrameWithoutValidPointsLeavesTheCameraToTheFirstWithPoints) {
    FrameSpec noneValid = FrameSpec::tiltedPlane(800.0, 1200.0);
    // Every point is invalid, so the frame carries an empty points array.
    noneValid.invalid.kind = synthetic_frames::InvalidPattern::All;
    const DepthDataSetPtr empty = SyntheticFrame(noneValid).dataSet();
    ASSERT_TRUE(empty->getPoints());
    // The array exists but is empty, as opposed to a null one.
    ASSERT_TRUE(empty->getPoints()->empty());
    const DepthDataSetPtr frame = SyntheticFrame(FrameSpec::tiltedPlane(800.0, 1200.0)).dataSet();

    // A second widget that only ever sees the full frame gives the lit count to expect.
    auto alone = std::make_unique<OSGWidget>();
    alone->resize(640, 480);
    alone->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alone.get()));
    alone->updateGeometry(frame, whiteColors(frame));
    const size_t expected = litPixels(alone->grabFramebuffer());
    // The count must be large, so that matching it below says something.
    ASSERT_GT(expected, 100000u);

    widget->updateGeometry(empty, whiteColors(empty));
    // The empty frame is still taken as the widget's data.
    EXPECT_EQ(widget->depthData(), empty);
    // The widget paints once with the empty frame before the real one comes.
    widget->grabFramebuffer();
    widget->updateGeometry(frame, whiteColors(frame));
    // The count matches the widget that never saw the empty frame: the first frame with points is
    // what placed the camera.
    EXPECT_EQ(litPixels(widget->grabFramebuffer()), expected);
}

TEST_F(OsgWidgetTest, AFrameWithoutPointsLeavesThePreviousOne) {
    const DepthDataSetPtr frame = sparseTiltedPlane();
    widget->updateGeometry(frame, whiteColors(frame));
    const size_t lit = litPixels(widget->grabFramebuffer());
    // A frame of the sparse frame's size, but with null arrays and no points to draw.
    const DepthDataSetPtr noPoints = boost::make_shared<DepthDataSet>(
        64, 48, nullptr, DepthDataSet::ConfidenceSource{}, nullptr, 0.0f, 13325.0f, 0.0f);
    widget->updateGeometry(noPoints, nullptr);
    // Neither a frame without points nor a null pointer replaces the frame shown.
    widget->updateGeometry(nullptr, nullptr);
    EXPECT_EQ(widget->depthData(), frame);
    EXPECT_EQ(litPixels(widget->grabFramebuffer()), lit);
}

TEST_F(OsgWidgetTest, WidgetsShowingOneFrameKeepDrawingItWhenOthersMoveOnOrGo) {
    // The viewer's point-cloud windows share each frame's point array.
    DepthDataSetPtr shared = sparseTiltedPlane();
    auto other = std::make_unique<OSGWidget>();
    other->resize(640, 480);
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
    widget->updateGeometry(shared, shared->getIntensityColors());
    other->updateGeometry(shared, shared->getIntensityColors());
    const QImage first = widget->grabFramebuffer();
    // Same data, same size and same view, so the two images are equal.
    EXPECT_EQ(other->grabFramebuffer(), first);

    const DepthDataSetPtr next = SyntheticFrame(FrameSpec::tiltedPlane(900.0, 1100.0)).dataSet();
    // The other widget moves on to a new frame.
    other->updateGeometry(next, whiteColors(next));
    other->grabFramebuffer();
    // The first widget still draws the shared frame.
    EXPECT_EQ(widget->grabFramebuffer(), first);
    other.reset();
    // It keeps drawing it even with the other widget destroyed.
    EXPECT_EQ(widget->grabFramebuffer(), first);
    widget->updateGeometry(next, whiteColors(next));
    // The test's own reference goes last, after the widget has moved on.
    shared.reset();
    // The full-size frame lights more pixels than the sparse one.
    EXPECT_GT(litPixels(widget->grabFramebuffer()), litPixels(first));
}

TEST_F(OsgWidgetTest, PointsShowTheirOwnColoursAndWhiteWithoutOneForEachPoint) {
    const DepthDataSetPtr frame = sparseTiltedPlane();
    const auto count = static_cast<unsigned int>(frame->getPoints()->size());
    // An array of the given length, each entry (51, 153, 255) scaled to the 0 to 1 range.
    const auto coloured = [](unsigned int colours) {
        osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array(colours);
        std::fill(colors->begin(), colors->end(), osg::Vec4(51.0f / 255.0f, 153.0f / 255.0f, 1.0f, 1.0f));
        return colors;
    };
    const struct {
        const char* what;
        osg::ref_ptr<osg::Vec4Array> colors;
        QRgb shown;
    } cases[] = {
        {"one colour per point", coloured(count), qRgb(51, 153, 255)},
        {"more colours than points", coloured(count + 7), qRgb(51, 153, 255)},
        {"a colour too few", coloured(count - 1), qRgb(255, 255, 255)},
        {"no colours", nullptr, qRgb(255, 255, 255)},
    };
    // Each case sets its colours on the same frame and checks the whole image.
    for (const auto& each : cases) {
        widget->updateGeometry(frame, each.colors);
        const QImage image = widget->grabFramebuffer();
        const size_t lit = litPixels(image);
        EXPECT_GT(lit, 0u) << each.what;
        // Every lit pixel has the expected colour, so a colour array is used entirely or not at
        // all.
        EXPECT_EQ(findColor(image, each.shown).pixels, lit) << each.what;
    }
}

}  // namespace
