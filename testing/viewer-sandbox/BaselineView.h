// What the sandbox's baseline views have in common: a data view without picking whose whole
// area is one drawing surface. Each baseline makes its surface and says what a frame does.
#pragma once

#include "ViewBase.h"

class BaselineView : public ViewBase {
public:
    void setPickedPointInfo(PickedPointInfo) override {}
    void enablePointPicking(bool) override {}
    void clearPickedPoint() override {}

protected:
    using ViewBase::ViewBase;

    // Lays the surface over the whole view; the view's layout owns it from then on.
    void fillWith(QWidget* surface);
};
