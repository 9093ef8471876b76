// The feature tree's filter over a node map of 5,050 nodes (50 categories of 100 features):
// the first search, which makes the model build every branch the search enters; a further
// keystroke; and the rerun of the filter after a change of the user level. Each is timed as
// the widget does it (the filter, then the tree expanded to depth 2) and reports the rows
// the filter examined.
//   build/benchmarks/feature_tree_proxy_benchmark
#include "FeatureTreeFixture.h"
#include "FeatureTreeProxyModel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace GenApi;

constexpr int kCategories = 50;
constexpr int kFeaturesPerCategory = 100;

std::unique_ptr<CNodeMapImpl> buildLargeMap()
{
    CNodeMapBuilder b;
    CCategoryNode& root = b.Category("Root", {});
    for (int c = 0; c < kCategories; ++c) {
        CCategoryNode& category = b.Category(("Category" + std::to_string(c)).c_str(), {});
        root.AddFeature(&category);
        for (int f = 0; f < kFeaturesPerCategory; ++f) {
            const std::string name = "Feature" + std::to_string(c) + "_" + std::to_string(f);
            CIntegerNode& feature = b.Integer(name.c_str(), f);
            feature.SetVisibility(static_cast<EVisibility>(f % 4));
            category.AddFeature(&feature);
        }
    }
    return b.Build();
}

// Counts the rows the filter reads: each examined row asks for its name once.
class CountingModel : public feature_tree_test::TestModel {
public:
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == FeatureTreeRole::Name) {
            ++namesRead;
        }
        return TestModel::data(index, role);
    }
    mutable long namesRead = 0;
};

struct Tree {
    explicit Tree(CNodeMapImpl& map)
    {
        proxy.setDynamicSortFilter(false);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy.setFilterKeyColumn(1);
        proxy.setSourceModel(&model);
        proxy.setVisibility(Guru);
        model.hangNodeMap(&map, QStringLiteral("Device"), QStringLiteral("Device"));
    }
    // What the view asks when the widget expands the tree to depth 2.
    void expandToDepth2()
    {
        for (int row = 0; row < proxy.rowCount(); ++row) {
            const QModelIndex top = proxy.index(row, 0);
            for (int child = 0; child < proxy.rowCount(top); ++child) {
                proxy.rowCount(proxy.index(child, 0, top));
            }
        }
    }
    void search(const QString& text)
    {
        proxy.setFilterFixedString(text);
        expandToDepth2();
    }
    // The widget's reapplyFilter after a level change.
    void changeLevel(int level, const QString& text)
    {
        proxy.setVisibility(level);
        proxy.setFilterFixedString(QString());
        proxy.setFilterFixedString(text);
        expandToDepth2();
        proxy.invalidate();
        expandToDepth2();
    }

    CountingModel model;
    FeatureTreeProxyModel proxy;
};

// The first search: the categories' rows do not exist yet.
void BM_FirstSearch(benchmark::State& state)
{
    std::unique_ptr<CNodeMapImpl> map = buildLargeMap();
    long rows = 0;
    int matches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<Tree>(*map);
        tree->proxy.rowCount();
        tree->model.namesRead = 0;
        state.ResumeTiming();
        tree->search(QStringLiteral("Feature49_9"));
        state.PauseTiming();
        rows = tree->model.namesRead;
        matches = tree->proxy.visibleMatchCount() + tree->proxy.higherLevelMatchCount();
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["rows_examined"] = static_cast<double>(rows);
    state.counters["matches"] = matches;
}
BENCHMARK(BM_FirstSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A further keystroke on a tree whose rows exist, alternating two texts.
void BM_FurtherKeystroke(benchmark::State& state)
{
    std::unique_ptr<CNodeMapImpl> map = buildLargeMap();
    Tree tree(*map);
    tree.search(QStringLiteral("Feature49_9"));
    const QString texts[] = {QStringLiteral("Feature49_95"), QStringLiteral("Feature49_9")};
    int turn = 0;
    long rows = 0;
    for (auto _ : state) {
        tree.model.namesRead = 0;
        tree.search(texts[turn]);
        turn ^= 1;
        rows = tree.model.namesRead;
    }
    state.counters["rows_examined"] = static_cast<double>(rows);
}
BENCHMARK(BM_FurtherKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The filter rerun of a level change while a search is set, alternating Expert and Guru.
void BM_LevelChangeRerun(benchmark::State& state)
{
    std::unique_ptr<CNodeMapImpl> map = buildLargeMap();
    Tree tree(*map);
    const QString text = QStringLiteral("Feature49_9");
    tree.search(text);
    int level = Expert;
    long rows = 0;
    for (auto _ : state) {
        tree.model.namesRead = 0;
        tree.changeLevel(level, text);
        level = level == Expert ? Guru : Expert;
        rows = tree.model.namesRead;
    }
    state.counters["rows_examined"] = static_cast<double>(rows);
}
BENCHMARK(BM_LevelChangeRerun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    // The model saves the favourites when it goes: into settings of this run only.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
