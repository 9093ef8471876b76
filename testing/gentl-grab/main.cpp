// Grabs frames from a GenTL producer through its C API and checks them:
//
//   gentl-grab [--buffers N] [--frames N] [--timeout MS] [--allow-lost] PRODUCER.cti
//
// Announces N buffers (default 5) on the first stream of the first device, starts with an
// automatic stop after the requested frames (default 10000), waits with EventGetData,
// checks each complete frame against the test pattern and queues its buffer again. Prints
// the delivered, incomplete and lost counts and the wake-up latency. Exit status 0 when
// every requested frame arrived, every complete frame holds its pattern and (unless
// --allow-lost) none was lost; 1 otherwise; 2 for a usage or setup error.
#include "GrabSession.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

struct Options {
    size_t buffers = 5;
    uint64_t frames = 10000;
    uint64_t timeoutMs = 3000;
    bool allowLost = false;
    std::string producer;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--buffers" && hasValue)
            options.buffers = std::strtoull(argv[++i], nullptr, 0);
        else if (arg == "--frames" && hasValue)
            options.frames = std::strtoull(argv[++i], nullptr, 0);
        else if (arg == "--timeout" && hasValue)
            options.timeoutMs = std::strtoull(argv[++i], nullptr, 0);
        else if (arg == "--allow-lost")
            options.allowLost = true;
        else if (!arg.empty() && arg[0] != '-' && options.producer.empty())
            options.producer = arg;
        else
            return false;
    }
    return !options.producer.empty() && options.buffers > 0 && options.frames > 0;
}

double Microseconds(int64_t ns) { return static_cast<double>(ns) / 1000.0; }

// The value below which the given share of the sorted samples lies.
int64_t Percentile(const std::vector<int64_t>& sorted, double share) {
    if (sorted.empty())
        return 0;
    const size_t index = static_cast<size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: gentl-grab [--buffers N] [--frames N] [--timeout MS] [--allow-lost] PRODUCER.cti\n");
        return 2;
    }
    uint64_t delivered = 0;
    uint64_t incomplete = 0;
    uint64_t patternErrors = 0;
    uint64_t lost = 0;
    uint64_t underruns = 0;
    GC_ERROR lastWait = GC_ERR_SUCCESS;
    std::vector<int64_t> latencies;
    try {
        gentl_grab::GrabSession session(options.producer);
        session.Start(options.buffers, options.frames);
        latencies.reserve(static_cast<size_t>(options.frames));
        uint64_t expectedFrameId = 0;
        while (delivered < options.frames) {
            gentl_grab::Frame frame;
            lastWait = session.NextFrame(options.timeoutMs, frame);
            if (lastWait != GC_ERR_SUCCESS)
                break;
            ++delivered;
            latencies.push_back(frame.wakeUpLatencyNs);
            if (frame.incomplete)
                ++incomplete;
            else if (!frame.patternRight)
                ++patternErrors;
            // Frame IDs count every frame the device produced; a gap is a frame lost.
            if (expectedFrameId != 0 && frame.frameId > expectedFrameId)
                lost += frame.frameId - expectedFrameId;
            expectedFrameId = frame.frameId + 1;
        }
        underruns = session.Underruns();
        const GC_ERROR stopped = session.Stop();
        if (stopped != GC_ERR_SUCCESS)
            std::fprintf(stderr, "DSStopAcquisition answered %d\n", static_cast<int>(stopped));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gentl-grab: %s\n", e.what());
        return 2;
    }

    std::sort(latencies.begin(), latencies.end());
    std::printf("requested %" PRIu64 " frames with %zu buffers\n", options.frames, options.buffers);
    std::printf("delivered %" PRIu64 ", incomplete %" PRIu64 ", lost %" PRIu64 " (underruns %" PRIu64
                "), pattern errors %" PRIu64 "\n",
                delivered, incomplete, lost, underruns, patternErrors);
    std::printf("wake-up latency: median %.1f us, p99 %.1f us, max %.1f us\n",
                Microseconds(Percentile(latencies, 0.5)), Microseconds(Percentile(latencies, 0.99)),
                Microseconds(latencies.empty() ? 0 : latencies.back()));
    if (lastWait != GC_ERR_SUCCESS)
        std::printf("EventGetData answered %d after %" PRIu64 " frames\n", static_cast<int>(lastWait), delivered);
    const bool lostTooMany = !options.allowLost && (lost > 0 || underruns > 0);
    return delivered == options.frames && patternErrors == 0 && !lostTooMany ? 0 : 1;
}
