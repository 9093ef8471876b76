// What the sandbox's baseline views have in common: a data view without picking whose whole
// area is one drawing surface, under a log source of its own. A baseline that needs nothing
// prepared off the GUI thread only says what a frame does to its surface.
#pragma once

#include "ViewBase.h"

class BaselineView : public ViewBase {
public:
    ~BaselineView() override;

    void prepareUpdate(DepthDataSetPtr) override {}
    void setPickedPointInfo(PickedPointInfo) override {}
    void enablePointPicking(bool) override {}
    void clearPickedPoint() override {}

protected:
    BaselineView(QWidget* parent, QString logSource);

    // Lays the surface over the whole view; the view's layout owns it from then on.
    void fillWith(QWidget* surface);

    QString logSource() const override { return source; }

private:
    const QString source;
};
