// Picking points of a frame on a scene and camera built in memory: the camera sits where the
// depth camera is and looks along +z, points are placed where they show in a 640 x 480
// window, and clicks arrive as the release events OSG's event traversal hands over.
#include "EventHandlerCallee.h"
#include "PickEventHandler.h"
#include "PointPicker.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <osg/Geode>
#include <osg/Geometry>
#include <osgGA/GUIActionAdapter>
#include <osgViewer/View>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Event = osgGA::GUIEventAdapter;

constexpr double kWidth = 640.0;
constexpr double kHeight = 480.0;

struct Pixel {
    size_t column;
    size_t row;
    bool operator==(const Pixel& other) const { return column == other.column && row == other.row; }
};

void PrintTo(const Pixel& p, std::ostream* os) { *os << "(" << p.column << ", " << p.row << ")"; }

// A point of the frame: where it shows in the window (x right, y down, in pixels) and how
// far away it is (its z).
struct Placed {
    double x;
    double y;
    double z;
};

class PickScene {
public:
    PickScene() {
        osg::Camera* camera = view->getCamera();
        camera->setViewport(0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight));
        camera->setProjectionMatrixAsPerspective(30.0, kWidth / kHeight, 1.0, 10000.0);
        camera->setViewMatrixAsLookAt(osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1), osg::Vec3d(0, -1, 0));
    }

    // The scene point that shows at window position (x, y) at depth z.
    osg::Vec3f pointAt(const Placed& place) const {
        const osg::Camera* camera = view->getCamera();
        const osg::Matrixd toWindow = camera->getViewMatrix() * camera->getProjectionMatrix() *
                                      camera->getViewport()->computeWindowMatrix();
        const osg::Vec3d onRay = osg::Vec3d(place.x, kHeight - place.y, 0.5) * osg::Matrixd::inverse(toWindow);
        return osg::Vec3f(onRay * (place.z / onRay.z()));
    }

    // A frame of width x height pixels, unset ones without a measurement, shown in the scene.
    void show(uint64_t width, uint64_t height, const std::vector<std::optional<Placed>>& pixels) {
        std::vector<float> part;
        for (const std::optional<Placed>& pixel : pixels) {
            const osg::Vec3f p = pixel ? pointAt(*pixel) : osg::Vec3f(0.0f, 0.0f, NAN);
            part.insert(part.end(), {p.x(), p.y(), p.z()});
        }
        frame = boost::make_shared<DepthDataSet>(width, height, nullptr, DepthDataSet::ConfidenceSource{}, part.data(),
                                                 0.0f, 13325.0f, NAN);
        showPoints(frame->getPoints());
    }

    void showPoints(const osg::ref_ptr<osg::Vec3Array>& points) {
        osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
        geometry->setVertexArray(points.get());
        geometry->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points->size())));
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->addDrawable(geometry.get());
        view->setSceneData(geode.get());
    }

    std::optional<Pixel> pick(const osg::ref_ptr<Event>& event) const {
        Pixel pixel{99, 99};
        if (!PointPicker(frame).pick(*event, *view, pixel.column, pixel.row))
            return std::nullopt;
        return pixel;
    }

    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    DepthDataSetPtr frame;
};

osg::ref_ptr<Event> mouse(Event::EventType type, double x, double y, unsigned int buttons = 0) {
    osg::ref_ptr<Event> event = new Event;
    event->setEventType(type);
    event->setInputRange(0.0f, 0.0f, float(kWidth), float(kHeight));
    event->setX(float(x));
    event->setY(float(y));
    event->setButtonMask(buttons);
    return event;
}

osg::ref_ptr<Event> click(double x, double y) { return mouse(Event::RELEASE, x, y); }

// An 8 x 6 frame whose pixel (u, v) shows at (80 + 60 u, 60 + 60 v), at depths growing to
// the right; every third pixel has no measurement, so point and pixel indices differ.
std::vector<std::optional<Placed>> gridPixels() {
    std::vector<std::optional<Placed>> pixels;
    for (int v = 0; v < 6; ++v)
        for (int u = 0; u < 8; ++u) {
            if ((v * 8 + u) % 3 == 0)
                pixels.push_back(std::nullopt);
            else
                pixels.push_back(Placed{80.0 + 60.0 * u, 60.0 + 60.0 * v, 1000.0 + 10.0 * u});
        }
    return pixels;
}

TEST(PointPicker, FindsThePixelOfEveryPointItIsClickedOn) {
    PickScene scene;
    scene.show(8, 6, gridPixels());
    for (size_t v = 0; v < 6; ++v)
        for (size_t u = 0; u < 8; ++u) {
            const double x = 80.0 + 60.0 * u + 2.0;
            const double y = 60.0 + 60.0 * v - 1.0;
            if ((v * 8 + u) % 3 == 0)
                EXPECT_EQ(scene.pick(click(x, y)), std::nullopt) << u << ", " << v;
            else
                EXPECT_EQ(scene.pick(click(x, y)), (Pixel{u, v}));
        }
}

TEST(PointPicker, LooksThreePixelsOfTheWidthAroundTheCursor) {
    PickScene scene;
    scene.show(1, 1, {Placed{320.0, 240.0, 1000.0}});
    // Three pixels of the width, in normalized units; the height is shorter, so upwards
    // and downwards the box reaches 3 x 480 / 640 = 2.25 pixels.
    EXPECT_TRUE(scene.pick(click(322.9, 240.0)));
    EXPECT_TRUE(scene.pick(click(317.1, 240.0)));
    EXPECT_FALSE(scene.pick(click(323.1, 240.0)));
    EXPECT_FALSE(scene.pick(click(316.9, 240.0)));
    EXPECT_TRUE(scene.pick(click(320.0, 242.2)));
    EXPECT_FALSE(scene.pick(click(320.0, 242.3)));
    EXPECT_FALSE(scene.pick(click(320.0, 237.7)));
}

TEST(PointPicker, TakesTheClosestToTheCursorWithinOneHundredBehindTheNearest) {
    PickScene scene;
    // The near point lies off the cursor, the far one right under it.
    scene.show(2, 1, {Placed{322.0, 240.0, 1000.0}, Placed{320.0, 240.0, 1099.0}});
    EXPECT_EQ(scene.pick(click(320.0, 240.0)), (Pixel{1, 0}));
    scene.show(2, 1, {Placed{322.0, 240.0, 1000.0}, Placed{320.0, 240.0, 1101.0}});
    EXPECT_EQ(scene.pick(click(320.0, 240.0)), (Pixel{0, 0}));
}

TEST(PointPicker, OfPointsEquallyCloseToTheCursorTheFirstByDepthWins) {
    PickScene scene;
    // Both on the ray through the window's centre: the far one comes first in the frame, the
    // near one first in the intersection order.
    scene.show(2, 1, {Placed{320.0, 240.0, 1050.0}, Placed{320.0, 240.0, 1000.0}});
    EXPECT_EQ(scene.pick(click(320.0, 240.0)), (Pixel{1, 0}));
    // Two pixels with the same point: the first pixel wins.
    scene.show(3, 1, {std::nullopt, Placed{320.0, 240.0, 1000.0}, Placed{320.0, 240.0, 1000.0}});
    EXPECT_EQ(scene.pick(click(320.0, 240.0)), (Pixel{1, 0}));
}

TEST(PointPicker, AWindowOfNoWidthLooksSixNormalizedUnitsAround) {
    PickScene scene;
    scene.show(1, 1, {Placed{320.0, 240.0, 1000.0}});
    // The cursor's normalized position comes with the event, five units off the point at
    // the window's centre.
    const auto farOff = [](float xMin, float xMax) {
        osg::ref_ptr<Event> event = click(0.0, 0.0);
        event->setInputRange(xMin, 0.0f, xMax, float(kHeight));
        event->addPointerData(new osgGA::PointerData(nullptr, 5.0f, -1.0f, 1.0f, -5.0f, -1.0f, 1.0f));
        return event;
    };
    EXPECT_EQ(scene.pick(farOff(200.0f, 200.0f)), (Pixel{0, 0}));
    EXPECT_EQ(scene.pick(farOff(0.0f, float(kWidth))), std::nullopt);
}

TEST(PointPicker, PicksNothingWithoutFramePointsOrScene) {
    PickScene scene;
    scene.show(1, 1, {Placed{320.0, 240.0, 1000.0}});
    Pixel pixel{0, 0};
    // The background.
    EXPECT_FALSE(scene.pick(click(100.0, 100.0)));
    // No frame, or a frame without points, behind the scene.
    EXPECT_FALSE(PointPicker(nullptr).pick(*click(320.0, 240.0), *scene.view, pixel.column, pixel.row));
    const DepthDataSetPtr noPoints = boost::make_shared<DepthDataSet>(1, 1, nullptr, DepthDataSet::ConfidenceSource{},
                                                                      nullptr, 0.0f, 13325.0f, NAN);
    EXPECT_FALSE(PointPicker(noPoints).pick(*click(320.0, 240.0), *scene.view, pixel.column, pixel.row));
    // No scene.
    scene.view->setSceneData(nullptr);
    EXPECT_FALSE(scene.pick(click(320.0, 240.0)));
}

TEST(PointPicker, ProjectsIntoTheEventsNormalizedWindow) {
    PickScene scene;
    const osg::Vec3f point = scene.pointAt(Placed{400.0, 300.0, 1500.0});
    const osg::Vec2d shown = PointPicker::projectToNormalized(point, scene.view->getCamera(), *click(0.0, 0.0));
    EXPECT_NEAR(shown.x(), 2.0 * 400.0 / kWidth - 1.0, 1e-6);
    EXPECT_NEAR(shown.y(), 1.0 - 2.0 * 300.0 / kHeight, 1e-6);
    // The same as the event's own normalized position at that place.
    EXPECT_NEAR(shown.x(), click(400.0, 300.0)->getXnormalized(), 1e-6);
    EXPECT_NEAR(shown.y(), click(400.0, 300.0)->getYnormalized(), 1e-6);

    const osg::Vec2d nowhere = PointPicker::projectToNormalized(point, nullptr, *click(0.0, 0.0));
    EXPECT_TRUE(std::isnan(nowhere.x()) && std::isnan(nowhere.y()));
}

TEST(PointPicker, NearestPointIsTheFirstOfTheNearest) {
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
    EXPECT_EQ(PointPicker::findNearestPointIndex(*points, osg::Vec3f(0, 0, 0)), PointPicker::kNoPoint);
    points->push_back(osg::Vec3f(0, 0, 1000));
    points->push_back(osg::Vec3f(10, 0, 1000));
    points->push_back(osg::Vec3f(0, 10, 1000));
    points->push_back(osg::Vec3f(10, 0, 1000));
    EXPECT_EQ(PointPicker::findNearestPointIndex(*points, osg::Vec3f(9, 1, 1000)), 1u);
    EXPECT_EQ(PointPicker::findNearestPointIndex(*points, osg::Vec3f(1, 9, 1001)), 2u);
    // Equally near to 0 and 1 (and 3): the first.
    EXPECT_EQ(PointPicker::findNearestPointIndex(*points, osg::Vec3f(5, 0, 1000)), 0u);
}

// ---- Click recognition -------------------------------------------------------------------

class RecordingCallee : public EventHandlerCallee {
public:
    void pointPicked(size_t u, size_t v) override { picks.push_back(Pixel{u, v}); }
    void requestRedraw() override {}
    DepthDataSetPtr depthData() override { return frame; }
    DepthDataSetPtr frame;
    std::vector<Pixel> picks;
};

class PickHandler : public testing::Test {
protected:
    PickHandler() {
        scene.show(1, 1, {Placed{320.0, 240.0, 1000.0}});
        callee.frame = scene.frame;
    }
    bool send(Event::EventType type, unsigned int buttons = 0) {
        return handler->handle(*mouse(type, 320.0, 240.0, buttons), *scene.view);
    }
    size_t picks() const { return callee.picks.size(); }

    PickScene scene;
    RecordingCallee callee;
    osg::ref_ptr<PickEventHandler> handler = new PickEventHandler(&callee);
};

constexpr unsigned int kLeft = Event::LEFT_MOUSE_BUTTON;
constexpr unsigned int kRight = Event::RIGHT_MOUSE_BUTTON;

TEST_F(PickHandler, AClickPicksOnceAndADragNot) {
    EXPECT_FALSE(send(Event::PUSH, kLeft));
    EXPECT_FALSE(send(Event::RELEASE));
    ASSERT_EQ(picks(), 1u);
    EXPECT_EQ(callee.picks[0], (Pixel{0, 0}));

    send(Event::PUSH, kLeft);
    EXPECT_FALSE(send(Event::DRAG, kLeft));
    send(Event::RELEASE);
    EXPECT_EQ(picks(), 1u);
}

TEST_F(PickHandler, ButtonsArmByTheLeftButtonInTheirMask) {
    // The right button alone disarms.
    send(Event::PUSH, kRight);
    send(Event::RELEASE);
    EXPECT_EQ(picks(), 0u);
    // The right button pressed while the left is held keeps it armed; a release does not
    // disarm, so releasing both picks twice.
    send(Event::PUSH, kLeft);
    send(Event::PUSH, kLeft | kRight);
    send(Event::RELEASE, kLeft);
    send(Event::RELEASE);
    EXPECT_EQ(picks(), 2u);
}

TEST_F(PickHandler, DisabledPickingStillFollowsTheMouse) {
    handler->setEnabled(false);
    send(Event::PUSH, kLeft);
    send(Event::RELEASE);
    EXPECT_EQ(picks(), 0u);
    send(Event::PUSH, kLeft);
    handler->setEnabled(true);
    send(Event::RELEASE);
    EXPECT_EQ(picks(), 1u);
}

TEST_F(PickHandler, OnlyAViewPicks) {
    class NotAView : public osgGA::GUIActionAdapter {
        void requestRedraw() override {}
        void requestContinuousUpdate(bool) override {}
        void requestWarpPointer(float, float) override {}
    } actions;
    EXPECT_FALSE(handler->handle(*mouse(Event::PUSH, 320.0, 240.0, kLeft), actions));
    EXPECT_FALSE(handler->handle(*mouse(Event::RELEASE, 320.0, 240.0), actions));
    EXPECT_EQ(picks(), 0u);
}

}  // namespace
