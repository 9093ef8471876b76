/*
 * Recognises a plain left click from press, drag and release events, and on release turns it into
 * a pixel pick of the callee's current frame.
 */
#include "PickEventHandler.h"

#include "EventHandlerCallee.h"
#include "PointPicker.h"

#include <osgViewer/View>

PickEventHandler::PickEventHandler(EventHandlerCallee* callee) : callee(callee) {}

bool PickEventHandler::handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& actions) {
    // Picking needs the view's camera and scene, so an adapter that is not an osgViewer::View lets
    // the event pass untouched.
    auto* view = dynamic_cast<osgViewer::View*>(&actions);
    if (view == nullptr) {
        return false;
    }
    switch (event.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        // A press counts when the left button is anywhere in the mask, even with other buttons
        // held.
        armed = (event.getButtonMask() & osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) != 0;
        break;
    case osgGA::GUIEventAdapter::DRAG:
        armed = false;
        break;
    case osgGA::GUIEventAdapter::RELEASE:
        if (enabled && armed) {
            pick(event, *view);
        }
        break;
    default:
        break;
    }
    return false;
}

void PickEventHandler::pick(const osgGA::GUIEventAdapter& event, osgViewer::View& view) {
    PointPicker picker(callee->depthData());
    size_t column = 0;
    size_t row = 0;
    if (picker.pick(event, view, column, row)) {
        // The callee hears only of picks that resolved to a pixel; a miss reports nothing.
        callee->pointPicked(column, row);
    }
}
