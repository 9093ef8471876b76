// Finds the pixel of a frame whose point lies under the mouse: the points of the scene inside
// a box of three pixels around the cursor, of those the ones at most 100 units behind the
// nearest, of those the one projecting closest to the cursor, and finally the frame's point
// nearest to it and that point's pixel. Lives for one pick and keeps the frame alive meanwhile.
#pragma once

#include "DepthDataSet.h"

#include <osg/Array>
#include <osg/Vec2d>
#include <osg/Vec3d>
#include <osg/Vec3f>

#include <cstddef>
#include <cstdint>

namespace osg {
class Camera;
}
namespace osgGA {
class GUIEventAdapter;
}
namespace osgViewer {
class View;
}

class PointPicker {
public:
    static constexpr uint32_t kNoPoint = 0xFFFFFFFFu;

    explicit PointPicker(DepthDataSetPtr data) : data(std::move(data)) {}

    // The picked pixel's column and row; false when nothing lies under the cursor.
    bool pick(const osgGA::GUIEventAdapter& event, osgViewer::View& view, size_t& column, size_t& row) const;

    // The scene point under the cursor, within `tolerance` (normalized window units) of it.
    bool findPickedPoint(const osgGA::GUIEventAdapter& event, osgViewer::View& view, osg::Vec3f& point,
                         float tolerance) const;
    // Where a point shows, in the event's normalized window coordinates (Y growing upwards);
    // NaN without a camera or viewport.
    static osg::Vec2d projectToNormalized(const osg::Vec3d& point, const osg::Camera* camera,
                                          const osgGA::GUIEventAdapter& event);
    // The pixel of the frame's point nearest to `position`.
    bool findNearestPixel(const osg::Vec3f& position, size_t& column, size_t& row) const;
    // The first of the nearest points, or kNoPoint for an empty array.
    static uint32_t findNearestPointIndex(const osg::Vec3Array& points, const osg::Vec3f& position);

private:
    DepthDataSetPtr data;
};
