// The camera controller with a simulated Nivra camera in a namespace lab of the test's own
// (root only), the data layer started on the shipped producer as the viewer starts it, and
// the camera found by a listing but not opened yet.
#pragma once

#include "CameraController.h"
#include "DataLayer.h"
#include "ViewerLab.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTimer>

#include <memory>
#include <string>

class ControllerLab : public ::testing::Test {
protected:
    explicit ControllerLab(int frameRate = 30) : frameRate_(frameRate) {}

    void SetUp() override
    {
        const std::string obstacle = viewer_test::ViewerLabObstacle();
        if (!obstacle.empty()) {
            GTEST_SKIP() << obstacle;
        }
        lab_ = std::make_unique<viewer_test::ViewerLab>(frameRate_);
        ASSERT_TRUE(DataLayer::init());
        deviceId_ = lab_->listedCameraId();
        ASSERT_FALSE(deviceId_.isEmpty());
        controller_ = CameraController::instance();
    }

    void TearDown() override
    {
        if (!lab_) {
            return;
        }
        controller_->shutDown();
        controller_->findChild<QTimer*>()->stop();
        DataLayer::cleanUp();
    }

    std::unique_ptr<viewer_test::ViewerLab> lab_;
    QString deviceId_;
    CameraController* controller_ = nullptr;

private:
    const int frameRate_;
};
