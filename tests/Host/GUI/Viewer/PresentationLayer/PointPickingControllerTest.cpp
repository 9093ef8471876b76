// The picking controller: the values of a picked pixel, the mean distance around it, the
// refresh with every frame of its camera and the action that clears the pick.
#include "FrameSender.h"
#include "PointPickingController.h"

#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <boost/make_shared.hpp>

#include <thread>
#include <vector>

using testing_support::processEventsUntil;

namespace {

constexpr uint64_t kSide = 20;

// A kSide x kSide frame whose pixels with (col + row) odd hold the point (0, 0, 1000) and
// the others no point (z 0, the invalid value); intensity 100 col + row + `offset`,
// confidence 7000 + col.
DepthDataSetPtr checkerboardFrame(uint64_t side = kSide, uint16_t offset = 0)
{
    std::vector<float> points(side * side * 3, 0.0f);
    std::vector<uint16_t> intensity(side * side);
    std::vector<uint16_t> confidence(side * side);
    for (uint64_t row = 0; row < side; ++row) {
        for (uint64_t col = 0; col < side; ++col) {
            const uint64_t pixel = row * side + col;
            if ((col + row) % 2 == 1) {
                points[pixel * 3 + 2] = 1000.0f;
            }
            intensity[pixel] = static_cast<uint16_t>(100 * col + row + offset);
            confidence[pixel] = static_cast<uint16_t>(7000 + col);
        }
    }
    return boost::make_shared<DepthDataSet>(side, side, intensity.data(),
                                            DepthDataSet::ConfidenceSource{confidence.data()}, points.data(), 0.0f,
                                            5000.0f, 0.0f);
}

PickedPointInfo lastInfo(const QSignalSpy& spy)
{
    return spy.last().at(0).value<PickedPointInfo>();
}

TEST(PointPicking, InvalidPixelReadsImagesAndTheMeanCountsItsInvalidNeighbours)
{
    PointPickingController controller;
    QSignalSpy spy(&controller, &PointPickingController::pickedPointInfoAvailable);
    // (10, 10) has no point; of the 81 pixels around it 40 have one, at 1000 mm.
    controller.handlePointPicking(10, 10, checkerboardFrame());
    ASSERT_EQ(spy.count(), 1);
    const PickedPointInfo info = lastInfo(spy);
    EXPECT_EQ(info.getCol(), 10u);
    EXPECT_EQ(info.getRow(), 10u);
    EXPECT_EQ(info.getPoint(), osg::Vec3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(info.getDistance(), 0.0f);
    EXPECT_EQ(info.getIntensity(), 1010);
    EXPECT_EQ(info.getConfidence(), 7010);
    EXPECT_FLOAT_EQ(info.getMeanDistance(), 40000.0f / 81.0f);

    // (11, 10) has its point.
    controller.handlePointPicking(11, 10, checkerboardFrame());
    EXPECT_EQ(lastInfo(spy).getPoint(), osg::Vec3f(0.0f, 0.0f, 1000.0f));
    EXPECT_FLOAT_EQ(lastInfo(spy).getDistance(), 1000.0f);
}

TEST(PointPicking, WindowIsCutAtTheBorder)
{
    PointPickingController controller;
    QSignalSpy spy(&controller, &PointPickingController::pickedPointInfoAvailable);
    // Columns and rows 0 to 4: 25 pixels, 12 of them with a point.
    controller.handlePointPicking(0, 0, checkerboardFrame());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FLOAT_EQ(lastInfo(spy).getMeanDistance(), 12000.0f / 25.0f);
    // Columns 15 to 19 and rows 6 to 14: 45 pixels, 23 with a point.
    controller.handlePointPicking(19, 10, checkerboardFrame());
    EXPECT_FLOAT_EQ(lastInfo(spy).getMeanDistance(), 23000.0f / 45.0f);
}

TEST(PointPicking, FramesWithoutPointsOrPixelsOutsideAreIgnored)
{
    PointPickingController controller;
    QSignalSpy spy(&controller, &PointPickingController::pickedPointInfoAvailable);
    const DepthDataSetPtr noPoints = boost::make_shared<DepthDataSet>(
        kSide, kSide, nullptr, DepthDataSet::ConfidenceSource{}, nullptr, 0.0f, 1.0f, 0.0f);
    controller.handlePointPicking(1, 1, DepthDataSetPtr());
    controller.handlePointPicking(1, 1, noPoints);
    controller.handlePointPicking(kSide, 0, checkerboardFrame());
    controller.handlePointPicking(0, kSide, checkerboardFrame());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(controller.currentPick(), nullptr);
}

// The pick follows every frame of its camera until the action clears it; a frame too small
// for the picked pixel changes nothing.
TEST(PointPicking, PickIsRefreshedByEveryFrameUntilAltC)
{
    PointPickingController controller;
    FrameSender camera;
    controller.setCamera(&camera);
    // Queued after the controller's own slot: once it has run, the controller has seen the frame.
    int delivered = 0;
    QObject::connect(&camera, &FrameSender::depthDataAvailable, &controller, [&] { ++delivered; },
                     Qt::QueuedConnection);
    const auto sendFromGrabThread = [&](DepthDataSetPtr frame) {
        const int before = delivered;
        std::thread([&] { camera.send(frame); }).join();
        return processEventsUntil([&] { return delivered > before; });
    };
    QSignalSpy available(&controller, &PointPickingController::pickedPointInfoAvailable);
    QSignalSpy cleared(&controller, &PointPickingController::pickedPointCleared);

    ASSERT_TRUE(sendFromGrabThread(checkerboardFrame()));
    EXPECT_EQ(available.count(), 0) << "no pick yet";

    controller.handlePointPicking(3, 4, checkerboardFrame());
    ASSERT_TRUE(sendFromGrabThread(checkerboardFrame(kSide, 1)));
    ASSERT_EQ(available.count(), 2);
    EXPECT_EQ(lastInfo(available).getIntensity(), 305);
    ASSERT_TRUE(sendFromGrabThread(checkerboardFrame(kSide, 2)));
    ASSERT_EQ(available.count(), 3);
    EXPECT_EQ(lastInfo(available).getIntensity(), 306);

    ASSERT_TRUE(sendFromGrabThread(checkerboardFrame(3)));
    EXPECT_EQ(available.count(), 3);
    EXPECT_EQ(controller.currentPick()->getIntensity(), 306);

    QWidget window;
    QAction* action = controller.pointPickingAction();
    EXPECT_EQ(controller.pointPickingAction(), action);
    EXPECT_TRUE(action->text().isEmpty());
    action->setShortcut(QKeySequence(QStringLiteral("Alt+C")));
    window.addAction(action);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(controller.currentPick(), nullptr);

    ASSERT_TRUE(sendFromGrabThread(checkerboardFrame(kSide, 3)));
    EXPECT_EQ(available.count(), 3);

    // Without a camera, frames refresh nothing.
    controller.handlePointPicking(3, 4, checkerboardFrame());
    controller.removeCamera();
    ASSERT_TRUE(sendFromGrabThread(checkerboardFrame(kSide, 4)));
    EXPECT_EQ(available.count(), 4);
}

}  // namespace
