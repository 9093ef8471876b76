// What the tests of the point-cloud widget and view share: the viewer's OpenGL surface
// format, white colours, where a frame's point shows in a widget, and how many pixels of a
// picture are lit.
#pragma once

#include "DepthDataSet.h"

#include <QImage>
#include <QPointF>
#include <QSurfaceFormat>
#include <osg/Camera>
#include <osg/Viewport>

#include <algorithm>
#include <cstddef>

namespace point_cloud_test {

// The format the viewer's main sets before any window exists.
inline void useViewerSurfaceFormat() {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
}

inline osg::ref_ptr<osg::Vec4Array> whiteColors(const DepthDataSetPtr& frame) {
    osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array(static_cast<unsigned int>(frame->getPoints()->size()));
    std::fill(colors->begin(), colors->end(), osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    return colors;
}

// Where a scene point shows in a widget whose camera this is, in the widget's own
// (device-independent) coordinates: view x projection x window matrix, y turned downwards.
inline QPointF widgetPositionOf(const osg::Camera& camera, const osg::Vec3f& point, qreal devicePixelRatio) {
    const osg::Viewport& viewport = *camera.getViewport();
    const osg::Vec3d window = osg::Vec3d(point) * camera.getViewMatrix() * camera.getProjectionMatrix() *
                              viewport.computeWindowMatrix();
    return QPointF(window.x() / devicePixelRatio, (viewport.height() - window.y()) / devicePixelRatio);
}

inline bool isLit(QRgb pixel) { return qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 0; }

inline size_t litPixels(const QImage& image) {
    size_t lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += isLit(image.pixel(x, y)) ? 1 : 0;
    return lit;
}

// Pixels of exactly this colour, and their centre.
struct ColorBlob {
    size_t pixels = 0;
    QPointF centre;
};

inline ColorBlob findColor(const QImage& image, QRgb color) {
    ColorBlob blob;
    double sx = 0.0, sy = 0.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) == (color & 0xFFFFFFu)) {
                ++blob.pixels;
                sx += x;
                sy += y;
            }
    if (blob.pixels > 0)
        blob.centre = QPointF(sx / double(blob.pixels), sy / double(blob.pixels));
    return blob;
}

}  // namespace point_cloud_test
