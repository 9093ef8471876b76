// Node maps from GenApi documents: how long building one takes, and how fast a computed
// (swiss-knife) feature reads through a memory port.
#include "CameraFeatures.h"
#include "GenApiDocument.h"
#include "host/EmbeddedXml.h"

#include <GenApi/NodeMapRef.h>
#include <GenApi/Pointer.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class Memory : public GenApi::IPort {
public:
    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    void Read(void* buffer, int64_t address, int64_t length) override {
        std::memset(buffer, static_cast<int>(address & 0x7F), static_cast<size_t>(length));
    }
    void Write(const void*, int64_t, int64_t) override {}
};

const std::string& SimulatorDocument() {
    static const std::string document = camsim::BuildGenApiDocument(camsim::CameraIdentity{}, camsim::StandardFeatures());
    return document;
}

void BuildSimulatorNodeMap(benchmark::State& state) {
    for (auto _ : state) {
        GenApi::CNodeMapRef ref;
        ref._LoadXMLFromString(SimulatorDocument());
        benchmark::DoNotOptimize(ref._GetNodeMap());
    }
    state.counters["document bytes"] = static_cast<double>(SimulatorDocument().size());
}
BENCHMARK(BuildSimulatorNodeMap)->Unit(benchmark::kMillisecond);

// The producer's host device document, the largest one a consumer loads.
void BuildHostNodeMap(benchmark::State& state) {
    uint64_t size = 0;
    const char* xml = getEmbeddedXml("nivra_host.xml", &size);
    const std::string document(xml ? xml : "", xml ? size - 1 : 0);
    for (auto _ : state) {
        GenApi::CNodeMapRef ref;
        ref._LoadXMLFromString(document);
        benchmark::DoNotOptimize(ref._GetNodeMap());
    }
    state.counters["document bytes"] = static_cast<double>(document.size());
}
BENCHMARK(BuildHostNodeMap)->Unit(benchmark::kMillisecond);

const char* const kSwissKnifeDocument = R"(<?xml version="1.0"?><RegisterDescription>
<IntReg Name="W"><Address>0x10</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></IntReg>
<IntReg Name="H"><Address>0x14</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></IntReg>
<IntSwissKnife Name="PayloadSize"><pVariable Name="W">W</pVariable><pVariable Name="H">H</pVariable>
  <Formula>(W*H*2 + 0x3F) &amp; ~0x3F</Formula></IntSwissKnife>
<Port Name="Device"/></RegisterDescription>)";

void ReadSwissKnife(benchmark::State& state) {
    Memory port;
    GenApi::CNodeMapRef ref;
    ref._LoadXMLFromString(kSwissKnifeDocument);
    ref._Connect(&port);
    GenApi::CIntegerPtr payload(ref._GetNode("PayloadSize"));
    for (auto _ : state)
        benchmark::DoNotOptimize(payload->GetValue());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReadSwissKnife);

}  // namespace
BENCHMARK_MAIN();
