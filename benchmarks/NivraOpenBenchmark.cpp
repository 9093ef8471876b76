// What one IFOpenDevice of a Nivra camera costs: the shipped producer, loaded with dlopen,
// opens and closes the simulated Nivra camera over a veth pair between two network
// namespaces. Reports wall time per open-and-close and, as counters, the GVCP requests the
// camera received per open (from its request log). Needs root; run by hand:
//   build/benchmarks/nivra_open_benchmark --benchmark_min_time=5
#include "GenTLLibrary.h"
#include "NetnsLab.h"
#include "paths/BuildTreePath.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// One lab, one simulated camera, the loaded producer and its open interface, shared by both
// benchmarks of the run.
class Bench {
public:
    static Bench* Get() {
        static std::unique_ptr<Bench> bench = Make();
        return bench.get();
    }

    // Opens the device found at setup and closes it only if the open succeeded; the status of the
    // open is returned.
    GC_ERROR OpenAndClose(DEVICE_ACCESS_FLAGS flags) {
        DEV_HANDLE device = nullptr;
        const GC_ERROR status = (*library_)->IFOpenDevice(iface_, id_.c_str(), flags, &device);
        if (status == GC_ERR_SUCCESS)
            (*library_)->DevClose(device);
        return status;
    }
    // Number of lines in the camera's log; the benchmarks take the difference before and after
    // their loops.
    size_t Requests() const { return camera_->LogLines().size(); }

    // The producer's handles are closed only if the library was loaded: the interface first, then
    // the transport layer, then the library; after that the namespace scope, the camera and the
    // lab.
    ~Bench() {
        if (library_) {
            if (iface_)
                (*library_)->IFClose(iface_);
            if (tl_)
                (*library_)->TLClose(tl_);
            (*library_)->GCCloseLib();
        }
        host_.reset();
        camera_.reset();
        lab_.reset();
    }

private:
    // Returns nullptr if the network test cannot run, or if setup found no device id.
    static std::unique_ptr<Bench> Make() {
        if (!camsim_test::NetworkTestObstacle().empty())
            return nullptr;
        auto bench = std::unique_ptr<Bench>(new Bench);
        return bench->id_.empty() ? nullptr : std::move(bench);
    }

    // Any failing step of the init chain returns early with id_ left empty, which Make treats as
    // failure.
    Bench() {
        lab_ = std::make_unique<camsim_test::NetnsLab>(1);
        camera_ = std::make_unique<camsim_test::CamsimProcess>(
            lab_->CameraNamespace(0), lab_->CameraAddress(0),
            std::vector<std::string>{"--camera", "nivra", "--identity", "nivra"});
        host_ = std::make_unique<camsim_test::ScopedNamespace>(lab_->HostNamespace());
        library_ = std::make_unique<gentl_probe::GenTLLibrary>(testing_support::BuildTreePath(NIVRA_PRODUCER_PATH));
        const auto& gentl = *library_;
        if (gentl->GCInitLib() != GC_ERR_SUCCESS || gentl->TLOpen(&tl_) != GC_ERR_SUCCESS ||
            gentl->TLUpdateInterfaceList(tl_, nullptr, 0) != GC_ERR_SUCCESS ||
            gentl->TLOpenInterface(tl_, "Korvel nivra GenTL Interface Module", &iface_) != GC_ERR_SUCCESS ||
            gentl->IFUpdateDeviceList(iface_, nullptr, 500) != GC_ERR_SUCCESS)
            return;
        // Zero-filled, so the id is terminated even if the call writes less; index 0 takes the
        // first device listed.
        char id[256] = {};
        size_t size = sizeof id;
        if (gentl->IFGetDeviceID(iface_, 0, id, &size) == GC_ERR_SUCCESS)
            id_ = id;
    }

    std::unique_ptr<camsim_test::NetnsLab> lab_;
    std::unique_ptr<camsim_test::CamsimProcess> camera_;
    std::unique_ptr<camsim_test::ScopedNamespace> host_;
    std::unique_ptr<gentl_probe::GenTLLibrary> library_;
    TL_HANDLE tl_ = nullptr;
    IF_HANDLE iface_ = nullptr;
    std::string id_;
};

// kAvgIterations divides the new log lines by the iteration count: for example, 45,000 lines over
// 1,000 opens gives 45 requests per open.
void OpenAndClose(benchmark::State& state, DEVICE_ACCESS_FLAGS flags) {
    Bench* bench = Bench::Get();
    if (!bench) {
        state.SkipWithError("needs root for network namespaces, and the camera listed");
        return;
    }
    // Taken at this point, so requests made during setup or by the other benchmark are not
    // counted.
    const size_t before = bench->Requests();
    for (auto _ : state) {
        if (bench->OpenAndClose(flags) != GC_ERR_SUCCESS) {
            state.SkipWithError("IFOpenDevice failed");
            // Returning here also skips the counter, which would otherwise average over a part of
            // the run.
            return;
        }
    }
    state.counters["gvcp_requests_per_open"] =
        benchmark::Counter(static_cast<double>(bench->Requests() - before), benchmark::Counter::kAvgIterations);
}

void BM_OpenWithControl(benchmark::State& state) { OpenAndClose(state, DEVICE_ACCESS_CONTROL); }
void BM_OpenReadOnly(benchmark::State& state) { OpenAndClose(state, DEVICE_ACCESS_READONLY); }

BENCHMARK(BM_OpenWithControl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenReadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
