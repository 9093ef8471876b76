// The frame path through the C API on the test producer: engine fill, queue move, pipe
// signal, EventGetData, buffer information and DSQueueBuffer, one frame per iteration.
//
// - Throughput: the engine fills as soon as a buffer is queued; items_per_second is the
//   number of delivered buffers per second. Its latency counters include the time a
//   frame waits behind earlier ones.
// - WakeUp: the engine makes a frame every 200 us, so the consumer is already waiting
//   in EventGetData when it arrives; the latency counters are the wake-up latency, from
//   the frame's completion to the return of EventGetData (median and 99th percentile).
#include "GrabSession.h"
#include "paths/BuildTreePath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

constexpr size_t kMaxSamples = 1 << 22;

void ReportLatency(benchmark::State& state, std::vector<int64_t>& samples) {
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double share) {
        const size_t index = static_cast<size_t>(share * static_cast<double>(samples.size() - 1) + 0.5);
        return static_cast<double>(samples[index]) / 1000.0;
    };
    state.counters["latency_p50_us"] = at(0.5);
    state.counters["latency_p99_us"] = at(0.99);
}

void Grab(benchmark::State& state, const char* framePeriodUs) {
    ::setenv("NIVRA_TEST_FRAME_PERIOD_US", framePeriodUs, 1);
    std::vector<int64_t> latencies;
    latencies.reserve(kMaxSamples);
    try {
        gentl_grab::GrabSession session(testing_support::BuildTreePath(TEST_PRODUCER_PATH));
        session.Start(static_cast<size_t>(state.range(0)), GENTL_INFINITE);
        gentl_grab::Frame frame;
        for (auto _ : state) {
            const GC_ERROR status = session.NextFrame(3000, frame);
            if (status != GC_ERR_SUCCESS) {
                state.SkipWithError("EventGetData failed");
                break;
            }
            if (!frame.patternRight) {
                state.SkipWithError("a frame without its pattern");
                break;
            }
            if (latencies.size() < kMaxSamples)
                latencies.push_back(frame.wakeUpLatencyNs);
        }
        state.counters["underruns"] = static_cast<double>(session.Underruns());
        session.Stop();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    ::unsetenv("NIVRA_TEST_FRAME_PERIOD_US");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    ReportLatency(state, latencies);
}

void Throughput(benchmark::State& state) { Grab(state, "0"); }
void WakeUp(benchmark::State& state) { Grab(state, "200"); }

}  // namespace

BENCHMARK(Throughput)->ArgName("buffers")->Arg(1)->Arg(5)->Arg(16)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(WakeUp)->ArgName("buffers")->Arg(5)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
