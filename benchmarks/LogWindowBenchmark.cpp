// The message log under a burst: a worker makes 10,000 log calls while the GUI thread
// drains them into the log window, under the default sort (newest first, no sorting on
// insert) and sorted by Source (a sort on every insert), side by side. And what one log call
// costs the calling thread.
//   build/benchmarks/log_window_benchmark
#include "LogWindow.h"
#include "ViewerLog.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeView>

#include <thread>

namespace {

constexpr int kCalls = 10000;

void logBurst()
{
    const QString sources[] = {"Camera", "File IO", "3D View"};
    for (int i = 0; i < kCalls; ++i) {
        postLogMessage(VeldoViewer::Info, sources[i % 3], QStringLiteral("Frame %1 saved to scan-%1.pcd").arg(i));
    }
}

void BM_WorkerBurstDrainedByGuiThread(benchmark::State& state)
{
    LogWindow window;
    if (state.range(0) == 1) {
        window.view()->sortByColumn(LogWindow::SourceColumn, Qt::AscendingOrder);
    }
    int delivered = 0;
    QObject::connect(window.model(), &QAbstractItemModel::rowsInserted, [&] { ++delivered; });
    for (auto _ : state) {
        window.onClearAll();
        delivered = 0;
        std::thread worker(logBurst);
        while (delivered < kCalls) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        worker.join();
    }
    state.SetLabel(state.range(0) == 1 ? "sorted by Source" : "default sort");
    state.counters["rows_left"] = window.model()->rowCount();
    state.counters["calls_per_s"] = benchmark::Counter(double(kCalls) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WorkerBurstDrainedByGuiThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The calling thread's side alone: the calls return before any row is built.
void BM_LogCallsOnWorker(benchmark::State& state)
{
    LogWindow window;
    for (auto _ : state) {
        std::thread worker(logBurst);
        worker.join();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    state.counters["s_per_call"] =
        benchmark::Counter(double(kCalls) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LogCallsOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The window keeps its settings: in a folder of the run's own, never the user's.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
