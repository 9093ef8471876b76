// Counts and times the paint events of one OpenGL widget: the widget paints inside the
// filter, then glFinish waits until OpenGL has done the work, so the time is the paint's
// whole cost on the GUI thread. The window's composition afterwards is not part of it (the
// GUI thread's busy time holds it).
#pragma once

#include "ViewStats.h"

#include <QObject>

class QOpenGLWidget;

class PaintMeter : public QObject {
    Q_OBJECT

public:
    // Installs itself on the widget, which owns it.
    PaintMeter(QOpenGLWidget* widget, ViewStats& stats);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QOpenGLWidget* widget;
    ViewStats& stats;
    bool painting = false;
};
