/*
 * Finds which pixel of the shown frame lies under a click. pick derives a box size from the window
 * width. findPickedPoint intersects the scene's points with a polytope around the cursor. It keeps
 * the hits within kDepthWindow of the nearest one and chooses the hit that projects closest to the
 * cursor. findNearestPixel then matches that world point to the nearest point of the frame's array
 * and asks the frame for its pixel column and row.
 */
#include "PointPicker.h"

#include "LogSourceNames.h"
#include "ReportLine.h"

#include <QObject>
#include <osg/Camera>
#include <osg/Matrixd>
#include <osg/Viewport>
#include <osgGA/GUIEventAdapter>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/PolytopeIntersector>
#include <osgViewer/View>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Half the side of the box around the cursor, in pixels of the window's width.
constexpr float kBoxPixels = 3.0f;
// Points this far behind the nearest one under the cursor belong to another surface.
constexpr double kDepthWindow = 100.0;

}  // namespace

bool PointPicker::pick(const osgGA::GUIEventAdapter& event, osgViewer::View& view, size_t& column,
                       size_t& row) const {
    if (view.getScene() == nullptr || view.getSceneData() == nullptr) {
        return false;
    }
    // The window's width spans 2 in normalized coordinates.
    const float range = event.getXmax() - event.getXmin();
    // For example, a window 640 wide gives 2 × 3 / 640 = 0.009375 normalized units on each side of
    // the cursor, which is 3 pixels. A zero width falls back to 6 units.
    const float tolerance = range == 0.0f ? 2.0f * kBoxPixels : std::fabs(2.0f * kBoxPixels / range);
    osg::Vec3f point(0.0f, 0.0f, 0.0f);
    if (!findPickedPoint(event, view, point, tolerance)) {
        return false;
    }
    return findNearestPixel(point, column, row);
}

bool PointPicker::findPickedPoint(const osgGA::GUIEventAdapter& event, osgViewer::View& view, osg::Vec3f& point,
                                  float tolerance) const {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The point starts as NaN, so every early failure leaves no usable position.
    point.set(nan, nan, nan);
    const float mx = event.getXnormalized();
    const float my = event.getYnormalized();

    osg::ref_ptr<osgUtil::PolytopeIntersector> intersector;
    try {
        // The polytope is the box around the cursor in projection coordinates, which the
        // normalized mouse position shares.
        intersector = new osgUtil::PolytopeIntersector(osgUtil::Intersector::PROJECTION, mx - tolerance,
                                                       my - tolerance, mx + tolerance, my + tolerance);
    } catch (...) {
        static const VeldoViewer::LogSourceNames sources = VeldoViewer::LogSourceNames::translated();
        VIEWER_CRITICAL_LINE(QObject::tr("PointPicker::findPickedPoint: Allocating intersector failed!"),
                             sources.view3D);
        return false;
    }
    // Only point primitives are tested, and each drawable gives at most its nearest hit.
    intersector->setPrimitiveMask(osgUtil::PolytopeIntersector::POINT_PRIMITIVES);
    intersector->setIntersectionLimit(osgUtil::Intersector::LIMIT_NEAREST);
    osgUtil::IntersectionVisitor visitor(intersector.get());
    osg::Camera* camera = view.getCamera();
    camera->accept(visitor);
    if (!intersector->containsIntersections()) {
        return false;
    }

    std::vector<osg::Vec3f> hits;
    for (const auto& intersection : intersector->getIntersections()) {
        osg::Vec3f hit = intersection.localIntersectionPoint;
        // Hits come in the drawable's local coordinates and are carried into world coordinates
        // when a matrix is present.
        if (intersection.matrix.valid()) {
            hit = hit * (*intersection.matrix);
        }
        hits.push_back(hit);
    }

    // The view matrix's translation: not the eye, but on the line of sight of the same
    // depth order for the points in front of the camera.
    const osg::Matrixd& viewMatrix = camera->getViewMatrix();
    const osg::Vec3f reference(static_cast<float>(viewMatrix(3, 0)), static_cast<float>(viewMatrix(3, 1)),
                               static_cast<float>(viewMatrix(3, 2)));
    // nearest ends as the smallest distance from the reference among all hits.
    float nearest = FLT_MAX;
    for (const osg::Vec3f& hit : hits) {
        nearest = std::min(nearest, (hit - reference).length());
    }

    size_t best = 0;
    float bestDistance = FLT_MAX;
    std::vector<osg::Vec3f> candidates;
    for (const osg::Vec3f& hit : hits) {
        // The hit at nearest always passes this test, and hits is non-empty after
        // containsIntersections, so candidates is never empty and candidates[best] is valid.
        if (static_cast<double>((hit - reference).length()) < static_cast<double>(nearest) + kDepthWindow) {
            candidates.push_back(hit);
        }
    }
    // Among the front surface's candidates, the one drawn closest to the cursor wins, compared by
    // squared normalized distance.
    for (size_t i = 0; i < candidates.size(); ++i) {
        const osg::Vec2d shown = projectToNormalized(osg::Vec3d(candidates[i]), camera, event);
        const double distance = (shown.x() - mx) * (shown.x() - mx) + (shown.y() - my) * (shown.y() - my);
        if (distance < bestDistance) {
            bestDistance = static_cast<float>(distance);
            best = i;
        }
    }
    point = candidates[best];
    return true;
}

osg::Vec2d PointPicker::projectToNormalized(const osg::Vec3d& point, const osg::Camera* camera,
                                            const osgGA::GUIEventAdapter& event) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (camera == nullptr || camera->getViewport() == nullptr) {
        return osg::Vec2d(nan, nan);
    }
    const osg::Viewport& viewport = *camera->getViewport();
    // Maps clip coordinates in [-1, 1] onto the viewport's pixels.
    const osg::Matrixd window = osg::Matrixd::translate(1.0, 1.0, 1.0) *
                                osg::Matrixd::scale(0.5 * viewport.width(), 0.5 * viewport.height(), 0.5) *
                                osg::Matrixd::translate(viewport.x(), viewport.y(), 0.0);
    const osg::Matrixd transform = camera->getViewMatrix() * camera->getProjectionMatrix() * window;
    const osg::Vec3d shown = point * transform;

    double xRange = double(event.getXmax()) - event.getXmin();
    double yRange = double(event.getYmax()) - event.getYmin();
    // A zero extent becomes 1 so the division below is always defined.
    if (xRange == 0.0) {
        xRange = 1.0;
    }
    if (yRange == 0.0) {
        yRange = 1.0;
    }
    // The widget's events count y downwards from the top of the window.
    const double x = 2.0 * (shown.x() - event.getXmin()) / xRange - 1.0;
    // shown.y counts from the viewport's bottom and is flipped by its height. For example, Ymin 0,
    // height 480 and shown.y 360 give 2 × (0 - 120) / 480 + 1 = 0.5.
    const double y = 2.0 * (event.getYmin() - (viewport.height() - shown.y())) / yRange + 1.0;
    return osg::Vec2d(x, y);
}

bool PointPicker::findNearestPixel(const osg::Vec3f& position, size_t& column, size_t& row) const {
    if (!data) {
        return false;
    }
    const osg::ref_ptr<osg::Vec3Array> points = data->getPoints();
    if (!points) {
        return false;
    }
    // kNoPoint comes back when the array is empty or no distance compares as smaller, as with a
    // NaN position.
    const uint32_t pointIndex = findNearestPointIndex(*points, position);
    if (pointIndex == kNoPoint) {
        return false;
    }
    const int32_t pixel = data->getPixelIndex(static_cast<int32_t>(pointIndex));
    // A negative index means the point maps to no pixel.
    if (pixel < 0) {
        return false;
    }
    uint64_t col = 0;
    uint64_t line = 0;
    if (!data->getPixelPosition(static_cast<uint32_t>(pixel), col, line)) {
        return false;
    }
    column = static_cast<size_t>(col);
    row = static_cast<size_t>(line);
    return true;
}

// A linear scan of all points. Squared distances are enough for comparing, and on ties the first
// index stays.
uint32_t PointPicker::findNearestPointIndex(const osg::Vec3Array& points, const osg::Vec3f& position) {
    uint32_t best = kNoPoint;
    float bestDistance = FLT_MAX;
    const size_t count = points.size();
    for (size_t i = 0; i < count; ++i) {
        const osg::Vec3f& p = points[i];
        const float dz = p.z() - position.z();
        const float dy = p.y() - position.y();
        const float dx = p.x() - position.x();
        const float distance = dz * dz + (dy * dy + dx * dx);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<uint32_t>(i);
        }
    }
    return best;
}
