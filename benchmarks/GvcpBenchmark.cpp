// GVCP through the control channel over a veth pair between two network namespaces, with
// camsim as the camera: READREG round trips, and the time to read a 500 kB GenApi document
// through READMEM. Needs root (network namespaces); run by hand:
//   build/benchmarks/gvcp_benchmark --benchmark_min_time=2
#include "gx/ControlChannel.h"
#include "gx/GvcpProtocol.h"

#include "NetnsLab.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Size in bytes of the generated XML file and of each READMEM read in ReadDocument500kB; the
// constructor pads the text to exactly this length.
constexpr size_t kDocumentBytes = 500 * 1000;
constexpr uint32_t kDocumentAddress = 0x100000;

// One lab, one camera and one open channel for every benchmark of the run.
class Bench {
public:
    // The function-local static is built on the first call and shared by both benchmarks until
    // program exit; it is nullptr when Make gave up, and each benchmark then skips.
    static Bench* Get() {
        static std::unique_ptr<Bench> bench = Make();
        return bench.get();
    }
    Gx::ControlChannel* Channel() const { return channel_; }

    // Tears down in reverse order of setup: the channel is released first, then the host namespace
    // scope, the camera process and the lab are reset, and last the temporary document is deleted.
    ~Bench() {
        if (channel_)
            channel_->Release();
        host_.reset();
        camera_.reset();
        lab_.reset();
        std::remove(document_.c_str());
    }

private:
    // Returns nullptr if NetworkTestObstacle reports a non-empty reason, or if the constructor
    // could not open the channel; a failed Bench is destroyed here, so its destructor still cleans
    // up.
    static std::unique_ptr<Bench> Make() {
        if (!camsim_test::NetworkTestObstacle().empty())
            return nullptr;
        auto bench = std::unique_ptr<Bench>(new Bench);
        return bench->channel_ ? std::move(bench) : nullptr;
    }

    Bench() {
        // The process id in the name keeps two runs at the same time from writing the same file.
        document_ = "/tmp/gvcp-benchmark-" + std::to_string(::getpid()) + ".xml";
        {
            // The stream lives in an inner scope so that the file is closed and flushed before
            // camsim is started with it.
            std::ofstream file(document_, std::ios::binary);
            std::string text = "<?xml version=\"1.0\"?>\n<RegisterDescription>\n";
            // The 25-byte comment lines grow the text to at least 499,976 bytes; resize then cuts
            // or space-pads it to exactly 499,976; the 23-byte closing tag makes 499,999; and the
            // last resize adds one newline to reach 500,000.
            while (text.size() < kDocumentBytes - 24)
                text += "<!-- padding padding -->\n";
            text.resize(kDocumentBytes - 24, ' ');
            text += "</RegisterDescription>\n";
            text.resize(kDocumentBytes, '\n');
            file << text;
        }
        lab_ = std::make_unique<camsim_test::NetnsLab>(1);
        camera_ = std::make_unique<camsim_test::CamsimProcess>(lab_->CameraNamespace(0), lab_->CameraAddress(0),
                                                               std::vector<std::string>{"--xml", document_});
        // host_ is created before the channel is opened, and the destructor resets it only after
        // the channel is released.
        host_ = std::make_unique<camsim_test::ScopedNamespace>(lab_->HostNamespace());
        sockaddr_in device{};
        device.sin_family = AF_INET;
        // inet_addr already gives network byte order; only the port needs htons.
        device.sin_addr.s_addr = inet_addr(lab_->CameraAddress(0).c_str());
        device.sin_port = htons(GxImp::Gvcp::kPort);
        // On failure channel_ is cleared, and Make then discards the whole Bench.
        if (GxOpenControlChannel(reinterpret_cast<const sockaddr*>(&device), nullptr, Gx::kAccessControl, 3000, false,
                                 &channel_) != GX_S_OK)
            channel_ = nullptr;
    }

    std::string document_;
    std::unique_ptr<camsim_test::NetnsLab> lab_;
    std::unique_ptr<camsim_test::CamsimProcess> camera_;
    std::unique_ptr<camsim_test::ScopedNamespace> host_;
    Gx::ControlChannel* channel_ = nullptr;
};

// Each iteration is one READREG of a single register, so the time per iteration is one
// request-and-answer round trip.
void ReadRegRoundTrip(benchmark::State& state) {
    Bench* bench = Bench::Get();
    if (!bench) {
        state.SkipWithError("needs root for network namespaces, and camsim");
        return;
    }
    const uint32_t address = 0x0934;
    uint32_t value = 0;
    for (auto _ : state) {
        if (bench->Channel()->ReadRegisters(&address, &value, 1) != GX_S_OK) {
            state.SkipWithError("READREG failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    // kIsRate divides the iteration count by the elapsed time, which gives round trips per second.
    state.counters["round_trips_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time, because the iterations mostly wait on the network rather than use this thread's CPU.
BENCHMARK(ReadRegRoundTrip)->UseRealTime();

// Each iteration fetches the whole document with a single ReadMemory call into the same vector.
void ReadDocument500kB(benchmark::State& state) {
    Bench* bench = Bench::Get();
    if (!bench) {
        state.SkipWithError("needs root for network namespaces, and camsim");
        return;
    }
    std::vector<char> document(kDocumentBytes);
    for (auto _ : state) {
        if (bench->Channel()->ReadMemory(kDocumentAddress, document.data(), document.size()) != GX_S_OK) {
            state.SkipWithError("READMEM failed");
            break;
        }
    }
    // Turns the total bytes read into a bytes-per-second figure in the report.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDocumentBytes));
}
BENCHMARK(ReadDocument500kB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
