// Grabs from simulated Nivra cameras through the shipped producer ended from another
// thread: by closing the camera, or by shutting the producer down with cameras open.
#include "NivraCameraLab.h"

#include <atomic>
#include <thread>

using namespace consumer_tests;
using namespace GenTLConsumerImplHelper;

namespace {

using NivraCameraShutdown = NivraCameraLab;

// Grabs on a thread of its own until something else ends the grab, or until it is
// abandoned because a test failed before ending it.
class BackgroundGrab {
public:
    explicit BackgroundGrab(CNivraCameraT& camera)
        : thread_([this, &camera] {
              try {
                  camera.GrabContinuous(kGrabBufferCount, kGrabTimeoutMs,
                                        [this](GrabResult result, std::vector<PartInfo>) {
                                            if (result.status == Ok)
                                                counter_.Add();
                                            return !abandoned_.load();
                                        });
              } catch (const GenICam::GenericException& error) {
                  failure_ = error.GetDescription();
              }
          }) {}
    ~BackgroundGrab() {
        abandoned_.store(true);
        Join();
    }

    bool WaitForFrames(int count) { return counter_.WaitFor(count); }
    void Join() {
        if (thread_.joinable())
            thread_.join();
    }
    // Read after Join only.
    const std::string& Failure() const { return failure_; }

private:
    FrameCounter counter_;
    std::atomic<bool> abandoned_{false};
    std::string failure_;
    std::thread thread_;  // last: started once everything it uses exists
};

TEST_F(NivraCameraShutdown, CloseWhileGrabbingStopsTheCameraAndEndsTheLoop) {
    CNivraCameraT camera;
    OpenFirstCamera(camera);
    const int opened = CameraIndexOf(camera);
    BackgroundGrab grab(camera);
    ASSERT_TRUE(grab.WaitForFrames(5));
    camera.Close();
    grab.Join();
    EXPECT_EQ(grab.Failure(), "");
    EXPECT_FALSE(camera.IsOpen());
    const auto stops = CameraWritesOf(opened, "AcquisitionStop_pValue");
    EXPECT_EQ(stops.size(), 1u);
    EXPECT_TRUE(AllSucceeded(stops));
}

TEST_F(NivraCameraShutdown, TerminateWithCamerasOpenClosesThemAll) {
    const auto infos = EnumerateAllCameras();
    ASSERT_EQ(infos.size(), static_cast<size_t>(kCameraCount));
    CNivraCameraT grabbing;
    CNivraCameraT idle;
    grabbing.Open(infos.front());
    idle.Open(infos.back());
    BackgroundGrab grab(grabbing);
    ASSERT_TRUE(grab.WaitForFrames(5));
    CNivraCameraT::TerminateProducer();
    grab.Join();
    EXPECT_EQ(grab.Failure(), "");
    EXPECT_FALSE(grabbing.IsOpen());
    EXPECT_FALSE(idle.IsOpen());
    EXPECT_FALSE(CNivraCameraT::IsProducerInitialized());
}

}  // namespace
