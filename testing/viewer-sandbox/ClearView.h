// The baseline of the sandbox: a data view with the 2-D views' cost outside their own work.
// It takes frames through the same pipeline and repaints an OpenGL widget that only clears,
// so a window of these costs what the window and its composition cost.
#pragma once

#include "ViewBase.h"

class QOpenGLWidget;

class ClearView : public ViewBase {
    Q_OBJECT

public:
    explicit ClearView(QWidget* parent = nullptr);
    ~ClearView() override;

    void prepareUpdate(DepthDataSetPtr data) override;
    void setPickedPointInfo(PickedPointInfo) override {}
    void enablePointPicking(bool) override {}
    void clearPickedPoint() override {}

protected slots:
    void doUpdate(DepthDataSetPtr data) override;

protected:
    QString logSource() const override;

private:
    QOpenGLWidget* surface = nullptr;
};
