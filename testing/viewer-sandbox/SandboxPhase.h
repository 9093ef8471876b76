// One measured run of the sandbox: a main window whose MDI area tiles the chosen views (and,
// if asked, the Pixel Information dock with the picking controller, wired as the viewer's main
// window wires them), fed by a FrameFeeder for a warm-up and then for the measured seconds.
#pragma once

#include "SandboxOptions.h"
#include "SyntheticFrame.h"
#include "ViewStats.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct PhaseResult {
    QString label;
    QSize windowSize;
    std::vector<std::unique_ptr<ViewStats>> views;
    double seconds = 0.0;
    double busyMilliseconds = 0.0;
    uint64_t sent = 0;
    uint64_t lateTicks = 0;
    double buildMilliseconds = 0.0;
    bool screenshotSaved = false;
};

// `kinds` replaces the options' views (the baseline runs the same layout with other kinds);
// an empty `screenshot` takes none.
PhaseResult runPhase(const SandboxOptions& options, const QString& label, const QStringList& kinds,
                     const std::vector<synthetic_frames::SyntheticFrame>& frames, const QString& screenshot);
