// The point-cloud view's colours, the frames it passes on to its widget, its picks and its
// failures; around a widget that records what it is handed (no OpenGL is drawn here).
#include "PointCloudView.h"

#include "OSGWidget.h"
#include "SyntheticFrame.h"

#include "support/QtMessageCapture.h"
#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <boost/make_shared.hpp>

#include <stdexcept>
#include <vector>

using synthetic_frames::FrameSpec;
using synthetic_frames::InvalidPattern;
using synthetic_frames::SyntheticFrame;
using testing_support::processEventsUntil;

namespace {

// Each call is recorded before it may throw, so a failing call still counts in frames, which is
// what sendAndWait waits on.
class RecordingWidget : public OSGWidget {
public:
    void updateGeometry(DepthDataSetPtr data, osg::ref_ptr<osg::Vec4Array> colors) override {
        frames.push_back(data);
        colorArrays.push_back(colors);
        if (failing)
            throw std::runtime_error("the geometry went wrong");
        // When not failing, the frame is passed on to the real widget, so depthData() reports the
        // last frame that went through.
        OSGWidget::updateGeometry(data, colors);
    }
    std::vector<DepthDataSetPtr> frames;
    std::vector<osg::ref_ptr<osg::Vec4Array>> colorArrays;
    bool failing = false;
};

class RecordedPointCloudView : public PointCloudView {
public:
    // The view is built around the given widget, and the reference lets the tests read what that
    // widget recorded.
    explicit RecordedPointCloudView(int colorMode, RecordingWidget* widget = new RecordingWidget)
        : PointCloudView(colorMode, widget, nullptr), widget(*widget) {}
    RecordingWidget& widget;
};

// Half of the pixels without a measurement.
DepthDataSetPtr checkerboardFrame() {
    // 64 by 48 pixels with every other one invalid leaves 1536 points.
    FrameSpec spec = FrameSpec::tiltedPlane(800.0, 1200.0);
    spec.width = 64;
    spec.height = 48;
    spec.invalid.kind = InvalidPattern::Checkerboard;
    return SyntheticFrame(spec).dataSet();
}

// Sends a frame and waits until the view has handed it to its widget (or has finished with
// it, for frames it keeps from the widget).
bool sendAndWait(RecordedPointCloudView& view, const DepthDataSetPtr& frame, size_t expectedFrames) {
    view.setDepthData(frame);
    // frames only grows, so expectedFrames is the running total: 1 after the first send, 2 after
    // the second.
    return processEventsUntil([&] { return view.widget.frames.size() == expectedFrames; });
}

TEST(PointCloudView, ModesOneToFourShowTheFramesOwnColours) {
    const DepthDataSetPtr frame = checkerboardFrame();
    // ref_ptr equality compares pointers, so the view must hand over the frame's own arrays, not
    // copies.
    const std::vector<std::pair<int, osg::ref_ptr<osg::Vec4Array>>> modes = {
        {1, frame->getIntensityColors()},
        {2, frame->getRangeColors(true)},
        {3, frame->getRangeColors(false)},
        {4, frame->getRangeColorsWithIntensity()},
    };
    for (const auto& [mode, colors] : modes) {
        RecordedPointCloudView view(mode);
        ASSERT_TRUE(sendAndWait(view, frame, 1)) << "mode " << mode;
        EXPECT_EQ(view.widget.frames[0], frame);
        // The very array that every other view of the frame shows.
        EXPECT_EQ(view.widget.colorArrays[0], colors) << "mode " << mode;
        EXPECT_EQ(view.getColorMode(), mode);
    }
}

TEST(PointCloudView, OtherModesShowEveryValidPointWhite) {
    const DepthDataSetPtr frame = checkerboardFrame();
    const size_t points = frame->getPoints()->size();
    ASSERT_EQ(points, 64u * 48u / 2u);
    // Modes outside 1 to 4, on both sides of that range, take the white path.
    for (const int mode : {0, 5, -1}) {
        RecordedPointCloudView view(mode);
        ASSERT_TRUE(sendAndWait(view, frame, 1));
        // The same frame is sent twice so the two colour arrays can be compared below.
        ASSERT_TRUE(sendAndWait(view, frame, 2));
        for (const osg::ref_ptr<osg::Vec4Array>& colors : view.widget.colorArrays) {
            ASSERT_TRUE(colors.valid());
            // One colour per valid point, here 1536, not one per pixel.
            ASSERT_EQ(colors->size(), points) << "mode " << mode;
            for (const osg::Vec4& color : *colors)
                ASSERT_EQ(color, osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
        }
        // Built for each frame, not kept.
        EXPECT_NE(view.widget.colorArrays[0], view.widget.colorArrays[1]);
    }
}

TEST(PointCloudView, AFrameWithoutPointArrayNeverReachesTheWidgetAnEmptyOneDoes) {
    RecordedPointCloudView view(0);
    // A 4 by 3 frame built with a null point array.
    const DepthDataSetPtr noArray = boost::make_shared<DepthDataSet>(
        4, 3, nullptr, DepthDataSet::ConfidenceSource{}, nullptr, 0.0f, 13325.0f, 0.0f);
    FrameSpec allInvalid = FrameSpec::tiltedPlane(800.0, 1200.0);
    allInvalid.width = 8;
    allInvalid.height = 6;
    allInvalid.invalid.kind = InvalidPattern::All;
    const DepthDataSetPtr empty = SyntheticFrame(allInvalid).dataSet();
    ASSERT_TRUE(empty->getPoints().valid());
    ASSERT_EQ(empty->getPoints()->size(), 0u);

    // A frame whose every pixel is invalid still reaches the widget, with a colour array of length
    // zero.
    ASSERT_TRUE(sendAndWait(view, empty, 1));
    EXPECT_EQ(view.widget.frames[0], empty);
    EXPECT_EQ(view.widget.colorArrays[0]->size(), 0u);
    // The pipeline is free again once the frame has been through; nothing reaches the widget.
    view.setDepthData(noArray);
    // A use count of 1 means only the test still holds noArray, so the view has finished with it.
    // The extra processEvents flushes anything still queued before the widget is checked.
    ASSERT_TRUE(processEventsUntil([&] { return noArray.use_count() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.widget.frames.size(), 1u);
    EXPECT_EQ(view.widget.depthData(), empty);
}

TEST(PointCloudView, AFailingWidgetWritesOneCriticalLinePerFrameAndTheViewGoesOn) {
    // The capture starts before the view exists, so every message the view writes is caught.
    testing_support::QtMessageCapture capture;
    RecordedPointCloudView view(4);
    view.widget.failing = true;
    const DepthDataSetPtr frame = checkerboardFrame();
    // A throwing widget does not block the view: each send still gets through and is recorded.
    for (size_t sent = 1; sent <= 3; ++sent)
        ASSERT_TRUE(sendAndWait(view, frame, sent));
    view.widget.failing = false;
    // Once the widget stops failing, the fourth frame is shown normally.
    ASSERT_TRUE(sendAndWait(view, frame, 4));
    EXPECT_EQ(view.widget.depthData(), frame);

    const std::vector<testing_support::CapturedMessage> messages = capture.messages();
    // Exactly one critical line for each of the three failing frames, and none for the frame that
    // succeeded.
    ASSERT_EQ(messages.size(), 3u);
    for (const testing_support::CapturedMessage& message : messages) {
        EXPECT_EQ(message.type, QtCriticalMsg);
        EXPECT_EQ(message.category, "default");
        EXPECT_TRUE(message.function.contains("doUpdate")) << message.function.toStdString();
        // The whole captured text must match, including the leading space and the source tag.
        EXPECT_EQ(message.text,
                  " Critical: \"PointCloudView::doUpdate: Attaching or Updating Geometry failed!\" Source: 3D View");
    }
}

TEST(PointCloudView, PicksOfTheWidgetArriveWithTheirFrame) {
    // QSignalSpy stores the arguments as QVariants, which needs both types registered with the
    // meta-type system.
    registerDepthDataSetPtrMetaType();
    qRegisterMetaType<size_t>("size_t");
    RecordedPointCloudView view(1);
    QSignalSpy spy(&view, &ViewBase::pointPicked);
    const DepthDataSetPtr frame = checkerboardFrame();
    // The widget's signal is emitted directly, and the view must pass on the same u, v and frame
    // pointer unchanged.
    emit view.widget.pointPicked(size_t{12}, size_t{7}, frame);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<size_t>(), 12u);
    EXPECT_EQ(spy.at(0).at(1).value<size_t>(), 7u);
    EXPECT_EQ(spy.at(0).at(2).value<DepthDataSetPtr>(), frame);
}

}  // namespace
