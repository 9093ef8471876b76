// The camera of the point-cloud view: a trackball whose home looks along the depth camera's
// own axis, with the wheel zooming the other way round, drags that rotate about one screen
// axis, roll about the line of sight, zoom or pan depending on buttons and modifiers, and a
// keyboard set for the same moves.
//
//   Left drag             free trackball        Shift: about the horizontal screen axis only
//                                               Ctrl: roll, Alt: about the vertical axis only
//   Middle, Left + Right  zoom                  Right: pan (also with Ctrl)
//   + / -                 zoom in / out         w a s d, arrows: rotate; with Shift: pan;
//   PageUp / PageDown     roll                  a d and left/right arrows with Ctrl: roll
//   r, Home               home position
#pragma once

#include <osgGA/TrackballManipulator>

class OsgCameraManipulator : public osgGA::TrackballManipulator {
public:
    OsgCameraManipulator();
    OsgCameraManipulator(const OsgCameraManipulator& other, const osg::CopyOp& copyOp = osg::CopyOp::SHALLOW_COPY);

    META_Object(ToFViewer, OsgCameraManipulator)

    using osgGA::StandardManipulator::home;
    void home(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& actions) override;

    // Turns the camera about its line of sight; eye and centre stay where they are.
    void rollView(double angle);

protected:
    ~OsgCameraManipulator() override = default;

    bool handleKeyDown(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& actions) override;
    bool handleMouseWheel(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& actions) override;
    bool performMovement() override;
    bool performMovementMiddleMouseButton(double eventTimeDelta, double dx, double dy) override;
    bool performMovementRightMouseButton(double eventTimeDelta, double dx, double dy) override;
};
