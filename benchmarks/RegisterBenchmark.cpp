// Costs of the host register path: a map access by exact start address and by an address
// inside a register (the linear fallback), and a write announced to subscribers.
//   build/benchmarks/register_benchmark
#include "register_layer/ArrayRegister.h"
#include "register_layer/Register.h"
#include "register_layer/RegisterMap.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

namespace {

// About the size of the host register map: 339 registers, the last one an array.
constexpr int kRegisters = 339;
constexpr uint64_t kArrayAddress = 0x1000 + 4 * (kRegisters - 1);

struct HostLikeMap {
    HostLikeMap() {
        for (int i = 0; i < kRegisters - 1; ++i)
            map.add(std::make_shared<register_layer::Register<unsigned int>>(
                0x1000 + 4 * i, [this] { return word; }, [this](const unsigned int& v) { word = v; }));
        map.add(std::make_shared<register_layer::ArrayRegister<unsigned char, 32>>(
            kArrayAddress, [this] { return text; }, [this](const std::array<unsigned char, 32>& v) { text = v; }));
    }
    unsigned int word = 0;
    std::array<unsigned char, 32> text{};
    register_layer::RegisterMap map;
};

void MapReadAtStart(benchmark::State& state) {
    HostLikeMap host;
    uint8_t bytes[4];
    for (auto _ : state)
        benchmark::DoNotOptimize(host.map.read(0x1000 + 4 * 100, bytes, 4));
}
BENCHMARK(MapReadAtStart);

void MapReadInsideLastRegister(benchmark::State& state) {
    HostLikeMap host;
    uint8_t bytes[4];
    for (auto _ : state)
        benchmark::DoNotOptimize(host.map.read(kArrayAddress + 8, bytes, 4));
}
BENCHMARK(MapReadInsideLastRegister);

void AnnouncedWrite(benchmark::State& state) {
    unsigned int stored = 0;
    auto reg = std::make_shared<register_layer::Register<unsigned int>>(
        0x1000, [&] { return stored; }, [&](const unsigned int& v) { stored = v; });
    unsigned long seen = 0;
    for (int64_t i = 0; i < state.range(0); ++i)
        reg->subscribe([&seen](const unsigned int& v) { seen += v; });
    unsigned int next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(reg->set(++next));
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(AnnouncedWrite)->Arg(0)->Arg(1)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
