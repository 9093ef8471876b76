// The camera controller with the test producer's scripted devices, under the shipped
// producer's file name on the producer search path as the viewer finds it: the order of its
// six signals when devices are chosen, opened, closed, lost and found again, the state of
// its five actions, and the reconnect timer.
#include "Camera.h"
#include "CameraController.h"
#include "DataLayer.h"
#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "Host/GUI/Viewer/DataLayer/ErrorQueueCapture.h"
#include "TestProducerScript.h"
#include "support/QtWait.h"
#include "paths/BuildTreePath.h"

#include <GenTLCamera.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using data_layer_tests::ErrorQueueCapture;
using testing_support::processEventsUntil;

constexpr auto kDeadline = std::chrono::seconds(30);

const QString kCameraA = QStringLiteral("Korvel Nivra-Q4 (A1)");
const QString kCameraB = QStringLiteral("Korvel Nivra-Q4 (B2)");

// One emission of a controller signal, with the camera it carried.
struct Emission {
    QString signal;
    Camera* camera;

    bool operator==(const Emission& other) const { return signal == other.signal && camera == other.camera; }
};

void PrintTo(const Emission& emission, std::ostream* out)
{
    *out << emission.signal.toStdString() << "(" << static_cast<const void*>(emission.camera) << ")";
}

using Emissions = std::vector<Emission>;

// The six signals in the order they arrive, each by its own QSignalSpy, merged into one
// sequence through the order of emission.
class SignalRecorder {
public:
    explicit SignalRecorder(CameraController* controller)
    {
        watch(controller, &CameraController::cameraChanged, "cameraChanged");
        watch(controller, &CameraController::cameraConnected, "cameraConnected");
        watch(controller, &CameraController::cameraToBeDisconnected, "cameraToBeDisconnected");
        watch(controller, &CameraController::cameraDisconnected, "cameraDisconnected");
        watch(controller, &CameraController::grabStarted, "grabStarted");
        watch(controller, &CameraController::grabStopped, "grabStopped");
    }
    ~SignalRecorder()
    {
        for (const auto& connection : connections_) {
            QObject::disconnect(connection);
        }
    }
    SignalRecorder(const SignalRecorder&) = delete;
    SignalRecorder& operator=(const SignalRecorder&) = delete;

    const Emissions& emissions() const { return emissions_; }
    void clear() { emissions_.clear(); }
    bool saw(const QString& signal, size_t times = 1) const
    {
        size_t count = 0;
        for (const auto& emission : emissions_) {
            count += emission.signal == signal ? 1 : 0;
        }
        return count >= times;
    }

private:
    void watch(CameraController* controller, void (CameraController::*signal)(Camera*), const char* name)
    {
        connections_.push_back(QObject::connect(controller, signal, [this, name](Camera* camera) {
            emissions_.push_back({QString::fromLatin1(name), camera});
        }));
    }

    std::vector<QMetaObject::Connection> connections_;
    Emissions emissions_;
};

struct ActionStates {
    bool open, close, startGrab, stopGrab, autoConfigure;

    bool operator==(const ActionStates& other) const
    {
        return open == other.open && close == other.close && startGrab == other.startGrab &&
               stopGrab == other.stopGrab && autoConfigure == other.autoConfigure;
    }
};

void PrintTo(const ActionStates& states, std::ostream* out)
{
    *out << "open " << states.open << ", close " << states.close << ", start " << states.startGrab << ", stop "
         << states.stopGrab << ", auto " << states.autoConfigure;
}

const ActionStates kNoCamera{false, false, false, false, false};
const ActionStates kClosed{true, false, false, false, false};
const ActionStates kGrabbing{false, true, false, true, true};
const ActionStates kOpenNotGrabbing{false, true, true, false, false};
// Closed after a removal, while the retries wait for it: Open would only fail silently.
const ActionStates kRetrying{false, false, false, false, false};

class CameraControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString link = folder_.filePath(QString::fromLatin1(GenTLConsumerImplHelper::NivraVeldoProducerName));
        ASSERT_TRUE(QFile::link(QString::fromUtf8(testing_support::BuildTreePath(TEST_PRODUCER_PATH)), link));
        setenv("GENICAM_GENTL64_PATH", QFile::encodeName(folder_.path()).constData(), 1);
        setenv("NIVRA_TEST_DEVICES", "Korvel|Nivra-Q4|A1;Korvel|Nivra-Q4|B2", 1);
        // Frames at a modest pace: the grab thread is busy, the machine is not.
        setenv("NIVRA_TEST_FRAME_PERIOD_US", "20000", 1);
        ASSERT_TRUE(DataLayer::init());
        ASSERT_TRUE(producer_.bind(link));
        controller_ = CameraController::instance();
        timer_ = controller_->findChild<QTimer*>();
        ASSERT_NE(timer_, nullptr);
    }

    void TearDown() override
    {
        if (controller_) {
            controller_->shutDown();
            timer_->stop();
        }
        producer_.release();
        DataLayer::cleanUp();
    }

    ActionStates actionStates() const
    {
        return {controller_->openAction()->isEnabled(), controller_->closeAction()->isEnabled(),
                controller_->startGrabAction()->isEnabled(), controller_->stopGrabAction()->isEnabled(),
                controller_->autoConfigureAction()->isEnabled()};
    }

    // The device goes, and a device access finds it gone, as the feature tree's polling or
    // the grab thread's liveness check would.
    void loseCurrentCamera(const char* serial)
    {
        ASSERT_EQ(producer_.loseDevice(serial, nullptr), 0);
        EXPECT_FALSE(controller_->camera()->isConnected());
    }

    void bringBack(const char* serial) { ASSERT_EQ(producer_.addDevice("Korvel", "Nivra-Q4", serial), 0); }

    QTemporaryDir folder_;
    TestProducerScript producer_;
    CameraController* controller_ = nullptr;
    QTimer* timer_ = nullptr;
};

TEST_F(CameraControllerTest, OneControllerWithoutParentAndItsReconnectTimer)
{
    EXPECT_EQ(CameraController::instance(), controller_);
    EXPECT_EQ(controller_->parent(), nullptr);
    EXPECT_EQ(timer_->interval(), 1000);
    EXPECT_FALSE(timer_->isSingleShot());
    EXPECT_FALSE(timer_->isActive());
}

TEST_F(CameraControllerTest, SelectingANewDeviceWhileAnotherGrabs)
{
    SignalRecorder recorder(controller_);
    controller_->setCameraId(kCameraA);
    Camera* first = controller_->camera();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(recorder.emissions(),
              (Emissions{{"cameraChanged", first}, {"cameraConnected", first}, {"grabStarted", first}}));
    EXPECT_TRUE(controller_->isCameraOpen());
    EXPECT_TRUE(controller_->isGrabbing());
    EXPECT_EQ(actionStates(), kGrabbing);

    recorder.clear();
    QPointer<Camera> old(first);
    controller_->setCameraId(kCameraB);
    Camera* second = controller_->camera();
    EXPECT_TRUE(old.isNull()) << "the old camera is deleted";
    EXPECT_EQ(recorder.emissions(), (Emissions{{"cameraToBeDisconnected", first},
                                               {"cameraDisconnected", first},
                                               {"cameraChanged", nullptr},
                                               {"cameraChanged", second},
                                               {"cameraConnected", second},
                                               {"grabStarted", second}}));
    EXPECT_TRUE(controller_->isGrabbing());
    EXPECT_EQ(second->getDisplayName(), "Nivra-Q4 (B2)");

    // The same device again replaces its camera object all the same.
    recorder.clear();
    old = second;
    controller_->setCameraId(kCameraB);
    Camera* third = controller_->camera();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(recorder.emissions(), (Emissions{{"cameraToBeDisconnected", second},
                                               {"cameraDisconnected", second},
                                               {"cameraChanged", nullptr},
                                               {"cameraChanged", third},
                                               {"cameraConnected", third},
                                               {"grabStarted", third}}));
    EXPECT_EQ(actionStates(), kGrabbing);
    EXPECT_FALSE(timer_->isActive());
}

TEST_F(CameraControllerTest, FailedOpenAnnouncesOnlyTheNewObject)
{
    controller_->setCameraId(kCameraA);
    SignalRecorder recorder(controller_);
    ErrorQueueCapture errors;
    controller_->setCameraId(QStringLiteral("Korvel Nivra-Q4 (ZZ9)"));
    Camera* camera = controller_->camera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(recorder.emissions().back(), (Emission{"cameraChanged", camera}));
    EXPECT_FALSE(recorder.saw("cameraConnected"));
    EXPECT_FALSE(controller_->isCameraOpen());
    EXPECT_EQ(actionStates(), kClosed);
    EXPECT_FALSE(timer_->isActive());

    recorder.clear();
    EXPECT_FALSE(controller_->openCamera());
    EXPECT_TRUE(recorder.emissions().empty());
    EXPECT_TRUE(errors.entries().empty());

    // A closed camera is only let go.
    controller_->shutDown();
    EXPECT_EQ(recorder.emissions(), (Emissions{{"cameraChanged", nullptr}}));
    EXPECT_EQ(controller_->camera(), nullptr);
    EXPECT_EQ(actionStates(), kNoCamera);
}

TEST_F(CameraControllerTest, WithoutACameraEverySlotDoesNothing)
{
    SignalRecorder recorder(controller_);
    // Actions are born in step with the camera.
    EXPECT_EQ(actionStates(), kNoCamera);
    QAction* open = controller_->openAction();
    EXPECT_EQ(controller_->openAction(), open);
    EXPECT_EQ(controller_->closeAction(), controller_->closeAction());
    EXPECT_EQ(controller_->startGrabAction(), controller_->startGrabAction());
    EXPECT_EQ(controller_->stopGrabAction(), controller_->stopGrabAction());
    EXPECT_EQ(controller_->autoConfigureAction(), controller_->autoConfigureAction());
    EXPECT_NE(open, controller_->closeAction());
    EXPECT_EQ(open->parent(), controller_);
    EXPECT_TRUE(open->text().isEmpty());

    EXPECT_FALSE(controller_->openCamera());
    EXPECT_FALSE(controller_->startContinuousGrab());
    controller_->closeCamera();
    controller_->stopContinuousGrab();
    controller_->autoConfigureCamera();
    controller_->shutDown();
    QMetaObject::invokeMethod(controller_, "discardCamera");
    EXPECT_FALSE(controller_->isCameraOpen());
    EXPECT_FALSE(controller_->isGrabbing());
    EXPECT_TRUE(recorder.emissions().empty());
}

TEST_F(CameraControllerTest, GrabbingAndClosingThroughTheActions)
{
    controller_->setCameraId(kCameraA);
    Camera* camera = controller_->camera();
    SignalRecorder recorder(controller_);

    // A second start keeps the one acquisition and still announces it.
    EXPECT_TRUE(controller_->startContinuousGrab());
    EXPECT_EQ(recorder.emissions(), (Emissions{{"grabStarted", camera}}));
    EXPECT_TRUE(controller_->isGrabbing());

    recorder.clear();
    controller_->stopGrabAction()->trigger();
    EXPECT_EQ(recorder.emissions(), (Emissions{{"grabStopped", camera}}));
    EXPECT_FALSE(controller_->isGrabbing());
    EXPECT_EQ(actionStates(), kOpenNotGrabbing);

    recorder.clear();
    controller_->startGrabAction()->trigger();
    EXPECT_EQ(recorder.emissions(), (Emissions{{"grabStarted", camera}}));
    EXPECT_EQ(actionStates(), kGrabbing);

    ErrorQueueCapture errors;
    controller_->autoConfigureAction()->trigger();
    EXPECT_TRUE(errors.entries().empty());

    recorder.clear();
    controller_->closeAction()->trigger();
    EXPECT_EQ(recorder.emissions(), (Emissions{{"cameraToBeDisconnected", camera}, {"cameraDisconnected", camera}}));
    EXPECT_EQ(controller_->camera(), camera) << "a closed camera stays current";
    EXPECT_EQ(actionStates(), kClosed);

    recorder.clear();
    controller_->openAction()->trigger();
    EXPECT_EQ(recorder.emissions(), (Emissions{{"cameraConnected", camera}, {"grabStarted", camera}}));
    EXPECT_EQ(actionStates(), kGrabbing);
    EXPECT_FALSE(timer_->isActive());
}

// Lost, retried once a second while gone, found again at the next retry; after Close and
// Open and earlier losses each loss still closes the camera once.
TEST_F(CameraControllerTest, LostCameraIsClosedOnceAndReopenedByTheRetries)
{
    controller_->setCameraId(kCameraA);
    Camera* camera = controller_->camera();
    for (int cycle = 0; cycle < 2; ++cycle) {
        controller_->closeCamera();
        ASSERT_TRUE(controller_->openCamera());
    }
    SignalRecorder recorder(controller_);
    QSignalSpy retries(timer_, &QTimer::timeout);

    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE(cycle);
        recorder.clear();
        retries.clear();
        loseCurrentCamera("A1");
        ASSERT_TRUE(processEventsUntil([&] { return recorder.saw("cameraDisconnected"); }, kDeadline));
        EXPECT_EQ(recorder.emissions(),
                  (Emissions{{"cameraToBeDisconnected", camera}, {"cameraDisconnected", camera}}));
        EXPECT_TRUE(timer_->isActive());
        EXPECT_EQ(actionStates(), kRetrying);

        // Retries find nothing and say nothing.
        ASSERT_TRUE(processEventsUntil([&] { return retries.count() >= 2; }, kDeadline));
        EXPECT_EQ(recorder.emissions().size(), 2u);
        EXPECT_FALSE(controller_->isCameraOpen());

        bringBack("A1");
        const int retriesBefore = retries.count();
        ASSERT_TRUE(processEventsUntil([&] { return recorder.saw("grabStarted"); }, kDeadline));
        EXPECT_EQ(retries.count(), retriesBefore + 1) << "the first retry after its return reopens it";
        EXPECT_EQ(recorder.emissions(), (Emissions{{"cameraToBeDisconnected", camera},
                                                   {"cameraDisconnected", camera},
                                                   {"cameraConnected", camera},
                                                   {"grabStarted", camera}}));
        EXPECT_FALSE(timer_->isActive());
        EXPECT_TRUE(controller_->isGrabbing());
        EXPECT_EQ(controller_->camera(), camera);
        EXPECT_EQ(actionStates(), kGrabbing);
    }
    // No late removal handling is left.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.emissions().size(), 4u);
    // Closed by the user, not lost: Open brings it back.
    controller_->closeAction()->trigger();
    EXPECT_EQ(actionStates(), kClosed);
    controller_->openAction()->trigger();
    EXPECT_TRUE(controller_->isGrabbing());
}

// A Rescan while the lost camera is away announces no device twice (the emptied list, then
// "No camera found."): the camera stays current and is retried until it answers, and opens
// as the same object. Once it is open again, a Rescan lets it go as any other.
TEST_F(CameraControllerTest, ARescanThatFindsNothingLeavesTheLostCameraRetried)
{
    controller_->setCameraId(kCameraA);
    Camera* camera = controller_->camera();
    SignalRecorder recorder(controller_);
    loseCurrentCamera("A1");
    ASSERT_TRUE(processEventsUntil([&] { return recorder.saw("cameraDisconnected"); }, kDeadline));
    recorder.clear();

    controller_->setCameraId(QString());
    controller_->setCameraId(QString());
    EXPECT_EQ(controller_->camera(), camera);
    EXPECT_TRUE(recorder.emissions().empty());
    EXPECT_TRUE(timer_->isActive());
    EXPECT_EQ(actionStates(), kRetrying);

    QSignalSpy retries(timer_, &QTimer::timeout);
    ASSERT_TRUE(processEventsUntil([&] { return retries.count() >= 2; }, kDeadline));
    EXPECT_TRUE(recorder.emissions().empty());
    bringBack("A1");
    ASSERT_TRUE(processEventsUntil([&] { return recorder.saw("grabStarted"); }, kDeadline));
    EXPECT_EQ(recorder.emissions(), (Emissions{{"cameraConnected", camera}, {"grabStarted", camera}}));
    EXPECT_FALSE(timer_->isActive());
    EXPECT_EQ(actionStates(), kGrabbing);

    recorder.clear();
    controller_->setCameraId(QString());
    EXPECT_EQ(recorder.emissions(), (Emissions{{"cameraToBeDisconnected", camera},
                                               {"cameraDisconnected", camera},
                                               {"cameraChanged", nullptr}}));
    EXPECT_EQ(controller_->camera(), nullptr);
    EXPECT_EQ(actionStates(), kNoCamera);
}

// A removal the GUI thread gets to only after the user chose another device concerns a
// camera that is gone: the new one stays open and grabbing, and nothing is retried.
TEST_F(CameraControllerTest, LateRemovalOfTheOldCameraLeavesTheNewOneAlone)
{
    controller_->setCameraId(kCameraA);
    Camera* first = controller_->camera();
    loseCurrentCamera("A1");
    SignalRecorder recorder(controller_);
    controller_->setCameraId(kCameraB);
    Camera* second = controller_->camera();

    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.emissions(), (Emissions{{"cameraToBeDisconnected", first},
                                               {"cameraDisconnected", first},
                                               {"cameraChanged", nullptr},
                                               {"cameraChanged", second},
                                               {"cameraConnected", second},
                                               {"grabStarted", second}}));
    EXPECT_TRUE(controller_->isCameraOpen());
    EXPECT_TRUE(controller_->isGrabbing());
    EXPECT_FALSE(timer_->isActive());
    EXPECT_EQ(actionStates(), kGrabbing);
}

// As the camera reports a removal: from the thread that found the device gone.
TEST_F(CameraControllerTest, RemovalFromAnotherThreadIsHandledOnTheGuiThread)
{
    controller_->setCameraId(kCameraA);
    Camera* camera = controller_->camera();
    SignalRecorder recorder(controller_);
    std::thread notifier([camera] { emit camera->removed(camera); });
    notifier.join();
    EXPECT_TRUE(recorder.emissions().empty());
    ASSERT_TRUE(processEventsUntil([&] { return recorder.saw("cameraDisconnected"); }, kDeadline));
    EXPECT_EQ(recorder.emissions(), (Emissions{{"cameraToBeDisconnected", camera}, {"cameraDisconnected", camera}}));
    EXPECT_TRUE(timer_->isActive());
    EXPECT_EQ(actionStates(), kRetrying);
    // The device is still there: the first retry opens it again.
    ASSERT_TRUE(processEventsUntil([&] { return recorder.saw("grabStarted"); }, kDeadline));
    EXPECT_FALSE(timer_->isActive());
    EXPECT_EQ(controller_->camera(), camera);
}

// The removal of the current camera waits for the GUI thread's turn; once the camera
// object is let go, the retries find nothing to open.
TEST_F(CameraControllerTest, RemovalOfTheCurrentCameraIsHandledOnceItIsTheGuiThreadsTurn)
{
    controller_->setCameraId(kCameraA);
    Camera* camera = controller_->camera();
    SignalRecorder recorder(controller_);
    loseCurrentCamera("A1");
    EXPECT_TRUE(recorder.emissions().empty()) << "the removal is handled queued";
    ASSERT_TRUE(processEventsUntil([&] { return recorder.saw("cameraDisconnected"); }, kDeadline));
    EXPECT_EQ(recorder.emissions(), (Emissions{{"cameraToBeDisconnected", camera}, {"cameraDisconnected", camera}}));
    EXPECT_TRUE(timer_->isActive());

    // Gone with the camera object, the retries find nothing to open.
    controller_->shutDown();
    QSignalSpy retries(timer_, &QTimer::timeout);
    recorder.clear();
    ASSERT_TRUE(processEventsUntil([&] { return retries.count() >= 1; }, kDeadline));
    EXPECT_TRUE(recorder.emissions().empty());
}

}  // namespace
