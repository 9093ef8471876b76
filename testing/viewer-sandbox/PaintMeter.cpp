#include "PaintMeter.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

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
    // QObject::event is public; the widget paints now, as if the filter had let it through.
    static_cast<QObject*>(widget)->event(event);
    if (widget->context() != nullptr) {
        widget->makeCurrent();
        widget->context()->functions()->glFinish();
    }
    stats.paintMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    ++stats.painted;
    painting = false;
    return true;
}
