/*
 * Drives the point-cloud camera as an orbit around a centre, adding its own home view, key
 * bindings, reversed wheel and modifier-dependent drags to OpenSceneGraph's trackball. Key and
 * wheel events arrive through the overridden handlers. Drags reach performMovement, which compares
 * the two newest buffered events (_ga_t0 the latest, _ga_t1 the one before) and picks a move by
 * the exact button mask. Every move ends in rotateTrackball, panModel, zoomModel or rollView.
 * rollView alone reads and rewrites eye, centre and up through getTransformation and
 * setTransformation.
 */
#include "OsgCameraManipulator.h"

#include <osg/Matrixd>
#include <osg/Notify>

namespace {

using Event = osgGA::GUIEventAdapter;

// The key table's steps; single precision, as OSG's trackball takes them.
constexpr float kRotateStep = 0.05f;
constexpr float kPanStep = 70.0f;
const double kRollStep = static_cast<float>(5.0f * 3.14159265358979323846f / 180.0f);
constexpr double kRadiansPerDegree = 0.017453292519943295;
// The home position turns the orbit's default view (along +y, z up) towards the depth
// camera's axis and moves closer.
constexpr float kHomeTilt = -1.25f;
constexpr double kHomeZoomSteps = 4.0;
constexpr float kRollDegreesPerDistance = -0.01f;
constexpr float kPanPerDistance = -0.4f;

bool hasShift(unsigned int mods) { return (mods & Event::MODKEY_SHIFT) != 0; }
bool hasControl(unsigned int mods) { return (mods & Event::MODKEY_CTRL) != 0; }
bool hasAlt(unsigned int mods) { return (mods & Event::MODKEY_ALT) != 0; }

}  // namespace

OsgCameraManipulator::OsgCameraManipulator() : osgGA::TrackballManipulator(DEFAULT_SETTINGS) {
    // With the vertical axis free, rotations may tilt the up vector, which the tilted home and
    // rolling need. With throwing off, a drag stops as soon as the mouse does.
    setVerticalAxisFixed(false);
    setAllowThrow(false);
}

OsgCameraManipulator::OsgCameraManipulator(const OsgCameraManipulator& other, const osg::CopyOp& copyOp)
    : osg::Object(other, copyOp), osg::Callback(other, copyOp), osgGA::TrackballManipulator(other, copyOp) {}

void OsgCameraManipulator::home(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& actions) {
    osgGA::StandardManipulator::home(event, actions);
    // Tilts the base home view about the horizontal screen axis by one fixed trackball move, then
    // zooms in by four wheel steps. The zoom is negative, as for the '+' key.
    rotateTrackball(0.0f, 0.0f, 0.0f, kHomeTilt, 1.0f);
    zoomModel(static_cast<float>(-kHomeZoomSteps * getWheelZoomFactor()), true);
}

void OsgCameraManipulator::rollView(double angle) {
    osg::Vec3d eye;
    osg::Vec3d center;
    osg::Vec3d up;
    getTransformation(eye, center, up);
    // The line of sight is the roll axis. Normalizing is skipped when eye and centre coincide,
    // since a zero vector has no direction.
    osg::Vec3d axis = eye - center;
    if (axis.length2() > 0.0) {
        axis.normalize();
    }
    const osg::Matrixd rotation = osg::Matrixd::rotate(angle, axis);
    // Only the up vector is turned, so eye and centre stay put and the picture spins about the
    // line joining them.
    setTransformation(eye, center, up * rotation);
}

bool OsgCameraManipulator::handleKeyDown(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& actions) {
    const int key = event.getKey();
    const unsigned int mods = event.getModKeyMask();
    // Every key press is reported as handled, including keys with no case here.
    switch (key) {
    case '+':
        zoomModel(static_cast<float>(-getWheelZoomFactor()), true);
        actions.requestRedraw();
        break;
    case '-':
        zoomModel(static_cast<float>(getWheelZoomFactor()), true);
        actions.requestRedraw();
        break;
    case '4':
    case 'a':
    case Event::KEY_Left:
        // Ctrl takes precedence over Shift. Plain rotation needs a mask with no modifier bit at
        // all, so with Alt held the key moves nothing but still asks for a redraw.
        if (hasControl(mods)) {
            rollView(kRollStep);
        } else if (hasShift(mods)) {
            panModel(kPanStep, 0.0f, 0.0f);
        } else if (mods == 0) {
            rotateTrackball(0.0f, 0.0f, kRotateStep, 0.0f, 1.0f);
        }
        actions.requestRedraw();
        break;
    case '6':
    case 'd':
    case Event::KEY_Right:
        if (hasControl(mods)) {
            rollView(-kRollStep);
        } else if (hasShift(mods)) {
            panModel(-kPanStep, 0.0f, 0.0f);
        } else if (mods == 0) {
            rotateTrackball(0.0f, 0.0f, -kRotateStep, 0.0f, 1.0f);
        }
        actions.requestRedraw();
        break;
    case '8':
    case 'w':
    case Event::KEY_Up:
        // Up and down have no roll binding, so Ctrl alone moves nothing here.
        if (hasShift(mods)) {
            panModel(0.0f, -kPanStep, 0.0f);
        } else if (mods == 0) {
            rotateTrackball(0.0f, 0.0f, 0.0f, -kRotateStep, 1.0f);
        }
        actions.requestRedraw();
        break;
    case '2':
    case 's':
    case Event::KEY_Down:
        if (hasShift(mods)) {
            panModel(0.0f, kPanStep, 0.0f);
        } else if (mods == 0) {
            rotateTrackball(0.0f, 0.0f, 0.0f, kRotateStep, 1.0f);
        }
        actions.requestRedraw();
        break;
    // Rolling by key shows with the next repaint; it asks for none itself.
    case '9':
    case Event::KEY_Page_Up:
        rollView(kRollStep);
        break;
    case '3':
    case Event::KEY_Page_Down:
        rollView(-kRollStep);
        break;
    case 'r':
    case Event::KEY_Home:
        // Drops the buffered mouse events first, so a drag in progress does not continue from
        // positions taken before the jump home.
        flushMouseEventStack();
        home(event, actions);
        actions.requestRedraw();
        break;
    default:
        break;
    }
    return true;
}

bool OsgCameraManipulator::handleMouseWheel(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& actions) {
    // The wheel zooms the other way than OSG's orbit does. The event belongs to the event
    // queue, not to the caller, so it is turned round where it is.
    auto& turned = const_cast<osgGA::GUIEventAdapter&>(event);
    switch (event.getScrollingMotion()) {
    case Event::SCROLL_UP:
        turned.setScrollingMotion(Event::SCROLL_DOWN);
        break;
    case Event::SCROLL_DOWN:
        turned.setScrollingMotion(Event::SCROLL_UP);
        break;
    default:
        break;
    }
    return osgGA::OrbitManipulator::handleMouseWheel(event, actions);
}

bool OsgCameraManipulator::performMovement() {
    // A delta needs both the latest and the previous event; with fewer there is nothing to move.
    if (!_ga_t0.valid() || !_ga_t1.valid()) {
        return false;
    }
    double eventTimeDelta = _ga_t0->getTime() - _ga_t1->getTime();
    // A backwards time step is reported and treated as zero, so getThrowScale never receives a
    // negative delta.
    if (eventTimeDelta < 0.0) {
        OSG_WARN << "Manipulator warning: eventTimeDelta = " << eventTimeDelta << std::endl;
        eventTimeDelta = 0.0;
    }
    const float dx = _ga_t0->getXnormalized() - _ga_t1->getXnormalized();
    const float dy = _ga_t0->getYnormalized() - _ga_t1->getYnormalized();
    if (dx == 0.0f && dy == 0.0f) {
        return false;
    }

    // Buttons and modifiers are taken from the earlier of the two events.
    const unsigned int buttons = _ga_t1->getButtonMask();
    const unsigned int mods = _ga_t1->getModKeyMask();
    const float throwScale = getThrowScale(eventTimeDelta);
    // Compared against the exact mask: left and right together zoom like the middle button, and
    // any other combination moves nothing.
    switch (buttons) {
    case Event::LEFT_MOUSE_BUTTON:
        if (hasShift(mods)) {
            // Passing only the y coordinates turns the trackball about the horizontal screen axis.
            // The Alt branch passes only x, for the vertical axis.
            rotateTrackball(0.0f, _ga_t0->getYnormalized(), 0.0f, _ga_t1->getYnormalized(), throwScale);
        } else if (hasControl(mods)) {
            // The roll grows with the drag and the distance. For example, dx 0.1 at distance 1000
            // with throw scale 1 gives 0.1 × 1000 × -0.01 = -1 degree, which is then converted to
            // radians for rollView.
            const float degrees = throwScale * dx * (static_cast<float>(getDistance()) * kRollDegreesPerDistance);
            rollView(degrees * kRadiansPerDegree);
        } else if (hasAlt(mods)) {
            rotateTrackball(_ga_t0->getXnormalized(), 0.0f, _ga_t1->getXnormalized(), 0.0f, throwScale);
        } else {
            performMovementLeftMouseButton(eventTimeDelta, dx, dy);
        }
        return true;
    case Event::MIDDLE_MOUSE_BUTTON:
    case Event::LEFT_MOUSE_BUTTON | Event::RIGHT_MOUSE_BUTTON:
        return performMovementMiddleMouseButton(eventTimeDelta, dx, dy);
    case Event::RIGHT_MOUSE_BUTTON:
        return performMovementRightMouseButton(eventTimeDelta, dx, dy);
    default:
        return false;
    }
}

bool OsgCameraManipulator::performMovementMiddleMouseButton(double eventTimeDelta, double /*dx*/, double dy) {
    // Dragging upwards (positive dy) gives a negative zoom, which moves the eye closer.
    zoomModel(-(getThrowScale(eventTimeDelta) * static_cast<float>(dy)), true);
    return true;
}

bool OsgCameraManipulator::performMovementRightMouseButton(double eventTimeDelta, double dx, double dy) {
    // The pan scales with the distance, so the cloud keeps pace with the cursor at any zoom. For
    // example, dx 0.1 at distance 1000 gives a scale of -400 and a pan of -40 along x.
    const float scale = static_cast<float>(getDistance()) * kPanPerDistance * getThrowScale(eventTimeDelta);
    panModel(static_cast<float>(dx) * scale, static_cast<float>(dy) * scale, 0.0f);
    return true;
}
