// A camera for the serializers' tests: the test producer under the shipped producer's file
// name on the producer search path, one scripted device, opened through the camera
// controller as the viewer opens it. Its grab thread is stopped again unless a test wants
// it: the test producer's frames are no depth frames, so tests hand the serializers
// synthetic frames themselves.
#pragma once

#include "Camera.h"
#include "CameraController.h"
#include "DataLayer.h"
#include "paths/BuildTreePath.h"

#include <GenTLCamera.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <thread>

namespace serializer_tests {

class SerializerCameraFixture : public ::testing::Test {
protected:
    // "vendor|model|serial" of the one device.
    void openCamera(const std::string& device, bool keepGrabbing = false)
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Korvel"));
        QCoreApplication::setApplicationName(QStringLiteral("nivraViewer"));
        const QString link =
            producerFolder_.filePath(QString::fromLatin1(GenTLConsumerImplHelper::NivraVeldoProducerName));
        ASSERT_TRUE(QFile::link(QString::fromUtf8(testing_support::BuildTreePath(TEST_PRODUCER_PATH)), link));
        setenv("GENICAM_GENTL64_PATH", QFile::encodeName(producerFolder_.path()).constData(), 1);
        setenv("NIVRA_TEST_DEVICES", device.c_str(), 1);
        setenv("NIVRA_TEST_FRAME_PERIOD_US", "20000", 1);
        ASSERT_TRUE(DataLayer::init());
        initialised_ = true;
        controller_ = CameraController::instance();
        const QString vendor = QString::fromStdString(device).section(QLatin1Char('|'), 0, 0);
        const QString model = QString::fromStdString(device).section(QLatin1Char('|'), 1, 1);
        const QString serial = QString::fromStdString(device).section(QLatin1Char('|'), 2, 2);
        controller_->setCameraId(QStringLiteral("%1 %2 (%3)").arg(vendor, model, serial));
        ASSERT_TRUE(controller_->isCameraOpen());
        if (!keepGrabbing) {
            controller_->stopContinuousGrab();
        }
    }

    void TearDown() override
    {
        if (controller_) {
            controller_->shutDown();
        }
        if (initialised_) {
            DataLayer::cleanUp();
        }
    }

    Camera* camera() const { return controller_->camera(); }

    // Publishes a frame as the camera's grab thread does: from a thread of its own, to the
    // direct receivers of depthDataAvailable.
    void sendFrame(const DepthDataSetPtr& frame)
    {
        Camera* source = camera();
        std::thread grabThread([source, frame] { emit source->depthDataAvailable(frame); });
        grabThread.join();
    }

    QTemporaryDir producerFolder_;
    CameraController* controller_ = nullptr;
    bool initialised_ = false;
};

}  // namespace serializer_tests
