// The one view of the point-cloud widget's viewer. Every redraw request of OpenSceneGraph's
// side (the camera manipulator, OSG's own event handling) also reaches the widget that
// hosts the view, which repaints through Qt.
#pragma once

#include <osgViewer/View>

class EventHandlerCallee;

class OsgView : public osgViewer::View {
public:
    OsgView() = default;
    OsgView(const OsgView& other, const osg::CopyOp& copyOp = osg::CopyOp::SHALLOW_COPY);

    META_Object(TofViewer, OsgView)

    void setEventHandlerCallee(EventHandlerCallee* callee) { this->callee = callee; }
    void requestRedraw() override;

protected:
    ~OsgView() override = default;

private:
    EventHandlerCallee* callee = nullptr;
};
