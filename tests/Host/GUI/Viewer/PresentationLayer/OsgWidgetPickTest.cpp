// Clicks on the point-cloud widget as a user makes them, at the place where a known point of
// the frame shows (view x projection x window matrix of the widget's camera). Built twice:
// at the screen's own scale, and with PICK_SCALE_FACTOR as QT_SCALE_FACTOR (the suite's name
// says which).
#include "OSGWidget.h"

#include "PointCloudTestSupport.h"
#include "SyntheticFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <memory>

#ifndef PICK_SUITE
#define PICK_SUITE OsgWidgetPick
#endif

namespace {

#ifdef PICK_SCALE_FACTOR
#define PICK_STRING(x) #x
#define PICK_TEXT(x) PICK_STRING(x)
// Qt reads the factor when the application object is made, in main, after this.
const bool scaleFactorSet = qputenv("QT_SCALE_FACTOR", PICK_TEXT(PICK_SCALE_FACTOR));
#endif

using namespace point_cloud_test;
using synthetic_frames::FrameSpec;
using synthetic_frames::SyntheticFrame;

struct Pick {
    size_t u;
    size_t v;
    DepthDataSetPtr frame;
};

class PICK_SUITE : public testing::Test {
protected:
    PICK_SUITE() {
        registerDepthDataSetPtrMetaType();
        qRegisterMetaType<size_t>("size_t");
        useViewerSurfaceFormat();
        widget = std::make_unique<OSGWidget>();
        widget->resize(640, 480);
        widget->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
#ifdef PICK_SCALE_FACTOR
        EXPECT_TRUE(scaleFactorSet);
        EXPECT_EQ(widget->devicePixelRatioF(), PICK_SCALE_FACTOR);
#endif
    }

    void show(const DepthDataSetPtr& frame) {
        widget->updateGeometry(frame, whiteColors(frame));
        // The manipulator moves the camera during the next paint.
        widget->grabFramebuffer();
    }

    // Clicks where pixel (u, v) of the frame shows; what the widget emitted.
    std::vector<Pick> clickOn(const DepthDataSetPtr& frame, size_t u, size_t v) {
        const QPointF at = widgetPositionOf(*widget->getCamera(), frame->getPoint(u, v), widget->devicePixelRatioF());
        EXPECT_TRUE(widget->rect().contains(at.toPoint())) << u << ", " << v << " shows outside the widget";
        return clickAt(at.toPoint());
    }

    std::vector<Pick> clickAt(QPoint position) {
        QSignalSpy spy(widget.get(), QOverload<size_t, size_t, DepthDataSetPtr>::of(&OSGWidget::pointPicked));
        QTest::mouseClick(widget.get(), Qt::LeftButton, Qt::NoModifier, position);
        std::vector<Pick> picks;
        for (const QList<QVariant>& arguments : spy)
            picks.push_back(Pick{arguments.at(0).value<size_t>(), arguments.at(1).value<size_t>(),
                                 arguments.at(2).value<DepthDataSetPtr>()});
        return picks;
    }

    std::unique_ptr<OSGWidget> widget;
};

void expectPickNear(const std::vector<Pick>& picks, size_t u, size_t v, const DepthDataSetPtr& frame) {
    ASSERT_EQ(picks.size(), 1u) << "clicked on " << u << ", " << v;
    EXPECT_LE(std::abs(long(picks[0].u) - long(u)), 3) << picks[0].u << " for " << u;
    EXPECT_LE(std::abs(long(picks[0].v) - long(v)), 3) << picks[0].v << " for " << v;
    EXPECT_EQ(picks[0].frame, frame);
}

TEST_F(PICK_SUITE, AClickOnAPointPicksItsPixelOfThatFrame) {
    const DepthDataSetPtr frame = SyntheticFrame(FrameSpec::tiltedPlane(800.0, 1200.0)).dataSet();
    show(frame);
    for (const auto& [u, v] : {std::pair<size_t, size_t>{320, 240}, {100, 80}, {560, 400}, {600, 60}, {40, 440}})
        expectPickNear(clickOn(frame, u, v), u, v, frame);
}

TEST_F(PICK_SUITE, ClicksOnABoxFaceSeenFromTheSidePickTheFace) {
    const DepthDataSetPtr frame = SyntheticFrame(FrameSpec::boxInFrontOfWall(800.0, 2000.0)).dataSet();
    show(frame);
    // About 36 degrees to the side: the wall shows beside the face, close behind it.
    widget->setFocus();
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(widget.get(), Qt::Key_A);
    widget->grabFramebuffer();
    // The face covers columns 160 to 479 and rows 120 to 359.
    for (size_t v = 140; v < 360; v += 40)
        for (size_t u = 180; u < 480; u += 80) {
            const std::vector<Pick> picks = clickOn(frame, u, v);
            expectPickNear(picks, u, v, frame);
        }
}

TEST_F(PICK_SUITE, ADragTheBackgroundAndADisabledPickerPickNothing) {
    const DepthDataSetPtr frame = SyntheticFrame(FrameSpec::tiltedPlane(800.0, 1200.0)).dataSet();
    show(frame);
    const QPoint onThePlane = widgetPositionOf(*widget->getCamera(), frame->getPoint(320, 240),
                                               widget->devicePixelRatioF()).toPoint();
    QSignalSpy spy(widget.get(), QOverload<size_t, size_t, DepthDataSetPtr>::of(&OSGWidget::pointPicked));
    QTest::mousePress(widget.get(), Qt::LeftButton, Qt::NoModifier, onThePlane);
    // With the button held, as a drag reaches the widget. QTest's mouseMove would move the X
    // server's pointer instead, which Qt leaves alone where an earlier case of the process
    // left it: then no move would arrive.
    QMouseEvent drag(QEvent::MouseMove, onThePlane + QPoint(5, 0), widget->mapToGlobal(onThePlane + QPoint(5, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget.get(), &drag);
    QTest::mouseRelease(widget.get(), Qt::LeftButton, Qt::NoModifier, onThePlane + QPoint(5, 0));
    EXPECT_EQ(spy.count(), 0);

    // The bottom left corner shows no point of the plane.
    EXPECT_FALSE(isLit(widget->grabFramebuffer().pixel(2, widget->grabFramebuffer().height() - 3)));
    EXPECT_TRUE(clickAt(QPoint(1, 478)).empty());

    widget->setPointPickingEnable(false);
    EXPECT_TRUE(clickAt(onThePlane).empty());
    widget->setPointPickingEnable(true);
    EXPECT_EQ(clickAt(onThePlane).size(), 1u);
}

}  // namespace
