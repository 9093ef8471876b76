// The baseline of the sandbox: a data view with the 2-D views' cost outside their own work.
// It takes frames through the same pipeline and repaints an OpenGL widget that only clears,
// so a window of these costs what the window and its composition cost.
#pragma once

#include "BaselineView.h"

class QOpenGLWidget;

class ClearView : public BaselineView {
    Q_OBJECT

public:
    explicit ClearView(QWidget* parent = nullptr);

protected slots:
    void doUpdate(DepthDataSetPtr data) override;

private:
    QOpenGLWidget* surface = nullptr;
};
