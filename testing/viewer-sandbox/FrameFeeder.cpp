/*
 * Runs the feeder's thread. It walks the frames in a cycle; for each it builds a data set, stores
 * it as the latest and emits it, then sleeps until the next tick of the fixed period. Counters are
 * atomics, so other threads can read them while the thread runs.
 */
#include "FrameFeeder.h"

#include <chrono>

FrameFeeder::FrameFeeder(std::vector<synthetic_frames::SyntheticFrame> frames, double framesPerSecond)
    : frames(std::move(frames)), framesPerSecond(framesPerSecond)
{
}

FrameFeeder::~FrameFeeder()
{
    stop();
}

void FrameFeeder::start()
{
    // start does nothing while a thread runs or when the list is empty; the modulo in run needs at
    // least one frame.
    if (!thread.joinable() && !frames.empty()) {
        stopping = false;
        thread = std::thread([this] { run(); });
    }
}

void FrameFeeder::stop()
{
    // Set before the join: the loop ends after its current frame and sleep.
    stopping = true;
    if (thread.joinable()) {
        thread.join();
    }
}

void FrameFeeder::resetCounters()
{
    sent_ = 0;
    late_ = 0;
    buildNanoseconds = 0;
}

double FrameFeeder::meanBuildMilliseconds() const
{
    const uint64_t count = sent_.load();
    // A total of 30 ms over 3 frames gives 10 ms; no frames gives 0.
    return count == 0 ? 0.0 : static_cast<double>(buildNanoseconds.load()) / 1e6 / static_cast<double>(count);
}

DepthDataSetPtr FrameFeeder::latest() const
{
    std::lock_guard<std::mutex> lock(latestMutex);
    return latest_;
}

void FrameFeeder::run()
{
    using Clock = std::chrono::steady_clock;
    // 25 frames per second gives a 40 ms period.
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / framesPerSecond));
    Clock::time_point next = Clock::now();
    for (size_t index = 0; !stopping.load(); index = (index + 1) % frames.size()) {
        const Clock::time_point begin = Clock::now();
        DepthDataSetPtr frame = frames[index].dataSet();
        // Only the data set's construction is timed, not its hand-over.
        buildNanoseconds += static_cast<uint64_t>(std::chrono::nanoseconds(Clock::now() - begin).count());
        {
            std::lock_guard<std::mutex> lock(latestMutex);
            latest_ = frame;
        }
        emit depthDataAvailable(frame);
        sent_.fetch_add(1);
        next += period;
        const Clock::time_point now = Clock::now();
        // A missed tick is counted, and the schedule restarts from now, so a slow frame does not
        // set off a burst of catch-up frames.
        if (now > next) {
            late_.fetch_add(1);
            next = now;
        }
        std::this_thread::sleep_until(next);
    }
}
