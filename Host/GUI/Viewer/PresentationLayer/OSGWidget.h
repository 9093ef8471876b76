// A Qt widget that draws one point cloud with OpenSceneGraph: an OpenGL widget hosting an
// embedded OSG window, driven by a one-view viewer. Qt input goes to OSG's event queue and
// is processed at once (camera manipulator, picking); Qt drives the frame loop, so every new
// frame, marker change and OSG redraw request ends in an update of the widget.
//
// The first frame with points sets the scene up and the camera manipulator's home view of
// it, to which r or Home return. Later frames are copied into the scene's own point and
// colour arrays.
// Keys 1 to 9 set the point size, 0 restores the default. A picked pixel shows as a large
// marker point drawn over everything else.
//
// GUI thread only.
#pragma once

#include "DepthDataSet.h"
#include "EventHandlerCallee.h"

#include <QOpenGLWidget>
#include <osg/Array>
#include <osg/Vec4>
#include <osg/ref_ptr>

#include <cstddef>
#include <cstdint>

namespace osg {
class Camera;
class Geode;
class Geometry;
class StateSet;
}  // namespace osg
namespace osgGA {
class EventQueue;
}
namespace osgViewer {
class CompositeViewer;
class GraphicsWindowEmbedded;
}  // namespace osgViewer
class OsgView;
class PickEventHandler;

class OSGWidget : public QOpenGLWidget, public EventHandlerCallee {
    Q_OBJECT

public:
    explicit OSGWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~OSGWidget() override;

    // Shows a frame, one colour per valid point; all points white when there are fewer
    // colours than points. A frame without a point array is ignored.
    // Throws std::runtime_error when the scene cannot be set up.
    virtual void updateGeometry(DepthDataSetPtr data, osg::ref_ptr<osg::Vec4Array> colors);

    // The marker's colour, used from the next paint on.
    void setMarkerColor(const osg::Vec4& color) { markerColor = color; }
    // Marks a pixel of the frames shown; a pixel outside the frame hides the marker.
    void setMarkerPixel(size_t column, size_t row);

    // Puts every view of the viewer at its home position.
    virtual void home();
    virtual void onResize(int width, int height);

    QSize sizeHint() const override;
    // The scene's camera, for tools and tests that find where a point shows.
    const osg::Camera* getCamera() const { return camera.get(); }

    // EventHandlerCallee
    void pointPicked(size_t u, size_t v) override;
    void requestRedraw() override;
    DepthDataSetPtr depthData() override;

signals:
    // A click picked pixel (u, v) of the frame it was computed on.
    void pointPicked(size_t u, size_t v, DepthDataSetPtr depthData);

public slots:
    // Hides the marker, forgets its pixel and repaints at once, on the screen too.
    void clearPickedPoint();
    void setPointPickingEnable(bool enable);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    osgGA::EventQueue* getEventQueue() const;
    void setKeyboardModifiers(osgGA::EventQueue& queue, Qt::KeyboardModifiers modifiers) const;
    void processEvents();
    void renderNow();
    void copyIntoDrawnArrays(const osg::Vec3Array& points, const osg::Vec4Array* colors);
    void setupScene(unsigned int pointCount);
    void createMarker();
    void setMarkerVisible(bool visible, bool force);
    void updateMarker();
    void setPointSize(int digit);

    osg::ref_ptr<osg::Geometry> pointGeometry;
    // What the scene draws: copies of the shown frame's points and colours.
    osg::ref_ptr<osg::Vec3Array> drawnPoints;
    osg::ref_ptr<osg::Vec4ubArray> drawnColors;
    bool initialized = false;
    osg::ref_ptr<osgViewer::GraphicsWindowEmbedded> graphicsWindow;
    osg::ref_ptr<osgViewer::CompositeViewer> viewer;
    osg::ref_ptr<osg::StateSet> sceneStateSet;
    osg::ref_ptr<osg::Geometry> markerGeometry;
    osg::ref_ptr<osg::StateSet> markerStateSet;
    osg::ref_ptr<osg::Geode> geode;
    osg::ref_ptr<osg::Camera> camera;
    osg::ref_ptr<OsgView> view;
    osg::Vec4 markerColor{0.0f, 0.0f, 0.0f, 0.0f};
    bool painting = false;
    osg::ref_ptr<PickEventHandler> pickHandler;
    DepthDataSetPtr shownData;
    int32_t markerColumn = -1;
    int32_t markerRow = -1;
    bool markerVisible = false;
};
