// Continuous grabbing from the test producer: frames described and handed to a callback,
// the grab ended by the callback, by StopGrabbing or by Close from another thread, and the
// producer shut down with cameras open.
#include "ConsumerTestSupport.h"
#include "support/FreshProcess.h"

#include "TestRemoteDeviceXml.h"

#include <GenApi/Pointer.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace consumer_tests;
using namespace GenTLConsumerImplHelper;

namespace {

constexpr auto kDeadline = std::chrono::seconds(10);

class GrabSession : public ConsumerSession {
protected:
    void SetUp() override {
        ConsumerSession::SetUp();
        TestCamera::InitProducer();
        camera = std::make_unique<TestCamera>();
        camera->OpenFirstCamera();
    }
    void TearDown() override {
        camera.reset();
        ConsumerSession::TearDown();
    }

    int64_t Register(const char* name) {
        return GenApi::CIntegerPtr(camera->GetDeviceNodeMap()->GetNode(name))->GetValue();
    }

    // Counts frames; a waiter can block until a number of them arrived.
    struct FrameCounter {
        std::mutex mutex;
        std::condition_variable arrived;
        int frames = 0;
        void Add() {
            std::lock_guard<std::mutex> guard(mutex);
            ++frames;
            arrived.notify_all();
        }
        bool WaitFor(int count) {
            std::unique_lock<std::mutex> guard(mutex);
            return arrived.wait_for(guard, kDeadline, [&] { return frames >= count; });
        }
    };

    std::unique_ptr<TestCamera> camera;
};

TEST_F(GrabSession, CallbackGetsDescribedFramesAndEndsTheGrab) {
    std::vector<GrabResult> results;
    std::vector<std::vector<PartInfo>> partLists;
    camera->GrabContinuous(5, 3000, [&](GrabResult result, std::vector<PartInfo> parts) {
        results.push_back(result);
        partLists.push_back(parts);
        // Features stay reachable from the grab thread while grabbing.
        EXPECT_EQ(Register("TLParamsLocked"), 1);
        return results.size() < 12;
    });
    ASSERT_EQ(results.size(), 12u);
    for (size_t index = 0; index < results.size(); ++index) {
        const GrabResult& result = results[index];
        EXPECT_EQ(result.status, Ok);
        EXPECT_EQ(result.payloadType, static_cast<size_t>(PAYLOAD_TYPE_IMAGE));
        EXPECT_EQ(result.sizeFilled, 4096u);
        EXPECT_EQ(result.pixelFormat, test_remote_device::kMono8);
        EXPECT_EQ(result.frameId, index + 1);
        ASSERT_NE(result.base, nullptr);
        ASSERT_EQ(partLists[index].size(), 1u);
        const PartInfo& part = partLists[index].front();
        EXPECT_EQ(part.partType, Intensity);
        EXPECT_EQ(part.base, result.base);
        EXPECT_EQ(part.width, 64u);
        EXPECT_EQ(part.dataFormat, test_remote_device::kMono8);
    }
    // Camera started and stopped, parameters unlocked, everything given back.
    EXPECT_EQ(Register("AcquisitionStartReg"), 1);
    EXPECT_EQ(Register("AcquisitionStopReg"), 1);
    EXPECT_EQ(Register("TLParamsLocked"), 0);
    camera->PrepareAcquisition(2);
    camera->FinishAcquisition();
}

// Counts what it hands out and takes back; never released by the camera.
struct CountingAllocator : BufferAllocator {
    int allocated = 0;
    int freed = 0;
    bool released = false;
    void* Allocate(size_t size) override {
        ++allocated;
        return heap.Allocate(size);
    }
    void Free(void* buffer) override {
        ++freed;
        heap.Free(buffer);
    }
    void Release() override { released = true; }
    HeapAllocator heap;
};

PDSAnnounceBuffer realAnnounce;
int announceCalls;

TEST_F(GrabSession, AcquisitionStepsUndoWhatWasReached) {
    CountingAllocator allocator;
    camera->SetBufferAllocator(&allocator, false);

    // The third announcement fails: two buffers revoked, all five memories freed.
    realAnnounce = proxy().DSAnnounceBuffer;
    announceCalls = 0;
    proxy().DSAnnounceBuffer = [](DS_HANDLE stream, void* memory, size_t size, void* user,
                                  BUFFER_HANDLE* buffer) -> GC_ERROR {
        return ++announceCalls == 3 ? GC_ERR_RESOURCE_EXHAUSTED : realAnnounce(stream, memory, size, user, buffer);
    };
    const std::string text = DescriptionOf<GenICam::RuntimeException>([&] { camera->PrepareAcquisition(5); });
    EXPECT_EQ(text.rfind("Failed to announce buffer", 0), 0u) << text;
    EXPECT_EQ(allocator.allocated, 5);
    EXPECT_EQ(allocator.freed, 5);
    size_t announced = 1;
    size_t size = sizeof announced;
    INFO_DATATYPE type = 0;
    ASSERT_EQ(proxy().DSGetInfo(camera->GetDataStreamHandle(), STREAM_INFO_NUM_ANNOUNCED, &type, &announced, &size), 0);
    EXPECT_EQ(announced, 0u);
    proxy().DSAnnounceBuffer = realAnnounce;

    camera->PrepareAcquisition(3);
    EXPECT_EQ(DescriptionOf<GenICam::LogicalErrorException>([&] { camera->PrepareAcquisition(3); }),
              "Acquisition already prepared. Call FinishAcquisition() first.");
    EXPECT_EQ(DescriptionOf<GenICam::LogicalErrorException>([&] { camera->SetBufferAllocator(nullptr, false); }),
              "Acquisition already prepared. Call FinishAcquisition() first.");
    int dummy = 0;
    EXPECT_EQ(DescriptionOf<GenICam::LogicalErrorException>([&] { camera->QueueBuffer(&dummy); }),
              "Invalid handle passed to QueueBuffer");
    camera->QueueBufferAt(0);
    camera->StartAcquisition();
    EXPECT_EQ(Register("TLParamsLocked"), 1);
    camera->StopAcquisition();
    EXPECT_EQ(Register("TLParamsLocked"), 0);
    camera->FinishAcquisition();
    EXPECT_EQ(allocator.allocated, 8);
    EXPECT_EQ(allocator.freed, 8);
    EXPECT_EQ(DescriptionOf<GenICam::LogicalErrorException>([&] { camera->FinishAcquisition(); }),
              "Acquisition must be prepared first.");
    camera->SetBufferAllocator(nullptr, false);
    EXPECT_FALSE(allocator.released);
}

// Logs what the camera does with it; disposes of itself when released, as an allocator
// the camera owns does.
struct OwnedLoggingAllocator : BufferAllocator {
    explicit OwnedLoggingAllocator(std::vector<std::string>& calls) : log(calls) {}
    void* Allocate(size_t size) override { return heap.Allocate(size); }
    void Free(void* buffer) override {
        log.push_back("Free");
        heap.Free(buffer);
    }
    void Release() override {
        log.push_back("Release");
        delete this;
    }
    std::vector<std::string>& log;
    HeapAllocator heap;
};

TEST_F(GrabSession, LeftOverBuffersAreFreedBeforeTheOwnedAllocatorGoes) {
    EXPECT_IN_A_FRESH_PROCESS([&] {
        std::vector<std::string> calls;
        camera->SetBufferAllocator(std::make_unique<OwnedLoggingAllocator>(calls).release(), true);
        camera->PrepareAcquisition(3);
        for (size_t index = 0; index < 3; ++index)
            camera->QueueBufferAt(index);
        camera->StartAcquisition();
        // The producer goes away under the camera, as when the proxy shuts it down at exit: the
        // camera can no longer be closed, and its destructor undoes the grab's resources itself.
        // What is left of the producer is of no use to a later case, hence a fresh process.
        ASSERT_EQ(proxy().GCCloseLib(), GC_ERR_SUCCESS);
        proxy().isInitialized = false;
        camera.reset();
        EXPECT_EQ(calls, (std::vector<std::string>{"Free", "Free", "Free", "Release"}));
    });
}

TEST_F(GrabSession, RefusedSetupLeavesNothingBehind) {
    EXPECT_EQ(DescriptionOf<GenICam::InvalidArgumentException>([&] {
                  camera->GrabContinuous<GrabSession>(5, 100, nullptr, nullptr);
              }),
              "GrabContinuous(): Pointer to class instance must not be nullptr!");
    proxy().DSStartAcquisition = [](DS_HANDLE, ACQ_START_FLAGS, uint64_t) -> GC_ERROR { return GC_ERR_RESOURCE_IN_USE; };
    const std::string text = DescriptionOf<GenICam::RuntimeException>(
        [&] { camera->GrabContinuous(5, 100, [](GrabResult, std::vector<PartInfo>) { return false; }); });
    EXPECT_EQ(text.rfind("Failed to start the acquisition (DSStartAcquisition failed): ", 0), 0u) << text;
    // The stream never started: no stop, and the parameters stay locked.
    EXPECT_EQ(Register("TLParamsLocked"), 1);
    camera->PrepareAcquisition(1);
    camera->FinishAcquisition();
}

TEST_F(GrabSession, CallbackExceptionReachesTheCaller) {
    struct Thrown {};
    EXPECT_THROW(camera->GrabContinuous(3, 3000, [](GrabResult, std::vector<PartInfo>) -> bool { throw Thrown{}; }),
                 Thrown);
    EXPECT_EQ(Register("TLParamsLocked"), 0);
    camera->PrepareAcquisition(1);
    camera->FinishAcquisition();
}

TEST_F(GrabSession, StopGrabbingFromAnotherThreadWaitsForTheLoop) {
    FrameCounter counter;
    std::atomic<bool> returned{false};
    std::thread grabber([&] {
        camera->GrabContinuous(5, 3000, [&](GrabResult, std::vector<PartInfo>) {
            counter.Add();
            return true;
        });
        returned = true;
    });
    ASSERT_TRUE(counter.WaitFor(3));
    EXPECT_EQ(DescriptionOf<GenICam::LogicalErrorException>(
                  [&] { camera->GrabContinuous(1, 10, [](GrabResult, std::vector<PartInfo>) { return false; }); }),
              "Continuous grabbing already has been started. Stop it first.");
    camera->StopGrabbing();
    // The loop has cleaned up: the acquisition is finished and a new one can be prepared.
    camera->PrepareAcquisition(1);
    camera->FinishAcquisition();
    grabber.join();
    EXPECT_TRUE(returned);
}

// A loop that ended by itself leaves its finished signal; the next StopGrabbing must still
// wait for the loop that runs then.
TEST_F(GrabSession, StopAfterAnEarlierGrabWaitsForTheRunningLoop) {
    camera->GrabContinuous(2, 3000, [](GrabResult, std::vector<PartInfo>) { return false; });
    FrameCounter counter;
    std::thread grabber([&] {
        camera->GrabContinuous(5, 3000, [&](GrabResult, std::vector<PartInfo>) {
            counter.Add();
            return true;
        });
    });
    ASSERT_TRUE(counter.WaitFor(2));
    camera->StopGrabbing();
    EXPECT_NO_THROW({
        camera->PrepareAcquisition(1);
        camera->FinishAcquisition();
    });
    grabber.join();
}

TEST_F(GrabSession, CloseWhileGrabbingEndsTheLoopFirst) {
    FrameCounter counter;
    std::thread grabber([&] {
        camera->GrabContinuous(5, 3000, [&](GrabResult, std::vector<PartInfo>) {
            counter.Add();
            return true;
        });
    });
    ASSERT_TRUE(counter.WaitFor(2));
    camera->Close();
    grabber.join();
    EXPECT_FALSE(camera->IsOpen());
}

TEST_F(GrabSession, TimeoutsReachTheCallbackWithoutBuffer) {
    // The stream makes a frame at the start and then only every ten seconds, so the short
    // waits after the first frame time out.
    camera->Close();
    setenv("NIVRA_TEST_FRAME_PERIOD_US", "10000000", 1);
    camera->OpenFirstCamera();
    unsetenv("NIVRA_TEST_FRAME_PERIOD_US");
    int timeouts = 0;
    camera->GrabContinuous(2, 1, [&](GrabResult result, std::vector<PartInfo> parts) {
        if (result.status != Timeout)
            return true;  // the frame made at the start
        EXPECT_EQ(result.bufferHandle, nullptr);
        EXPECT_EQ(result.base, nullptr);
        EXPECT_TRUE(parts.empty());
        return ++timeouts < 3;
    });
    EXPECT_EQ(timeouts, 3);
}

TEST_F(GrabSession, IncompleteBuffersAreReportedAndQueuedAgain) {
    camera->Close();
    setenv("NIVRA_TEST_INCOMPLETE_EVERY", "2", 1);
    camera->OpenFirstCamera();
    unsetenv("NIVRA_TEST_INCOMPLETE_EVERY");
    std::vector<GrabResult> results;
    // Two buffers: the grab only goes on if incomplete ones come back to the producer.
    camera->GrabContinuous(2, 3000, [&](GrabResult result, std::vector<PartInfo> parts) {
        if (result.status == Failed) {
            EXPECT_NE(result.bufferHandle, nullptr);
            EXPECT_EQ(result.base, nullptr);
            EXPECT_EQ(result.frameId, 0u);
            EXPECT_TRUE(parts.empty());
        }
        results.push_back(result);
        return results.size() < 8;
    });
    int failed = 0;
    for (const auto& result : results)
        failed += result.status == Failed;
    EXPECT_EQ(failed, 4);
}

TEST_F(GrabSession, TerminateWithAGrabbingCameraShutsDownCleanly) {
    FrameCounter counter;
    TestCamera second;
    second.OpenById("Korvel Nivra-Q4 (99)");
    std::thread grabber([&] {
        camera->GrabContinuous(5, 3000, [&](GrabResult, std::vector<PartInfo>) {
            counter.Add();
            return true;
        });
    });
    ASSERT_TRUE(counter.WaitFor(2));
    TestCamera::TerminateProducer();
    grabber.join();
    EXPECT_FALSE(camera->IsOpen());
    EXPECT_FALSE(second.IsOpen());
}

}  // namespace
