// The test producer's acquisition engine: one thread that fills the buffers it is given
// with the test pattern, oldest first, and hands them back as finished.
//
// The thread never takes the stream's lock. The stream gives it buffers and collects
// finished ones under its own lock (SubmitBuffer, UpdateQueues); the engine signals
// finished buffers through its grab pipe, which the new-buffer event waits on. So the
// stream may stop and join the engine while it holds its lock.
//
// Settings come from the environment when the stream is opened:
// NIVRA_TEST_PAYLOAD_SIZE (bytes, default 4096), NIVRA_TEST_FRAME_PERIOD_US (0, the
// default: a frame as soon as a buffer is there; otherwise a frame every period, and a
// frame without a buffer is lost and counted as underrun), NIVRA_TEST_INCOMPLETE_EVERY
// (N: every N-th frame is marked incomplete; 0, the default: none).
#pragma once

#include "TestStreamBuffer.h"

#include "framework/SignalPipe.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CTestEngine {
public:
    struct Settings {
        uint64_t payloadSize = 4096;
        uint64_t width = 64;
        std::chrono::microseconds framePeriod{0};
        uint64_t incompleteEvery = 0;

        static Settings FromEnvironment();
    };

    explicit CTestEngine(Settings engineSettings);
    // Stops the thread.
    ~CTestEngine();
    CTestEngine(const CTestEngine&) = delete;
    CTestEngine& operator=(const CTestEngine&) = delete;

    const Settings& GetSettings() const { return settings; }
    // Raised while finished buffers wait to be collected; null when it could not be made.
    SignalPipe* GrabPipe() { return grabPipe.IsOpen() ? &grabPipe : nullptr; }

    // Room for this many buffers, so that handing buffers over never allocates.
    void Reserve(size_t bufferCount);
    // Starts the thread; frame IDs start again at 1 and the underrun count at 0. After
    // `frameLimit` frames (GENTL_INFINITE: never) the engine produces no more, as a
    // camera told the frame count of the acquisition.
    void Start(uint64_t frameLimit);
    // Stops and joins the thread; a fill in progress completes first.
    void Stop();
    bool IsRunning() const { return running.load(); }

    // Queues a buffer for filling.
    void Give(CTestStreamBuffer& buffer);
    // Hands every finished buffer to `take`, oldest first, and lowers the grab pipe.
    template <typename Take>
    void CollectFinished(Take&& take) {
        std::lock_guard<std::mutex> guard(mutex);
        for (CTestStreamBuffer* buffer : finished)
            take(*buffer);
        finished.clear();
        grabPipe.Lower();
    }
    // Forgets every buffer it holds, finished or not (their owner takes them back).
    void Release();
    // Frames lost because no buffer was queued when they arrived.
    uint64_t Underruns() const { return underruns.load(); }

private:
    void Run();
    // Removes and returns the oldest buffer waiting to be filled. Under the mutex.
    CTestStreamBuffer* TakePending();

    const Settings settings;
    std::mutex mutex;
    std::condition_variable wake;
    // Both ordered oldest first; their capacity is reserved in advance.
    std::vector<CTestStreamBuffer*> pending;
    std::vector<CTestStreamBuffer*> finished;
    bool stopRequested = false;
    uint64_t nextFrameId = 1;
    uint64_t lastFrameId = 0;
    std::atomic<bool> running{false};
    std::atomic<uint64_t> underruns{0};
    SignalPipe grabPipe;
    std::thread thread;
};
