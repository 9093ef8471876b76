// The feature tree model on a synthetic camera of integer features in categories of 50:
// adding the camera (1,000, 5,000 and 20,000 features; rows made, callbacks registered and
// dataChanged sent), and with every row made one polling tick (ten polled nodes) beside one
// tick in monitor mode (every node reports, each report relayed as two dataChanged) and
// beside the node map's invalidation without any rows, and the data a view asks while
// painting a viewport of 40 rows.
//   build/benchmarks/feature_tree_benchmark
#include "FeatureTreeINodeItem.h"
#include "FeatureTreeModel.h"
#include "FeatureTreeRoles.h"

#include <GenApi/NodeMapBuilder.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

using namespace GenApi;

constexpr int kPerCategory = 50;

std::unique_ptr<CNodeMapImpl> syntheticCamera(int features)
{
    CNodeMapBuilder b;
    std::vector<gcstring> categories;
    for (int c = 0; c * kPerCategory < features; ++c) {
        const gcstring category = ("Category" + std::to_string(c)).c_str();
        auto& node = b.Category(category, {});
        for (int f = 0; f < kPerCategory; ++f) {
            const gcstring name = ("Feature" + std::to_string(c * kPerCategory + f)).c_str();
            auto& feature = b.Integer(name, f);
            if (c * kPerCategory + f < 10) {
                feature.SetPollingTime(300);
            }
            node.AddFeature(&feature);
        }
        categories.push_back(category);
    }
    auto& root = b.Category("Root", {});
    for (const gcstring& category : categories) {
        root.AddFeature(b.Map().FindNode(category));
    }
    return b.Build();
}

// Makes every row of the camera: its root row, the categories and their features.
class FullTree : public FeatureTreeModel {
public:
    explicit FullTree(INodeMap* map)
    {
        addNodeMap(map, QStringLiteral("Camera"), QStringLiteral("Device"), false);
        const QModelIndex root = index(0, 0);
        for (int i = 0; i < rowCount(root); ++i) {
            rowCount(index(i, 0, root));
        }
    }
};

// The rows made so far below `item`, without making more.
int madeRows(FeatureTreeItem* item)
{
    int rows = 0;
    for (int i = 0; i < item->FeatureTreeItem::childCount(); ++i) {
        rows += 1 + madeRows(item->child(i));
    }
    return rows;
}

int registeredCallbacks(INodeMap& map)
{
    NodeList_t nodes;
    map.GetNodes(nodes);
    size_t callbacks = 0;
    for (INode* node : nodes) {
        callbacks += dynamic_cast<CNodeBase&>(*node).CallbackCount();
    }
    return static_cast<int>(callbacks);
}

class CountingModel : public FeatureTreeModel {
public:
    using FeatureTreeModel::rootItem;
};

// Adding a camera to the tree as the features dock does: the root row, its categories,
// and the node map's invalidation, which every new row reports.
void BM_AddNodeMap(benchmark::State& state)
{
    auto map = syntheticCamera(static_cast<int>(state.range(0)));
    // The first rows of a process come from memory the kernel has yet to hand out, which
    // costs far more than the rows themselves on a loaded machine: warmed up untimed.
    FeatureTreeModel().addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    int items = 0;
    int callbacks = 0;
    int changes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<CountingModel>();
        model->createTopLevelItems();
        model->resetFavorites();
        int changed = 0;
        QObject::connect(model.get(), &QAbstractItemModel::dataChanged, [&] { ++changed; });
        const int before = madeRows(model->rootItem());
        state.ResumeTiming();

        model->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);

        state.PauseTiming();
        items = madeRows(model->rootItem()) - before;
        callbacks = registeredCallbacks(*map);
        changes = changed;
        model.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = items;
    state.counters["callbacks"] = callbacks;
    state.counters["dataChanged"] = changes;
}
BENCHMARK(BM_AddNodeMap)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_PollingTick(benchmark::State& state)
{
    auto map = syntheticCamera(static_cast<int>(state.range(1)));
    FullTree model(map.get());
    model.setMonitorMode(state.range(0) == 1);
    int relayed = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++relayed; });
    for (auto _ : state) {
        model.onTimerPoll();
    }
    state.SetLabel(state.range(0) == 1 ? "monitor mode" : "poll");
    state.counters["dataChanged_per_tick"] = double(relayed) / double(state.iterations());
}
BENCHMARK(BM_PollingTick)
    ->Args({0, 1000})
    ->Args({1, 1000})
    ->Args({0, 5000})
    ->Args({1, 5000})
    ->Unit(benchmark::kMillisecond);

// The node map alone, without rows: what the stand-in's invalidation costs of a monitor tick.
void BM_InvalidateNodesWithoutRows(benchmark::State& state)
{
    auto map = syntheticCamera(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        map->InvalidateNodes();
    }
}
BENCHMARK(BM_InvalidateNodesWithoutRows)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_PaintViewport(benchmark::State& state)
{
    auto map = syntheticCamera(5000);
    FullTree model(map.get());
    const QModelIndex category = model.index(3, 0, model.index(0, 0));
    const int roles[] = {Qt::DisplayRole,          Qt::ForegroundRole,     Qt::ToolTipRole, Qt::EditRole,
                         FeatureTreeRole::Spanned, FeatureTreeRole::RichText};
    for (auto _ : state) {
        for (int row = 0; row < 40; ++row) {
            for (int column = 0; column < 2; ++column) {
                const QModelIndex cell = model.index(row, column, category);
                for (int role : roles) {
                    benchmark::DoNotOptimize(model.data(cell, role));
                }
            }
        }
    }
    state.counters["cells"] = 80;
}
BENCHMARK(BM_PaintViewport)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
