// viewer-sandbox: the viewer's data views in a window of their own, fed with synthetic frames
// at a given rate from a thread of its own, with what each view accepted, dropped, showed and
// painted and what the GUI thread spent. Run it under an X server (testing/xvfb):
//
//   testing/xvfb/xvfb-run-private build/testing/viewer-sandbox/viewer-sandbox
//       --views intensity,confidence,range-color --fps 30 --seconds 20 --baseline --screenshot shot.png
#include "GuiBusyMeter.h"
#include "LogWindow.h"
#include "SandboxOptions.h"
#include "SandboxPhase.h"
#include "ViewCatalog.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <QTextStream>
#include <QThreadPool>

#include <algorithm>
#include <numeric>

using synthetic_frames::FrameSpec;
using synthetic_frames::SyntheticFrame;

namespace {

// A few frames of the scene, each a little deeper than the last, so the views change.
std::vector<SyntheticFrame> makeFrames(const SandboxOptions& options)
{
    // Four frames, each offset by 100 from the previous one; a wall, for example, sits at 1500,
    // 1600, 1700 and 1800.
    std::vector<SyntheticFrame> frames;
    for (int step = 0; step < 4; ++step) {
        const double shift = 100.0 * step;
        FrameSpec spec = options.scene == "wall"     ? FrameSpec::wall(1500 + shift)
                         : options.scene == "box"    ? FrameSpec::boxInFrontOfWall(800 + shift, 2000)
                                                     : FrameSpec::tiltedPlane(800 + shift, 2400 + shift);
        spec.width = static_cast<uint32_t>(options.frameSize.width());
        spec.height = static_cast<uint32_t>(options.frameSize.height());
        // Only the box scene has a box. Its face is rebuilt from the chosen frame size, with its
        // millimetres kept; for 640x480 the first four values are 160, 120, 320 and 240.
        if (spec.box) {
            spec.box = synthetic_frames::BoxFace{spec.width / 4, spec.height / 4, spec.width / 2, spec.height / 2,
                                                 spec.box->millimetres};
        }
        frames.emplace_back(spec);
    }
    return frames;
}

double mean(const std::vector<double>& values)
{
    // An empty series counts as 0, so a view that never painted still prints a row.
    return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

// Takes a copy because it sorts. The index is floor(fraction * n), capped at n - 1: with 20 values
// and 0.95 that is index 19 (the largest), and with 10 values and 0.5 it is index 5.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()))];
}

double maximum(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// Prints one header line, a table row per view, click lines where any clicks were recorded, and
// the GUI thread's share of the time.
void printPhase(QTextStream& out, const SandboxOptions& options, const PhaseResult& phase)
{
    out << "\n== " << phase.label << ": " << phase.views.size() << " view(s) in " << phase.windowSize.width() << "x"
        << phase.windowSize.height() << ", " << options.frameSize.width() << "x" << options.frameSize.height() << " "
        << options.scene << " frames at " << options.framesPerSecond << " fps for "
        << QString::number(phase.seconds, 'f', 1) << " s, pool " << QThreadPool::globalInstance()->maxThreadCount()
        << " threads\n";
    // A negative field width left-aligns the text and a positive one right-aligns it, so the
    // header lines up with the rows below.
    out << QString("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13\n")
               .arg("view", -12)
               .arg("sent", 6)
               .arg("accepted", 9)
               .arg("dropped", 8)
               .arg("shown", 6)
               .arg("painted", 8)
               .arg("painted/s", 10)
               .arg("update ms", 10)
               .arg("(max)", 7)
               .arg("paint ms", 9)
               .arg("(p95)", 7)
               .arg("GUI ms/frame", 13)
               .arg("paint CPU ms", 13);
    for (const auto& view : phase.views) {
        const uint64_t accepted = view->accepted.load();
        const double update = mean(view->updateMs);
        const double paint = mean(view->paintMs);
        out << QString("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13\n")
                   .arg(view->name, -12)
                   .arg(phase.sent, 6)
                   .arg(accepted, 9)
                   .arg(phase.sent > accepted ? phase.sent - accepted : 0, 8)
                   .arg(view->shown, 6)
                   .arg(view->painted, 8)
                   .arg(view->painted / phase.seconds, 10, 'f', 1)
                   .arg(update, 10, 'f', 2)
                   .arg(maximum(view->updateMs), 7, 'f', 2)
                   .arg(paint, 9, 'f', 2)
                   .arg(percentile(view->paintMs, 0.95), 7, 'f', 2)
                   .arg(update + paint, 13, 'f', 2)
                   .arg(mean(view->paintCpuMs), 13, 'f', 2);
    }
    for (const auto& view : phase.views) {
        if (!view->clickMs.empty()) {
            out << view->name << ": " << view->clickMs.size() << " clicks, " << view->clickPicks << " picked, "
                << QString::number(mean(view->clickMs), 'f', 2) << " ms mean, "
                << QString::number(percentile(view->clickMs, 0.5), 'f', 2) << " median, "
                << QString::number(maximum(view->clickMs), 'f', 2) << " max per click (press and release)\n";
        }
    }
    // Busy milliseconds over measured seconds: 4000 ms over 10 s prints 4.00 s and 40.0 %.
    out << "GUI thread busy " << QString::number(phase.busyMilliseconds / 1000.0, 'f', 2) << " s of "
        << QString::number(phase.seconds, 'f', 2) << " s ("
        << QString::number(100.0 * phase.busyMilliseconds / 1000.0 / phase.seconds, 'f', 1) << " %); feeder: frame built in "
        << QString::number(phase.buildMilliseconds, 'f', 2) << " ms, " << phase.lateTicks << " late ticks\n";
    out.flush();
}

}  // namespace

int main(int argc, char** argv)
{
    // The viewer's own start-up settings: a compatibility profile without vertical sync, and
    // high-DPI scaling as it sets it.
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // Qt reads the AA_ attributes and the default surface format only if they are set before the
    // application object is created, so their order here matters.
    MeasuringApplication application(argc, argv);
    registerDepthDataSetPtrMetaType();

    int exitCode = 0;
    const std::optional<SandboxOptions> options = parseSandboxOptions(QApplication::arguments(), exitCode);
    if (!options) {
        return exitCode;
    }
    QTextStream out(stdout);
    // --list prints the catalogue and exits before any window or frame is created.
    if (options->list) {
        for (const ViewKind& kind : viewKinds()) {
            out << QString("%1 %2\n").arg(kind.name, -12).arg(kind.description);
        }
        return 0;
    }
    // A count of zero keeps Qt's default pool size.
    if (options->poolThreads > 0) {
        QThreadPool::globalInstance()->setMaxThreadCount(options->poolThreads);
    }
    // The views report their failures to the message log; its rows are printed at the end.
    LogWindow log;
    // The frames are built once and shared by both phases, so the baseline gets identical input.
    const std::vector<SyntheticFrame> frames = makeFrames(*options);

    // Only this phase takes the screenshot; the baseline passes an empty name.
    const PhaseResult views = runPhase(*options, "views", options->views, frames, options->screenshot);
    printPhase(out, *options, views);
    if (!options->screenshot.isEmpty()) {
        out << (views.screenshotSaved ? "screenshot saved to " : "screenshot NOT saved to ") << options->screenshot
            << "\n";
    }
    if (options->baseline) {
        QStringList clear;
        // One baseline view per measured view gives the same tiling, and keeps index i of both
        // phases pointing at the same position.
        for (int i = 0; i < options->views.size(); ++i) {
            clear << options->baselineView;
        }
        const PhaseResult baseline = runPhase(*options,
                                              options->baselineView == "clear"
                                                  ? QStringLiteral("baseline (OpenGL widgets that only clear)")
                                                  : "baseline (" + options->baselineView + ")",
                                              clear, frames, {});
        printPhase(out, *options, baseline);
        out << "painted per second against the baseline:";
        // The ratio of paints per second: 24 against a baseline of 60 prints 0.40, and a baseline
        // that painted nothing prints 0.
        for (size_t i = 0; i < views.views.size(); ++i) {
            const double own = views.views[i]->painted / views.seconds;
            const double base = baseline.views[i]->painted / baseline.seconds;
            out << " " << views.views[i]->name << " " << QString::number(base > 0 ? own / base : 0.0, 'f', 2);
        }
        out << "\n";
    }

    // Delivers events still in the queue, so messages posted to the log reach its model before its
    // rows are counted.
    QCoreApplication::sendPostedEvents();
    const int rows = log.model()->rowCount();
    out << "message log: " << rows << " row(s)\n";
    // At most the first ten rows are printed, though the full count appears above.
    for (int row = 0; row < std::min(rows, 10); ++row) {
        out << "  " << log.model()->index(row, LogWindow::SourceColumn).data().toString() << ": "
            << log.model()->index(row, LogWindow::MessageColumn).data().toString() << "\n";
    }
    // Exit code 0 only if no screenshot was requested or it was saved, and the message log stayed
    // empty; otherwise 1.
    return (options->screenshot.isEmpty() || views.screenshotSaved) && rows == 0 ? 0 : 1;
}
