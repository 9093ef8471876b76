// The point-cloud camera, driven by events as OSG's event traversal hands them over and
// compared by view matrices with OSG's own trackball making the moves the camera should make.
#include "OsgCameraManipulator.h"

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Notify>
#include <osgGA/GUIActionAdapter>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Event = osgGA::GUIEventAdapter;

constexpr unsigned int kShift = Event::MODKEY_SHIFT;
constexpr unsigned int kCtrl = Event::MODKEY_CTRL;
constexpr unsigned int kAlt = Event::MODKEY_ALT;
constexpr double kRollStep = 0.0872664675116539;  // 5 degrees in single precision

// Counts requestRedraw calls and ignores other requests; tests read redraws to tell whether a move
// asked for a repaint.
class RecordingActions : public osgGA::GUIActionAdapter {
public:
    void requestRedraw() override { ++redraws; }
    void requestContinuousUpdate(bool) override {}
    void requestWarpPointer(float, float) override {}
    int redraws = 0;
};

// OSG's trackball with the moves the camera is made of opened up.
class ReferenceTrackball : public osgGA::TrackballManipulator {
public:
    // No fixed vertical axis and no throw, the same settings the clone test checks on the camera.
    ReferenceTrackball() : osgGA::TrackballManipulator(DEFAULT_SETTINGS) {
        setVerticalAxisFixed(false);
        setAllowThrow(false);
    }
    using osgGA::OrbitManipulator::panModel;
    using osgGA::OrbitManipulator::rotateTrackball;
    using osgGA::OrbitManipulator::zoomModel;
    // Turns the up vector by angle radians about the line from centre to eye, leaving eye and
    // centre where they are.
    void roll(double angle) {
        osg::Vec3d eye, center, up;
        getTransformation(eye, center, up);
        osg::Vec3d axis = eye - center;
        axis.normalize();
        setTransformation(eye, center, up * osg::Matrixd::rotate(angle, axis));
    }
};

// A cloud of points around (0, 0, 1000), about 400 wide, as the camera sees a wall.
osg::ref_ptr<osg::Geode> wallScene() {
    // A 9 x 7 grid, x from -200 to 200 and y from -150 to 150 in steps of 50: 63 points, with z
    // from 980 to 1020.
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
    for (int y = -150; y <= 150; y += 50)
        for (int x = -200; x <= 200; x += 50)
            points->push_back(osg::Vec3(float(x), float(y), 1000.0f + 0.1f * float(x)));
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(points.get());
    // One GL_POINTS draw over all the points gives the node its bounding sphere.
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points->size())));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    return geode;
}

// A key press with the given key and modifier mask and no other fields set.
osg::ref_ptr<Event> keyDown(int key, unsigned int mods) {
    osg::ref_ptr<Event> event = new Event;
    event->setEventType(Event::KEYDOWN);
    event->setKey(key);
    event->setModKeyMask(mods);
    return event;
}

// A mouse event in a 640 x 480 window, the position in pixels with y growing downwards.
osg::ref_ptr<Event> mouse(Event::EventType type, float x, float y, unsigned int buttons, unsigned int mods,
                          double time) {
    osg::ref_ptr<Event> event = new Event;
    event->setEventType(type);
    // The input range makes getXnormalized map 0 to 640 onto -1 to 1, so x 300 gives -0.0625 and x
    // 340 gives 0.0625.
    event->setInputRange(0.0f, 0.0f, 640.0f, 480.0f);
    event->setX(x);
    event->setY(y);
    event->setButtonMask(buttons);
    event->setModKeyMask(mods);
    event->setTime(time);
    return event;
}

// The bound is relative: an element of 1000 may be off by about 1e-6, one of 0 by 1e-9.
void expectSameMatrix(const osg::Matrixd& actual, const osg::Matrixd& expected, double tolerance = 1e-9) {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(actual(row, col), expected(row, col), tolerance * (1.0 + std::fabs(expected(row, col))))
                << "element (" << row << ", " << col << ")";
}

class CameraManipulator : public testing::Test {
protected:
    CameraManipulator() {
        scene = wallScene();
        // Both get the same scene, so their homes rest on the same bound.
        manipulator->setNode(scene.get());
        reference->setNode(scene.get());
        manipulator->home(*osg::ref_ptr<Event>(new Event), actions);
        // The count starts at zero, so tests count only the redraws their own events ask for.
        actions.redraws = 0;
        syncReference();
    }
    // The reference starts where the camera is now.
    void syncReference() {
        // Centre, rotation and distance fully define an orbit view, so copying them gives the same
        // matrix.
        reference->setCenter(manipulator->getCenter());
        reference->setRotation(manipulator->getRotation());
        reference->setDistance(manipulator->getDistance());
    }
    // Both inverse matrices are view matrices, mapping world to eye.
    void expectLikeReference() { expectSameMatrix(manipulator->getInverseMatrix(), reference->getInverseMatrix()); }

    osg::ref_ptr<osg::Geode> scene;
    osg::ref_ptr<OsgCameraManipulator> manipulator = new OsgCameraManipulator;
    osg::ref_ptr<ReferenceTrackball> reference = new ReferenceTrackball;
    RecordingActions actions;
};

TEST_F(CameraManipulator, DeclaresItselfAndClonesWithItsSettings) {
    EXPECT_STREQ(manipulator->libraryName(), "ToFViewer");
    EXPECT_STREQ(manipulator->className(), "OsgCameraManipulator");
    manipulator->setWheelZoomFactor(0.3);
    // A shallow clone still carries the wheel zoom factor set just before.
    osg::ref_ptr<osg::Object> copy = manipulator->clone(osg::CopyOp::SHALLOW_COPY);
    auto* clone = dynamic_cast<OsgCameraManipulator*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(manipulator->isSameKindAs(clone));
    // A plain trackball is not of the same kind.
    EXPECT_FALSE(manipulator->isSameKindAs(reference.get()));
    EXPECT_DOUBLE_EQ(clone->getWheelZoomFactor(), 0.3);
    EXPECT_FALSE(clone->getVerticalAxisFixed());
    EXPECT_FALSE(clone->getAllowThrow());
    // cloneType gives a new object of this class.
    osg::ref_ptr<osg::Object> fresh = manipulator->cloneType();
    EXPECT_NE(dynamic_cast<OsgCameraManipulator*>(fresh.get()), nullptr);
}

TEST_F(CameraManipulator, HomeTurnsTowardsTheDepthAxisAndMovesCloser) {
    // The expected home: OSG's trackball home, then a turn from (0, 0) to (0, -1.25), then
    // zoomModel, which with true scales the distance by 1 + dy, here down to 60%.
    reference->home(*osg::ref_ptr<Event>(new Event), actions);
    reference->rotateTrackball(0.0f, 0.0f, 0.0f, -1.25f, 1.0f);
    reference->zoomModel(-0.4f, true);
    expectLikeReference();
    // The camera now looks at the wall from in front of it, from the side of the depth
    // camera (smaller z), not from below as OSG's own home does.
    osg::Vec3d eye, center, up;
    manipulator->getTransformation(eye, center, up);
    const osg::Vec3d sight = center - eye;
    // The camera looks towards larger z, into the wall.
    EXPECT_GT(sight.z(), 0.0);
    // It looks more along z than up or down.
    EXPECT_GT(std::fabs(sight.z()), std::fabs(sight.y()));
}

struct KeyCase {
    const char* name;
    int key;
    unsigned int mods;
    std::function<void(ReferenceTrackball&)> move;  // null: the camera stays
    // Whether the key should ask for exactly one redraw.
    bool redraw;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

std::vector<KeyCase> keyCases() {
    // Key turns are a trackball move from the centre (0, 0) to (dx, dy).
    const auto rotate = [](float dx, float dy) {
        return [=](ReferenceTrackball& r) { r.rotateTrackball(0.0f, 0.0f, dx, dy, 1.0f); };
    };
    // Pans move 70 units per key press.
    const auto pan = [](float dx, float dy) { return [=](ReferenceTrackball& r) { r.panModel(dx, dy, 0.0f); }; };
    const auto roll = [](double angle) { return [=](ReferenceTrackball& r) { r.roll(angle); }; };
    // zoomModel scales the distance by 1 + dy, so Plus leaves 0.9 of it and Minus gives 1.1.
    const auto zoom = [](float dy) { return [=](ReferenceTrackball& r) { r.zoomModel(dy, true); }; };
    // AltLeft, CtrlUp and AltDown leave the camera where it is yet still ask for a redraw.
    return {
        {"Plus", '+', 0, zoom(-0.1f), true},
        {"Minus", '-', 0, zoom(0.1f), true},
        {"A", 'a', 0, rotate(0.05f, 0.0f), true},
        {"Four", '4', 0, rotate(0.05f, 0.0f), true},
        {"Left", Event::KEY_Left, 0, rotate(0.05f, 0.0f), true},
        {"ShiftLeft", Event::KEY_Left, kShift, pan(70.0f, 0.0f), true},
        {"CtrlLeft", Event::KEY_Left, kCtrl, roll(kRollStep), true},
        {"ShiftCtrlA", 'a', kShift | kCtrl, roll(kRollStep), true},
        {"AltLeft", Event::KEY_Left, kAlt, nullptr, true},
        {"D", 'd', 0, rotate(-0.05f, 0.0f), true},
        {"Six", '6', 0, rotate(-0.05f, 0.0f), true},
        {"ShiftRight", Event::KEY_Right, kShift, pan(-70.0f, 0.0f), true},
        {"CtrlRight", Event::KEY_Right, kCtrl, roll(-kRollStep), true},
        {"W", 'w', 0, rotate(0.0f, -0.05f), true},
        {"Eight", '8', 0, rotate(0.0f, -0.05f), true},
        {"ShiftUp", Event::KEY_Up, kShift, pan(0.0f, -70.0f), true},
        {"ShiftCtrlUp", Event::KEY_Up, kShift | kCtrl, pan(0.0f, -70.0f), true},
        {"CtrlUp", Event::KEY_Up, kCtrl, nullptr, true},
        {"S", 's', 0, rotate(0.0f, 0.05f), true},
        {"Two", '2', 0, rotate(0.0f, 0.05f), true},
        {"ShiftDown", Event::KEY_Down, kShift, pan(0.0f, 70.0f), true},
        {"AltDown", Event::KEY_Down, kAlt, nullptr, true},
        {"Nine", '9', 0, roll(kRollStep), false},
        {"PageUpWithShift", Event::KEY_Page_Up, kShift, roll(kRollStep), false},
        {"Three", '3', 0, roll(-kRollStep), false},
        {"PageDownWithCtrl", Event::KEY_Page_Down, kCtrl, roll(-kRollStep), false},
        {"Unlisted", 'x', 0, nullptr, false},
        {"UnlistedEnd", Event::KEY_End, kShift, nullptr, false},
    };
}

class ManipulatorKeys : public CameraManipulator, public testing::WithParamInterface<KeyCase> {};

TEST_P(ManipulatorKeys, MoveAsTheKeyTableSaysAndAreAlwaysHandled) {
    // Start from a turned camera, so that every move shows in the matrix.
    reference->rotateTrackball(0.1f, 0.2f, 0.3f, -0.1f, 1.0f);
    // Only the rotation differs from construction, so only the rotation is copied to the camera.
    manipulator->setRotation(reference->getRotation());
    const KeyCase& c = GetParam();
    if (c.move)
        c.move(*reference);
    // Every key in the table is handled, even one that does nothing.
    EXPECT_TRUE(manipulator->handle(*keyDown(c.key, c.mods), actions));
    expectLikeReference();
    // The rolls on 9, 3 and the page keys, and the keys not in the table, ask for no redraw; every
    // other key asks once.
    EXPECT_EQ(actions.redraws, c.redraw ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ManipulatorKeys, testing::ValuesIn(keyCases()),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(CameraManipulator, HomeKeysGoHomeFromAnywhere) {
    for (const int key : {int('r'), int(Event::KEY_Home)}) {
        // A new camera on the same scene is the home to compare against.
        osg::ref_ptr<OsgCameraManipulator> fresh = new OsgCameraManipulator;
        fresh->setNode(scene.get());
        fresh->home(*osg::ref_ptr<Event>(new Event), actions);
        // A turn and a Shift '+' come first, so the camera is away from home.
        manipulator->handle(*keyDown('a', 0), actions);
        manipulator->handle(*keyDown('+', kShift), actions);
        actions.redraws = 0;
        EXPECT_TRUE(manipulator->handle(*keyDown(key, 0), actions));
        expectSameMatrix(manipulator->getInverseMatrix(), fresh->getInverseMatrix());
        // At least one redraw is required; the exact count is not fixed.
        EXPECT_GE(actions.redraws, 1);
    }
}

TEST_F(CameraManipulator, RollTurnsTheUpVectorAboutTheLineOfSight) {
    // The positive and negative steps run in turn, each starting where the last one left the
    // camera.
    for (const double angle : {kRollStep, -kRollStep}) {
        osg::Vec3d eye0, center0, up0;
        manipulator->getTransformation(eye0, center0, up0);
        manipulator->rollView(angle);
        osg::Vec3d eye1, center1, up1;
        manipulator->getTransformation(eye1, center1, up1);
        EXPECT_NEAR((eye1 - eye0).length(), 0.0, 1e-9);
        EXPECT_NEAR((center1 - center0).length(), 0.0, 1e-9);
        up0.normalize();
        up1.normalize();
        // The dot product is clamped at 1, so rounding cannot push acos out of its domain.
        const double turned = std::acos(std::min(1.0, up0 * up1));
        EXPECT_NEAR(turned, std::fabs(angle), 1e-9);
        // Positive angles turn counter-clockwise about the axis from the centre to the eye.
        osg::Vec3d axis = eye0 - center0;
        axis.normalize();
        // The cross product of the old and new up vectors points along the axis for positive
        // angles and against it for negative ones.
        EXPECT_GT(((up0 ^ up1) * axis) * angle, 0.0);
    }
}

TEST_F(CameraManipulator, WheelZoomsTheOtherWayRoundOnTheEventItself) {
    const double distance = manipulator->getDistance();
    osg::ref_ptr<Event> forwards = new Event;
    forwards->setEventType(Event::SCROLL);
    // Wheel forwards: the event itself is rewritten to the opposite direction, and the distance
    // shrinks by a tenth.
    forwards->setScrollingMotion(Event::SCROLL_UP);
    EXPECT_TRUE(manipulator->handle(*forwards, actions));
    EXPECT_EQ(forwards->getScrollingMotion(), Event::SCROLL_DOWN);
    EXPECT_NEAR(manipulator->getDistance(), distance * 0.9, 1e-6 * distance);

    osg::ref_ptr<Event> backwards = new Event;
    backwards->setEventType(Event::SCROLL);
    backwards->setScrollingMotion(Event::SCROLL_DOWN);
    EXPECT_TRUE(manipulator->handle(*backwards, actions));
    EXPECT_EQ(backwards->getScrollingMotion(), Event::SCROLL_UP);
    // Then backwards: 0.9 times 1.1 leaves 0.99 of the starting distance.
    EXPECT_NEAR(manipulator->getDistance(), distance * 0.9 * 1.1, 1e-6 * distance);

    osg::ref_ptr<Event> sideways = new Event;
    sideways->setEventType(Event::SCROLL);
    sideways->setScrollingMotion(Event::SCROLL_LEFT);
    // Sideways scrolling is not handled, and the event keeps its direction.
    EXPECT_FALSE(manipulator->handle(*sideways, actions));
    EXPECT_EQ(sideways->getScrollingMotion(), Event::SCROLL_LEFT);
}

struct DragCase {
    const char* name;
    unsigned int buttons;
    unsigned int pushMods;  // the press's modifiers count, not the drag's
    // The move expected from the press (t1) to the drag (t0), in normalized coordinates.
    std::function<void(ReferenceTrackball&, float x0, float y0, float x1, float y1)> move;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

std::vector<DragCase> dragCases() {
    // A plain left drag turns freely; with Shift only the vertical part counts, with Alt only the
    // horizontal part.
    return {
        {"Left", Event::LEFT_MOUSE_BUTTON, 0,
         [](ReferenceTrackball& r, float x0, float y0, float x1, float y1) { r.rotateTrackball(x0, y0, x1, y1, 1.0f); }},
        {"ShiftLeft", Event::LEFT_MOUSE_BUTTON, kShift,
         [](ReferenceTrackball& r, float, float y0, float, float y1) { r.rotateTrackball(0.0f, y0, 0.0f, y1, 1.0f); }},
        {"AltLeft", Event::LEFT_MOUSE_BUTTON, kAlt,
         [](ReferenceTrackball& r, float x0, float, float x1, float) { r.rotateTrackball(x0, 0.0f, x1, 0.0f, 1.0f); }},
        {"CtrlLeft", Event::LEFT_MOUSE_BUTTON, kCtrl,
         [](ReferenceTrackball& r, float x0, float, float x1, float) {
             // In the drag used below, normalized x moves by 0.125, so at a distance of 1000 this
             // rolls by -1.25 degrees, which is then converted to radians.
             const float degrees = (x0 - x1) * (static_cast<float>(r.getDistance()) * -0.01f);
             r.roll(degrees * 0.017453292519943295);
         }},
        {"Middle", Event::MIDDLE_MOUSE_BUTTON, 0,
         [](ReferenceTrackball& r, float, float y0, float, float y1) { r.zoomModel(-(y0 - y1), true); }},
        {"LeftAndRight", Event::LEFT_MOUSE_BUTTON | Event::RIGHT_MOUSE_BUTTON, 0,
         [](ReferenceTrackball& r, float, float y0, float, float y1) { r.zoomModel(-(y0 - y1), true); }},
        {"Right", Event::RIGHT_MOUSE_BUTTON, 0,
         [](ReferenceTrackball& r, float x0, float y0, float x1, float y1) {
             // Right drags pan by the movement times 0.4 of the distance, and Ctrl makes no
             // difference; middle or left-and-right drags zoom by the vertical movement.
             const float s = static_cast<float>(r.getDistance()) * -0.4f;
             r.panModel((x0 - x1) * s, (y0 - y1) * s, 0.0f);
         }},
        {"CtrlRight", Event::RIGHT_MOUSE_BUTTON, kCtrl,
         [](ReferenceTrackball& r, float x0, float y0, float x1, float y1) {
             const float s = static_cast<float>(r.getDistance()) * -0.4f;
             r.panModel((x0 - x1) * s, (y0 - y1) * s, 0.0f);
         }},
    };
}

class ManipulatorDrags : public CameraManipulator, public testing::WithParamInterface<DragCase> {};

TEST_P(ManipulatorDrags, MoveByButtonsAndThePressModifiers) {
    const DragCase& c = GetParam();
    // The press is at (300, 200) and the drag at (340, 260), 0.05 s later; only the press carries
    // the modifiers.
    osg::ref_ptr<Event> press = mouse(Event::PUSH, 300.0f, 200.0f, c.buttons, c.pushMods, 1.0);
    osg::ref_ptr<Event> drag = mouse(Event::DRAG, 340.0f, 260.0f, c.buttons, 0, 1.05);
    // The reference makes the expected move first, from the same start as the camera.
    c.move(*reference, drag->getXnormalized(), drag->getYnormalized(), press->getXnormalized(),
           press->getYnormalized());
    manipulator->handle(*press, actions);
    manipulator->handle(*drag, actions);
    expectLikeReference();
    // The press and the drag together ask for one redraw.
    EXPECT_EQ(actions.redraws, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ManipulatorDrags, testing::ValuesIn(dragCases()),
                         [](const testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST_F(CameraManipulator, DragsWithoutMovementOrWithOtherButtonsAreNotHandled) {
    const osg::Matrixd before = manipulator->getInverseMatrix();
    // Still: the same position twice.
    manipulator->handle(*mouse(Event::PUSH, 300.0f, 200.0f, Event::LEFT_MOUSE_BUTTON, 0, 1.0), actions);
    // The same position twice leaves no movement to follow.
    manipulator->handle(*mouse(Event::DRAG, 300.0f, 200.0f, Event::LEFT_MOUSE_BUTTON, 0, 1.1), actions);
    // Middle and right together.
    const unsigned int both = Event::MIDDLE_MOUSE_BUTTON | Event::RIGHT_MOUSE_BUTTON;
    // Middle and right together is a combination that no drag case uses.
    manipulator->handle(*mouse(Event::PUSH, 300.0f, 200.0f, both, 0, 2.0), actions);
    manipulator->handle(*mouse(Event::DRAG, 350.0f, 250.0f, both, 0, 2.1), actions);
    expectSameMatrix(manipulator->getInverseMatrix(), before);
    // Neither pair moved the camera or asked for a redraw.
    EXPECT_EQ(actions.redraws, 0);
}

class NotifyCapture : public osg::NotifyHandler {
public:
    void notify(osg::NotifySeverity severity, const char* message) override {
        // osg::WARN and the more severe levels have lower values, so this keeps warnings and
        // worse.
        if (severity <= osg::WARN)
            text << message;
    }
    std::ostringstream text;
};

TEST_F(CameraManipulator, ANegativeTimeStepIsWarnedAndTakenAsNone) {
    osg::ref_ptr<NotifyCapture> capture = new NotifyCapture;
    osg::ref_ptr<osg::NotifyHandler> previous = osg::getNotifyHandler();
    // Without WARN as the level, the warning might not reach the handler.
    osg::setNotifyLevel(osg::WARN);
    osg::setNotifyHandler(capture.get());
    osg::ref_ptr<Event> press = mouse(Event::PUSH, 300.0f, 200.0f, Event::LEFT_MOUSE_BUTTON, 0, 2.0);
    // The drag's time lies 0.5 s before the press's.
    osg::ref_ptr<Event> drag = mouse(Event::DRAG, 340.0f, 260.0f, Event::LEFT_MOUSE_BUTTON, 0, 1.5);
    manipulator->handle(*press, actions);
    manipulator->handle(*drag, actions);
    // The usual handler is put back before anything is checked, so a failing check cannot leave
    // the capture in place.
    osg::setNotifyHandler(previous.get());

    EXPECT_EQ(capture->text.str(), "Manipulator warning: eventTimeDelta = -0.5\n");
    // With the time step taken as none, the drag still turns the camera like a plain left drag.
    reference->rotateTrackball(drag->getXnormalized(), drag->getYnormalized(), press->getXnormalized(),
                               press->getYnormalized(), 1.0f);
    expectLikeReference();
}

}  // namespace
