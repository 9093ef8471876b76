// Turns a left click on the point cloud (press and release without a drag in between) into
// a pick of the frame shown. It never marks an event as handled: the camera manipulator
// works on the same events.
#pragma once

#include <osgGA/GUIEventHandler>

class EventHandlerCallee;
namespace osgViewer {
class View;
}

class PickEventHandler : public osgGA::GUIEventHandler {
public:
    explicit PickEventHandler(EventHandlerCallee* callee);

    void setEnabled(bool enable) { enabled = enable; }

    using osgGA::GUIEventHandler::handle;
    bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& actions) override;

    void pick(const osgGA::GUIEventAdapter& event, osgViewer::View& view);

protected:
    ~PickEventHandler() override = default;

private:
    // A left press was seen and no drag since. A release keeps it: releasing a second
    // button picks again.
    bool armed = false;
    bool enabled = true;
    EventHandlerCallee* callee;
};
