// The feature tree model on a synthetic camera of 1,000 and 5,000 integer features in
// categories of 50, every row made: one polling tick (ten polled nodes) beside one tick in
// monitor mode (every node reports, each report relayed as two dataChanged) and beside the
// node map's invalidation without any rows, and the data a view asks while painting a
// viewport of 40 rows.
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
        addNodeMapEntry(map, QStringLiteral("Device"));
        auto* root = new FeatureTreeINodeItem(map->GetNode("Root"), QStringLiteral("Camera"), this, false,
                                              QStringLiteral("Root"), QStringLiteral("Device*Root"), rootItem(), false,
                                              false);
        beginInsertRows(QModelIndex(), 0, 0);
        rootItem()->appendChild(root);
        endInsertRows();
        for (int i = 0; i < root->childCount(); ++i) {
            root->child(i)->childCount();
        }
    }

    void fetchChildren(FeatureTreeItem* item, bool) override
    {
        auto* category = dynamic_cast<ICategory*>(static_cast<FeatureTreeINodeItem*>(item)->node());
        if (!category) {
            return;
        }
        FeatureList_t features;
        category->GetFeatures(features);
        beginInsertRows(createIndex(item, 0), 0, static_cast<int>(features.size()) - 1);
        for (IValue* feature : features) {
            auto* row = new FeatureTreeINodeItem(feature->GetNode(), this, false, QStringLiteral("<pFeature>"),
                                                 QStringLiteral("Device*%1").arg(feature->GetNode()->GetName().c_str()),
                                                 item, false, false);
            adoptNodeItem(row);
            item->appendChild(row);
        }
        endInsertRows();
    }
};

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
BENCHMARK(BM_InvalidateNodesWithoutRows)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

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
