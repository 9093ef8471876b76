// The feature tree view with its persistent editors, on the GUI thread:
// - expanding the host device document (over a memory port) to depth 2, as the widget does
//   after a search, and the same over a synthetic map of 5,050 nodes;
// - painting a viewport of about 40 rows while a search text is set, with and without the
//   editors' own painting;
// - one polling tick with the host document expanded, and one tick in monitor mode, where
//   every node reports and every editor refreshes.
// Each reports the editors open.
//   build/benchmarks/feature_tree_view_benchmark
#include "AbstractItemEditor.h"
#include "FeatureTreeView.h"
#include "IFeatureTreeModelExtension.h"
#include "genapi-memory/SparsePort.h"
#include "paths/BuildTreePath.h"

#include <GenApi/NodeMapBuilder.h>
#include <GenApi/NodeMapRef.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace GenApi;

using genapi_memory::SparsePort;

// The host device document the build generates, connected to a memory port.
class HostCamera {
public:
    HostCamera()
    {
        QFile file(QString::fromUtf8(testing_support::BuildTreePath(NIVRA_HOST_XML_PATH)));
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(std::string("the host device document cannot be read: ") +
                                     testing_support::BuildTreePath(NIVRA_HOST_XML_PATH));
        }
        const QByteArray document = file.readAll();
        camera_._LoadXMLFromString(gcstring(document.constData(), static_cast<size_t>(document.size())));
        camera_._Connect(&port_);
    }
    INodeMap* map() { return camera_._GetNodeMap(); }

private:
    SparsePort port_;
    CNodeMapRef camera_;
};

// 50 categories of 100 integers, a quarter at each level.
std::unique_ptr<CNodeMapImpl> largeMap()
{
    CNodeMapBuilder b;
    CCategoryNode& root = b.Category("Root", {});
    for (int c = 0; c < 50; ++c) {
        CCategoryNode& category = b.Category(("Category" + std::to_string(c)).c_str(), {});
        root.AddFeature(&category);
        for (int f = 0; f < 100; ++f) {
            CIntegerNode& feature = b.Integer(("Feature" + std::to_string(c) + "_" + std::to_string(f)).c_str(), f);
            feature.SetVisibility(static_cast<EVisibility>(f % 4));
            category.AddFeature(&feature);
        }
    }
    return b.Build();
}

// A shown view of about `rows` rows over the node map, with its top-level rows.
struct Tree {
    Tree(INodeMap* map, int rows)
    {
        view.resize(480, rows * 23 + view.header()->sizeHint().height() + 2);
        view.header()->resizeSection(0, 200);
        view.show();
        model = dynamic_cast<IFeatureTreeModelExtension*>(view.model());
        model->createTopLevelItems();
        model->addNodeMap(map, QStringLiteral("Camera"), QStringLiteral("Device"), false);
        QApplication::processEvents();
    }
    void expand()
    {
        view.expandToDepth(2);
        // The layout and the editors' first showing.
        QApplication::processEvents();
    }
    int editors() const
    {
        int count = 0;
        for (QObject* child : view.viewport()->children()) {
            count += dynamic_cast<AbstractItemEditor*>(child) ? 1 : 0;
        }
        return count;
    }
    void search(const QString& text)
    {
        view.highlighter().setText(text);
        dynamic_cast<QSortFilterProxyModel*>(view.model())->setFilterFixedString(text);
        expand();
    }

    FeatureTreeView view;
    IFeatureTreeModelExtension* model;
};

template <class MakeMap>
void expandToDepth2(benchmark::State& state, MakeMap makeMap)
{
    auto source = makeMap();
    int editors = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<Tree>(source->map(), 40);
        state.ResumeTiming();
        tree->expand();
        state.PauseTiming();
        editors = tree->editors();
        tree.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["editors"] = editors;
}

struct LargeMap {
    std::unique_ptr<CNodeMapImpl> nodes = largeMap();
    INodeMap* map() { return nodes.get(); }
};

void BM_ExpandHostDocument(benchmark::State& state)
{
    expandToDepth2(state, [] { return std::make_unique<HostCamera>(); });
}
BENCHMARK(BM_ExpandHostDocument)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ExpandLargeMap(benchmark::State& state)
{
    expandToDepth2(state, [] { return std::make_unique<LargeMap>(); });
}
BENCHMARK(BM_ExpandLargeMap)->Unit(benchmark::kMillisecond)->Iterations(3);

// Arg: 1 with the editors' painting, 0 the view's own rows only.
void BM_PaintViewport(benchmark::State& state)
{
    HostCamera camera;
    Tree tree(camera.map(), 40);
    tree.search(QStringLiteral("e"));
    QImage image(tree.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const QWidget::RenderFlags flags = state.range(0) ? QWidget::DrawWindowBackground | QWidget::DrawChildren
                                                      : QWidget::RenderFlags(QWidget::DrawWindowBackground);
    for (auto _ : state) {
        QPainter painter(&image);
        tree.view.viewport()->render(&painter, QPoint(), QRegion(), flags);
    }
    state.counters["editors"] = tree.editors();
    state.counters["rows"] = tree.view.viewport()->height() / 23;
}
BENCHMARK(BM_PaintViewport)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Arg: 0 a polling tick, 1 a tick in monitor mode.
void BM_PollingTick(benchmark::State& state)
{
    HostCamera camera;
    Tree tree(camera.map(), 40);
    tree.expand();
    tree.model->setMonitorMode(state.range(0) != 0);
    for (auto _ : state) {
        tree.model->onTimerPoll();
        QApplication::processEvents();
    }
    state.counters["editors"] = tree.editors();
}
BENCHMARK(BM_PollingTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
