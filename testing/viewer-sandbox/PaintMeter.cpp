#include "PaintMeter.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <ctime>

namespace {

// The calling thread's CPU time: what a paint costs the GUI thread itself, waits left out.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

PaintMeter::PaintMeter(QOpenGLWidget* widget, ViewStats& stats) : QObject(widget), widget(widget), stats(stats)
{
    widget->installEventFilter(this);
}

bool PaintMeter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != widget || event->type() != QEvent::Paint || painting) {
        return false;
    }
    painting = true;
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = threadCpuMs();
    // QObject::event is public; the widget paints now, as if the filter had let it through.
    static_cast<QObject*>(widget)->event(event);
    if (widget->context() != nullptr) {
        widget->makeCurrent();
        widget->context()->functions()->glFinish();
    }
    stats.paintCpuMs.push_back(threadCpuMs() - cpuBefore);
    stats.paintMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    ++stats.painted;
    painting = false;
    return true;
}
