// The 2-D view: zoom steps and limits, scroll centring, wheel zoom, clicks to pixels and
// the fit of first frames. Under a real X server: the view holds an OpenGL widget.
#include "ConfidenceMapView.h"
#include "IntensityImageView.h"
#include "OpenGLImageViewer.h"
#include "SyntheticFrame.h"

#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

using synthetic_frames::ConfidencePart;
using synthetic_frames::FrameSpec;
using synthetic_frames::SyntheticFrame;
using testing_support::processEventsUntil;

namespace {

DepthDataSetPtr wallFrame(ConfidencePart confidence = ConfidencePart::Confidence16)
{
    FrameSpec spec = FrameSpec::wall(1500);
    spec.confidence = confidence;
    return SyntheticFrame(spec).dataSet();
}

class ImageView2DTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerDepthDataSetPtrMetaType();
        qRegisterMetaType<size_t>("size_t");
    }

    void show(ImageView2D& view, QSize size)
    {
        view.resize(size);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Hands the frame over as the grab thread does and runs the GUI thread until the view
    // has shown the image `shows` expects of it.
    template <class Shows>
    void feed(ImageView2D& view, const DepthDataSetPtr& frame, Shows shows)
    {
        view.setDepthData(frame);
        ASSERT_TRUE(processEventsUntil([&] { return shows(view.currentImage()); }));
    }
    void feedIntensity(ImageView2D& view, const DepthDataSetPtr& frame)
    {
        feed(view, frame, [&](const Image& image) { return image.getData() == frame->getIntensityImage().getData(); });
    }
    static QScrollArea* scrollArea(ImageView2D& view) { return view.findChild<QScrollArea*>(); }
    static double fitZoom(ImageView2D& view, const Image& image)
    {
        const QSize viewport = scrollArea(view)->maximumViewportSize();
        return std::min(double(viewport.height()) / double(image.getHeight()),
                        double(viewport.width()) / double(image.getWidth()));
    }
    static void wheel(QWidget* target, int delta)
    {
        QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As from the window system, so that an ignored wheel travels on to the parents
        // (sendEvent would make it a synthetic one again).
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(target, &event);
    }
};

TEST_F(ImageView2DTest, NewViewShowsBlackAndEmitsNothing)
{
    IntensityImageView view;
    QSignalSpy picked(&view, &ViewBase::pointPicked);
    show(view, QSize(400, 300));
    const Image image = view.currentImage();
    EXPECT_EQ(image.getPixelType(), Image::Mono8);
    EXPECT_EQ(view.sizeHint(), QSize(640, 480));
    const QImage shot = view.findChild<OpenGLImageViewer*>()->grabFramebuffer();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::black));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(picked.count(), 0);
}

// Never shown: an image widget shown 12 times the image's size would render a framebuffer of
// 7680 x 5760 at every zoom step, which costs software OpenGL seconds; the arithmetic is the same.
TEST_F(ImageView2DTest, ZoomLimitsAndSteps)
{
    IntensityImageView view;
    QSignalSpy zoomed(&view, &ImageView2D::zoomChanged);
    // Small enough that the fit zoom of 640 x 480 stays below 1/3.
    view.resize(160, 120);
    view.layout()->activate();
    feedIntensity(view, wallFrame());
    const double fit = fitZoom(view, view.currentImage());
    ASSERT_LT(fit, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(view.getZoom(), fit) << "the first frame is fitted";

    view.setZoom(20);
    EXPECT_EQ(view.getZoom(), 12.0) << "8191 / 640, as an integer";
    EXPECT_EQ(zoomed.last().at(0).toDouble(), 12.0);
    view.setZoom(0.01);
    EXPECT_DOUBLE_EQ(view.getZoom(), fit);

    struct Step {
        double from;
        double in;
        double out;
    };
    for (const Step step : {Step{1, 2, 0.5}, Step{0.5, 1, 1.0 / 3.0}, Step{2.4, 3, 1}, Step{1.5, 3, 0.5}}) {
        SCOPED_TRACE(step.from);
        view.setZoom(step.from);
        view.zoomIn();
        EXPECT_DOUBLE_EQ(view.getZoom(), step.in);
        view.setZoom(step.from);
        view.zoomOut();
        EXPECT_DOUBLE_EQ(view.getZoom(), step.out);
    }

    view.zoom100();
    wheel(&view, 0);
    EXPECT_EQ(view.getZoom(), 0.5) << "a zero delta zooms out";
    // Turned over the image, the wheel reaches the view through the scroll area.
    wheel(view.findChild<OpenGLImageViewer*>(), 120);
    EXPECT_EQ(view.getZoom(), 1.0);
    view.scale(2.0);
    EXPECT_EQ(view.getZoom(), 2.0);
    EXPECT_EQ(view.findChild<OpenGLImageViewer*>()->size(), QSize(1280, 960));
}

TEST_F(ImageView2DTest, ZoomKeepsTheCentreOfTheViewport)
{
    IntensityImageView view;
    show(view, QSize(420, 300));
    feedIntensity(view, wallFrame());
    view.zoomIn();  // leaves fit mode, so resizing no longer fits
    ASSERT_EQ(view.getZoom(), 1.0);
    QScrollBar* bar = scrollArea(view)->horizontalScrollBar();
    // The page is the viewport's width, which scroll bars coming and going change too.
    for (int attempt = 0; attempt < 4 && bar->pageStep() != 400; ++attempt) {
        view.resize(view.width() + 400 - bar->pageStep(), view.height());
    }
    ASSERT_EQ(bar->pageStep(), 400);
    bar->setValue(100);
    view.setZoom(2);
    EXPECT_EQ(bar->value(), 400) << "2 x (100 + 0.5 x 400 x 0.5)";
}

TEST_F(ImageView2DTest, LeftClicksPickPixelsOfTheShownFrame)
{
    IntensityImageView view;
    QSignalSpy picked(&view, &ViewBase::pointPicked);
    show(view, QSize(700, 400));
    const DepthDataSetPtr frame = wallFrame();
    feedIntensity(view, frame);
    view.zoom100();
    ASSERT_EQ(view.getZoom(), 1.0);
    scrollArea(view)->horizontalScrollBar()->setValue(0);
    scrollArea(view)->verticalScrollBar()->setValue(0);
    ASSERT_EQ(view.findChild<OpenGLImageViewer*>()->width(), 640);

    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(639, 100));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(320, 100));
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked.at(0).at(0).value<size_t>(), 638u) << "the last widget column maps to column w - 1";
    EXPECT_EQ(picked.at(1).at(0).value<size_t>(), 319u);
    EXPECT_EQ(picked.at(1).at(1).value<size_t>(), 99u);
    EXPECT_EQ(picked.at(1).at(2).value<DepthDataSetPtr>(), frame);

    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, QPoint(320, 100));
    view.enablePointPicking(false);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(320, 100));
    EXPECT_EQ(picked.count(), 2);
    view.enablePointPicking(true);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(320, 100));
    EXPECT_EQ(picked.count(), 3);
}

// The first frame with an image is fitted, later ones keep the user's zoom, and after a frame
// without image clicks pick nothing and the next image is fitted again.
TEST_F(ImageView2DTest, FirstFramesAreFitted)
{
    ConfidenceMapView view;
    QSignalSpy picked(&view, &ViewBase::pointPicked);
    show(view, QSize(400, 300));
    view.zoomIn();
    const auto hasConfidenceOf = [](const DepthDataSetPtr& frame) {
        return [frame](const Image& image) { return image.getData() == frame->getConfidenceImage().getData(); };
    };

    const DepthDataSetPtr first = wallFrame();
    feed(view, first, hasConfidenceOf(first));
    const double fit = fitZoom(view, view.currentImage());
    EXPECT_DOUBLE_EQ(view.getZoom(), fit);

    view.zoomIn();
    const double chosen = view.getZoom();
    ASSERT_NE(chosen, fit);
    const DepthDataSetPtr second = wallFrame();
    feed(view, second, hasConfidenceOf(second));
    EXPECT_EQ(view.getZoom(), chosen);

    feed(view, wallFrame(ConfidencePart::None), [](const Image& image) { return image.getData() == nullptr; });
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(picked.count(), 0);
    EXPECT_EQ(view.getZoom(), chosen);

    const DepthDataSetPtr fourth = wallFrame();
    feed(view, fourth, hasConfidenceOf(fourth));
    EXPECT_DOUBLE_EQ(view.getZoom(), fit);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(picked.count(), 1);
}

}  // namespace
