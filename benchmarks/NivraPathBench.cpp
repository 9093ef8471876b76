// The whole path of the shipped producer, camera simulator -> GVSP -> reassembly -> depth
// processing -> consumer buffer, measured from the consumer's side in one process:
//
//   nivra-path-bench --frames N [--cameras K] [--latency-from A.B.C.D] PRODUCER.cti
//
// Opens the first K cameras of the producer's interface (one producer process), then starts
// them all, grabs N frames from each at once (one consumer thread per camera) and prints one
// table row: cameras, frames/s per camera, lost and incomplete frames per camera, and the
// process's CPU time per delivered frame (user + system, all producer threads included).
// The first frame of each camera is checked against the simulator's default wall; the rest
// are only counted, so that the consumer's checks do not weigh on the CPU figure. Run it in
// the host namespace of a test network (benchmarks/nivra-path.sh does).
//
// With --latency-from, the arrival of each GVSP trailer from that camera is recorded on
// a packet socket (kernel receive time) and the wake-up latency, from the frame's last
// packet to the return of EventGetData, is printed as median, 99th percentile and maximum.
#include "DepthScene.h"
#include "GrabSession.h"
#include "NivraHostRegisters.h"
#include "BlockArrivals.h"

#include <arpa/inet.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct CameraCounts {
    uint64_t delivered = 0, incomplete = 0, lost = 0, wrong = 0;
    std::string failure;
    std::vector<std::pair<uint64_t, int64_t>> wakeUps;  // frame ID, CLOCK_REALTIME ns
};

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Grab(gentl_grab::GrabSession& session, uint64_t frames, CameraCounts& counts) {
    try {
        uint64_t nextId = 0;
        while (counts.delivered < frames) {
            gentl_grab::Frame frame;
            const GC_ERROR waited = session.NextFrame(5000, frame);
            if (waited != GC_ERR_SUCCESS) {
                counts.failure = "EventGetData answered " + std::to_string(waited);
                return;
            }
            counts.wakeUps.emplace_back(frame.frameId, frame.wokeRealtimeNs);
            if (counts.delivered++ == 0 && !frame.incomplete && !frame.depth.ok())
                ++counts.wrong;
            if (counts.delivered == 1)
                session.CountOnly();
            if (frame.incomplete)
                ++counts.incomplete;
            if (nextId != 0 && frame.frameId > nextId)
                counts.lost += frame.frameId - nextId;
            nextId = frame.frameId + 1;
        }
    } catch (const std::exception& e) {
        counts.failure = e.what();
    }
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t frames = 0;
    uint32_t cameras = 1;
    std::string producer;
    std::string latencyFrom;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc)
            frames = std::strtoull(argv[++i], nullptr, 0);
        else if (arg == "--cameras" && i + 1 < argc)
            cameras = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        else if (arg == "--latency-from" && i + 1 < argc)
            latencyFrom = argv[++i];
        else
            producer = arg;
    }
    if (producer.empty() || frames == 0 || cameras == 0 || cameras > 16) {
        std::fprintf(stderr, "usage: nivra-path-bench --frames N [--cameras K] [--latency-from A.B.C.D] PRODUCER.cti\n");
        return 2;
    }
    in_addr latencyCamera{};
    if (!latencyFrom.empty() && ::inet_pton(AF_INET, latencyFrom.c_str(), &latencyCamera) != 1) {
        std::fprintf(stderr, "nivra-path-bench: %s is no IPv4 address\n", latencyFrom.c_str());
        return 2;
    }
    std::vector<int64_t> latencies;
    std::vector<CameraCounts> counts(cameras);
    double seconds = 0.0;
    double cpu = 0.0;
    try {
        std::vector<std::unique_ptr<gentl_grab::GrabSession>> sessions;
        sessions.push_back(std::make_unique<gentl_grab::GrabSession>(producer));
        gentl_grab::CameraSetup setup;
        setup.startCamera = true;
        // Every camera is opened before any streams: a camera started while the next ones
        // still open would fill its buffers with nobody taking them, and its losses would
        // measure this program's start rather than the producer.
        sessions[0]->Open(16, GENTL_INFINITE, setup);
        for (uint32_t k = 1; k < cameras; ++k) {
            sessions.push_back(std::make_unique<gentl_grab::GrabSession>(*sessions[0], k));
            sessions[k]->Open(16, GENTL_INFINITE, setup);
        }
        for (auto& session : sessions) {
            gentl_grab::DepthScene wall;  // the simulator's default scene
            session->ReadDepthSettings(wall);
            session->CheckDepth(wall,
                                {gentl_grab::PartPurpose::Range, gentl_grab::PartPurpose::Intensity,
                                 gentl_grab::PartPurpose::Confidence},
                                {});
        }
        std::unique_ptr<BlockArrivals> arrivals;
        if (!latencyFrom.empty())
            arrivals = std::make_unique<BlockArrivals>(ntohl(latencyCamera.s_addr));
        const double cpuBefore = CpuSeconds();
        const auto began = std::chrono::steady_clock::now();
        for (auto& session : sessions)
            session->StartCamera();
        std::vector<std::thread> threads;
        for (uint32_t k = 0; k < cameras; ++k)
            threads.emplace_back(Grab, std::ref(*sessions[k]), frames, std::ref(counts[k]));
        for (std::thread& thread : threads)
            thread.join();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        cpu = CpuSeconds() - cpuBefore;
        if (arrivals) {
            for (const auto& [frameId, wokeNs] : counts[0].wakeUps) {
                int64_t arrivedNs = 0;
                if (arrivals->ArrivalNs(frameId, arrivedNs))
                    latencies.push_back(wokeNs - arrivedNs);
            }
        }
        for (uint32_t k = cameras; k-- > 0;)
            sessions[k]->Stop();
        while (!sessions.empty())
            sessions.pop_back();  // the cameras sharing the first one's interface go first
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nivra-path-bench: %s\n", e.what());
        return 2;
    }
    uint64_t delivered = 0;
    bool failed = false;
    for (uint32_t k = 0; k < cameras; ++k) {
        delivered += counts[k].delivered;
        std::printf("| %u | camera %u | %.1f | %" PRIu64 " | %" PRIu64 " | %s |\n", cameras, k + 1,
                    static_cast<double>(counts[k].delivered) / seconds, counts[k].lost, counts[k].incomplete,
                    counts[k].failure.empty() ? (counts[k].wrong ? "first frame wrong" : "ok")
                                              : counts[k].failure.c_str());
        failed = failed || !counts[k].failure.empty() || counts[k].wrong != 0;
    }
    std::printf("| %u | all | CPU %.3f ms per frame (%.1f %% of one core) over %.2f s |\n", cameras,
                delivered ? 1000.0 * cpu / static_cast<double>(delivered) : 0.0, 100.0 * cpu / seconds, seconds);
    if (!latencyFrom.empty()) {
        std::sort(latencies.begin(), latencies.end());
        auto at = [&](double share) {
            return latencies.empty() ? 0.0
                                     : static_cast<double>(latencies[static_cast<size_t>(
                                           share * static_cast<double>(latencies.size() - 1))]) / 1000.0;
        };
        std::printf("| %u | camera 1 | wake-up latency from the last packet: median %.0f us, p99 %.0f us, max %.0f us "
                    "(%zu frames) |\n",
                    cameras, at(0.5), at(0.99), at(1.0), latencies.size());
    }
    return failed ? 1 : 0;
}
