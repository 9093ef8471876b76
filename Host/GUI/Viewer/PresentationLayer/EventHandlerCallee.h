// How the OpenSceneGraph side of the point-cloud view (its event handlers and view) reaches
// the widget that hosts it: to report a pick, to ask for a repaint and to learn which frame
// is shown. The widget implements it; nobody owns or deletes through it.
#pragma once

#include "DepthDataSet.h"

#include <cstddef>

class EventHandlerCallee {
public:
    // A pick found pixel column u, row v of the frame shown.
    virtual void pointPicked(size_t u, size_t v) = 0;
    virtual void requestRedraw() = 0;
    // The frame shown now; may be null.
    virtual DepthDataSetPtr depthData() = 0;

protected:
    EventHandlerCallee() = default;
    EventHandlerCallee(const EventHandlerCallee&) = default;
    EventHandlerCallee& operator=(const EventHandlerCallee&) = default;
    ~EventHandlerCallee() = default;
};
