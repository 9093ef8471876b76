// Node maps from GenApi documents: how long building one takes, how fast a computed
// (swiss-knife) feature reads through a memory port, what loading the host's and the Nivra
// camera's documents and reading every feature once costs with and without cached
// registers, how many port reads a frame's DepthMin/DepthMax reads cost, and what documents
// at and past the bounds every GenApi reader shares cost both readers.
#include "CameraFeatures.h"
#include "GenApiDocument.h"
#include "host/EmbeddedXml.h"
#include "host/RegisterTable.h"
#include "nivra/NivraCamera.h"

#include <GenApi/NodeMapBuilder.h>
#include <GenApi/NodeMapRef.h>
#include <GenApi/Pointer.h>
#include <GenICam/GCException.h>

#include <benchmark/benchmark.h>
#include <xmlbounds/DocumentBounds.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <sstream>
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

// Patterned memory that counts the reads that reach it (each is a network round trip on a
// camera); writes are taken and ignored.
class CountingMemory : public GenApi::IPort {
public:
    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    void Read(void* buffer, int64_t address, int64_t length) override {
        ++reads;
        std::memset(buffer, static_cast<int>((address >> 2) & 0x3F), static_cast<size_t>(length));
    }
    void Write(const void*, int64_t, int64_t) override {}
    int64_t reads = 0;
};

std::string HostDocument() {
    uint64_t size = 0;
    const char* xml = getEmbeddedXml("nivra_host.xml", &size);
    return std::string(xml ? xml : "", xml ? size - 1 : 0);
}

const std::string& Document(int64_t which) {
    static const std::string host = HostDocument();
    static const std::string camera = camsim::BuildNivraGenApiDocument(camsim::CameraIdentity{});
    return which == 0 ? host : camera;
}

// Arguments: the document (0 host, 1 Nivra camera) and whether reads may use the cache (0:
// every read with IgnoreCache, as before registers were cached).
void LoadAndReadEveryFeature(benchmark::State& state) {
    const std::string& document = Document(state.range(0));
    const bool ignoreCache = state.range(1) == 0;
    int64_t reads = 0;
    int64_t features = 0;
    for (auto _ : state) {
        CountingMemory port;
        GenApi::CNodeMapRef ref;
        ref._LoadXMLFromString(document);
        GenApi::NodeList_t nodes;
        ref._GetNodeMap()->GetNodes(nodes);
        for (GenApi::INode* node : nodes)
            if (node->GetPrincipalInterfaceType() == GenApi::intfIPort)
                ref._Connect(&port, node->GetName());
        features = 0;
        for (GenApi::INode* node : nodes) {
            auto* value = dynamic_cast<GenApi::IValue*>(node);
            if (!value || !node->IsFeature())
                continue;
            ++features;
            try {
                if (GenApi::IsReadable(node))
                    benchmark::DoNotOptimize(value->ToString(false, ignoreCache));
            } catch (const GenICam::GenericException&) {
            }
        }
        reads = port.reads;
    }
    state.counters["features"] = static_cast<double>(features);
    state.counters["port reads"] = static_cast<double>(reads);
}
BENCHMARK(LoadAndReadEveryFeature)
    ->ArgNames({"camera", "cached"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// What the viewer reads for every frame: DepthMin and DepthMax of the host document. The
// argument says whether the reads may use the cache.
void DepthRangePerFrame(benchmark::State& state) {
    const bool cached = state.range(0) != 0;
    CountingMemory port;
    GenApi::CNodeMapRef ref;
    ref._LoadXMLFromString(Document(0));
    ref._Connect(&port);
    GenApi::CIntegerPtr depthMin(ref._GetNode("DepthMin"));
    GenApi::CIntegerPtr depthMax(ref._GetNode("DepthMax"));
    depthMin->GetValue();
    depthMax->GetValue();
    const int64_t before = port.reads;
    for (auto _ : state) {
        benchmark::DoNotOptimize(depthMin->GetValue(false, !cached));
        benchmark::DoNotOptimize(depthMax->GetValue(false, !cached));
    }
    state.counters["port reads per frame"] =
        static_cast<double>(port.reads - before) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DepthRangePerFrame)->ArgName("cached")->Arg(0)->Arg(1);

std::string Attributes(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    return text;
}

std::string Repeated(const std::string& part, size_t count) {
    std::string text;
    text.reserve(part.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += part;
    return text;
}

std::string InDescription(const std::string& nodes) {
    return "<?xml version=\"1.0\"?><RegisterDescription ModelName=\"M\" VendorName=\"V\">" + nodes +
           "<Port Name=\"Device\"/></RegisterDescription>";
}

// 0 the host document; within the bounds: 1 elements of 256 attributes up to the total, 2
// empty elements up to their bound; past them: 3 one element of 100,000 attributes, 4 a
// document of 20 MB.
const std::string& BoundsDocument(int64_t which) {
    static const std::vector<std::string> documents = [] {
        const size_t perElement = xmlbounds::kMaxAttributesPerElement;
        return std::vector<std::string>{
            HostDocument(),
            InDescription(Repeated("<a" + Attributes(perElement) + "/>", xmlbounds::kMaxAttributes / perElement - 1)),
            InDescription(Repeated("<a/>", xmlbounds::kMaxElements - 10)),
            InDescription("<Category Name=\"Root\"" + Attributes(100000) + "/>"),
            InDescription("<!--" + std::string(20u << 20, ' ') + "-->"),
        };
    }();
    return documents.at(static_cast<size_t>(which));
}

// Arguments: the document (above) and the reader (0 the consumer side's GenApi loader, 1 the
// producer's register table of the camera's document). Past the bounds both refuse at once.
void ReadDocumentAtTheBounds(benchmark::State& state) {
    const std::string& document = BoundsDocument(state.range(0));
    bool refused = false;
    for (auto _ : state) {
        try {
            if (state.range(1) == 0) {
                GenApi::CNodeMapRef ref;
                ref._LoadXMLFromString(document);
                benchmark::DoNotOptimize(ref._GetNodeMap());
            } else {
                std::istringstream text(document);
                benchmark::DoNotOptimize(ProducerHost::parseRegisterTable(text));
            }
        } catch (const std::exception&) {
            refused = true;
        } catch (const GenICam::GenericException&) {
            refused = true;
        }
    }
    state.counters["document MB"] = static_cast<double>(document.size()) / 1e6;
    state.counters["refused"] = refused;
}
BENCHMARK(ReadDocumentAtTheBounds)
    ->ArgNames({"document", "producer"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
// A category of many features built in code: each feature joins the category's "pFeature"
// list, which must not grow slower as the list gets long.
void BuildLargeCategory(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    for (auto _ : state) {
        GenApi::CNodeMapBuilder b;
        auto& category = b.Category("Root", {});
        for (int i = 0; i < features; ++i)
            category.AddFeature(&b.Integer(("Feature" + std::to_string(i)).c_str()));
        benchmark::DoNotOptimize(b.Build());
    }
    state.counters["features"] = features;
}
BENCHMARK(BuildLargeCategory)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
