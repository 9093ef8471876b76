// The sandbox's camera: a thread of its own that builds a new frame from synthetic parts at a
// steady rate, as a grab thread copies each grabbed buffer, and publishes it with the signal
// a camera has (depthDataAvailable), so views connect to it as to a camera.
#pragma once

#include "DepthDataSet.h"
#include "SyntheticFrame.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class FrameFeeder : public QObject {
    Q_OBJECT

public:
    // Cycles through `frames`.
    FrameFeeder(std::vector<synthetic_frames::SyntheticFrame> frames, double framesPerSecond);
    ~FrameFeeder() override;

    void start();
    // Returns once the thread has ended; no frame is sent afterwards.
    void stop();

    uint64_t sent() const { return sent_.load(); }
    // Ticks at which the previous frame was still being built or handed over.
    uint64_t lateTicks() const { return late_.load(); }
    double meanBuildMilliseconds() const;
    void resetCounters();
    // The frame sent last, or null.
    DepthDataSetPtr latest() const;

signals:
    void depthDataAvailable(DepthDataSetPtr frame);

private:
    void run();

    std::vector<synthetic_frames::SyntheticFrame> frames;
    const double framesPerSecond;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> sent_{0};
    std::atomic<uint64_t> late_{0};
    std::atomic<uint64_t> buildNanoseconds{0};
    mutable std::mutex latestMutex;
    DepthDataSetPtr latest_;
};
