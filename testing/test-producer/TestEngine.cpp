/*
 * Runs the engine's fill thread and reads its settings from the environment. Start resets the
 * frame counters under the mutex and launches Run. Give appends to pending. For each frame, Run
 * takes the oldest pending buffer, fills it and moves it to finished, raising the grab pipe on the
 * first one. CollectFinished and Release empty the lists and lower the pipe. Stop sets
 * stopRequested and joins the thread. The lists and counters the thread shares are touched only
 * under the one mutex.
 */
#include "TestEngine.h"

#include <cstdlib>

namespace {

// Parses with base 0, so decimal, 0x hex and leading-0 octal are accepted. An unset or empty
// variable, or any trailing text, gives the fallback: "4096" gives 4096, while "4k" gives the
// fallback.
uint64_t EnvironmentValue(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    return end && *end == '\0' ? value : fallback;
}

}  // namespace

CTestEngine::Settings CTestEngine::Settings::FromEnvironment() {
    Settings settings;
    settings.payloadSize = EnvironmentValue("NIVRA_TEST_PAYLOAD_SIZE", settings.payloadSize);
    // Both defaults are written out as 0 here: an unpaced engine that never spoils a frame.
    settings.framePeriod = std::chrono::microseconds(EnvironmentValue("NIVRA_TEST_FRAME_PERIOD_US", 0));
    settings.incompleteEvery = EnvironmentValue("NIVRA_TEST_INCOMPLETE_EVERY", 0);
    return settings;
}

CTestEngine::CTestEngine(Settings engineSettings) : settings(engineSettings) {
    // Without the pipe the stream still collects finished buffers whenever it updates its
    // queues; only a waiting consumer would not be woken.
    grabPipe.Create();
}

CTestEngine::~CTestEngine() { Stop(); }

void CTestEngine::Reserve(size_t bufferCount) {
    std::lock_guard<std::mutex> guard(mutex);
    pending.reserve(bufferCount);
    finished.reserve(bufferCount);
}

void CTestEngine::Start(uint64_t frameLimit) {
    // Joins any earlier thread first, so a restart never leaves two threads filling the same
    // lists.
    Stop();
    {
        std::lock_guard<std::mutex> guard(mutex);
        stopRequested = false;
        nextFrameId = 1;
        // With frameLimit 3 the loop produces frame IDs 1, 2 and 3, and it ends when nextFrameId
        // reaches 4.
        lastFrameId = frameLimit;
    }
    underruns = 0;
    running = true;
    thread = std::thread([this] { Run(); });
}

void CTestEngine::Stop() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        stopRequested = true;
    }
    // Every wait predicate checks stopRequested, so the thread wakes both from a paced wait and
    // from waiting for a buffer.
    wake.notify_all();
    if (thread.joinable())
        thread.join();
    running = false;
}

void CTestEngine::Give(CTestStreamBuffer& buffer) {
    {
        std::lock_guard<std::mutex> guard(mutex);
        pending.push_back(&buffer);
    }
    wake.notify_one();
}

void CTestEngine::Release() {
    std::lock_guard<std::mutex> guard(mutex);
    pending.clear();
    finished.clear();
    grabPipe.Lower();
}

CTestStreamBuffer* CTestEngine::TakePending() {
    if (pending.empty())
        return nullptr;
    CTestStreamBuffer* const oldest = pending.front();
    pending.erase(pending.begin());
    return oldest;
}

void CTestEngine::Run() {
    std::unique_lock<std::mutex> guard(mutex);
    const bool paced = settings.framePeriod.count() > 0;
    auto nextFrame = std::chrono::steady_clock::now();
    while (!stopRequested && nextFrameId <= lastFrameId) {
        if (paced) {
            // wait_until returns true only when the predicate holds, that is on a stop. On a
            // timeout the frame is due, and the deadline advances from the previous deadline
            // rather than from now, so one late frame does not shift the later ones.
            if (wake.wait_until(guard, nextFrame, [this] { return stopRequested; }))
                break;
            nextFrame += settings.framePeriod;
        } else {
            // Unpaced, a frame is produced only once a buffer waits, so TakePending cannot come
            // back empty on this path.
            wake.wait(guard, [this] { return stopRequested || !pending.empty(); });
            if (stopRequested)
                break;
        }
        const uint64_t frameId = nextFrameId++;
        CTestStreamBuffer* const buffer = TakePending();
        if (!buffer) {
            ++underruns;  // the frame arrived and nothing could take it
            continue;
        }
        // With incompleteEvery 3, frames 3, 6 and 9 are spoiled; testing for 0 first keeps the
        // modulo from dividing by zero.
        const bool spoiled = settings.incompleteEvery != 0 && frameId % settings.incompleteEvery == 0;
        buffer->Fill(frameId, settings.payloadSize, settings.width, spoiled);
        finished.push_back(buffer);
        // While earlier buffers wait the pipe is raised already.
        if (finished.size() == 1)
            grabPipe.Raise();
    }
}
