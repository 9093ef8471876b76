/*
 * Draws each frame's points with OpenSceneGraph in an OpenGL widget. prepareUpdate computes the
 * shaded range colours and stores them under the view's lock. doUpdate picks them up and hands
 * them, with the points, to the surface. The surface swaps both arrays into its one geometry and
 * schedules a repaint, and its viewer draws one frame per paintGL. The camera is placed from the
 * manipulator's home on the first frame and left there.
 */
#include "BareOsgView.h"

#include <QOpenGLWidget>
#include <osg/Geode>
#include <osg/Geometry>
#include <osgViewer/Viewer>

#include "OsgCameraManipulator.h"

// OpenSceneGraph in an OpenGL widget as its examples embed it: an embedded window, one
// viewer, one frame per paint. The camera is placed once, where the point-cloud widget's
// camera starts (its manipulator's home for the first frame), and stays there.
class BareOsgSurface : public QOpenGLWidget {
public:
    explicit BareOsgSurface(QWidget* parent) : QOpenGLWidget(parent)
    {
        // The arrays change every frame, so the geometry is dynamic, without display lists. It
        // starts with a draw count of zero, which show updates.
        geometry->setDataVariance(osg::Object::DYNAMIC);
        geometry->setUseDisplayList(false);
        geometry->setUseVertexBufferObjects(true);
        geometry->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, 0));
        geode->addDrawable(geometry.get());
        geode->getOrCreateStateSet()->setMode(GL_DEPTH_TEST, osg::StateAttribute::ON);
        geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        viewer->setSceneData(geode.get());
        viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
        viewer->getCamera()->setClearColor(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    }

    void show(const DepthDataSetPtr& data, const osg::ref_ptr<osg::Vec4Array>& colors)
    {
        const osg::ref_ptr<osg::Vec3Array> points = data->getPoints();
        current = data;
        geometry->setVertexArray(nullptr);
        geometry->setColorArray(nullptr);
        geometry->setVertexArray(points.get());
        geometry->setColorArray(colors.get(), osg::Array::BIND_PER_VERTEX);
        // The only primitive set is the DrawArrays added in the constructor, so this cast holds.
        // Its count follows the point count, and dirty marks the change.
        auto* drawArrays = static_cast<osg::DrawArrays*>(geometry->getPrimitiveSet(0));
        drawArrays->setCount(static_cast<GLsizei>(points->size()));
        drawArrays->dirty();
        // The camera is homed on the geode once, after the first frame's points are in it, so the
        // home position depends on that frame alone.
        if (!placed) {
            osg::ref_ptr<OsgCameraManipulator> home = new OsgCameraManipulator;
            home->setNode(geode.get());
            // home() takes an event adapter, so a blank one is made; the viewer serves as the
            // action adapter.
            home->home(*osg::ref_ptr<osgGA::GUIEventAdapter>(new osgGA::GUIEventAdapter), *viewer);
            viewer->getCamera()->setViewMatrix(home->getInverseMatrix());
            placed = true;
        }
        update();
    }

protected:
    void initializeGL() override
    {
        const qreal ratio = devicePixelRatioF();
        // The window and viewport use device pixels: an 800x600 widget at ratio 2 gives 1600x1200.
        // The aspect ratio below uses logical sizes, which give the same ratio.
        window = new osgViewer::GraphicsWindowEmbedded(0, 0, int(width() * ratio), int(height() * ratio));
        osg::Camera* camera = viewer->getCamera();
        camera->setGraphicsContext(window.get());
        camera->setViewport(0, 0, int(width() * ratio), int(height() * ratio));
        camera->setProjectionMatrixAsPerspective(30.0, double(width()) / height(), 1.0, 10000.0);
        viewer->realize();
    }
    void resizeGL(int w, int h) override
    {
        const qreal ratio = devicePixelRatioF();
        if (window.valid()) {
            window->resized(0, 0, int(w * ratio), int(h * ratio));
        }
    }
    void paintGL() override
    {
        // A paint that comes before initializeGL has made the window draws nothing.
        if (!window.valid()) {
            return;
        }
        // QOpenGLWidget renders into a framebuffer object of its own, which can be replaced on a
        // resize, so the window is pointed at the current one before every frame.
        window->setDefaultFboId(defaultFramebufferObject());
        viewer->frame();
    }

private:
    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    osg::ref_ptr<osgViewer::GraphicsWindowEmbedded> window;
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    DepthDataSetPtr current;
    bool placed = false;
};

BareOsgView::BareOsgView(QWidget* parent) : BaselineView(parent, QStringLiteral("3D View"))
{
    surface = new BareOsgSurface(this);
    fillWith(surface);
}

BareOsgView::~BareOsgView()
{
    stopUpdates();
}

void BareOsgView::prepareUpdate(DepthDataSetPtr data)
{
    // The colours are computed before the lock is taken, so the lock is held only for the
    // assignment.
    osg::ref_ptr<osg::Vec4Array> colors = data->getRangeColorsWithIntensity();
    std::lock_guard<std::mutex> guard(lock);
    preparedColors = colors;
}

void BareOsgView::doUpdate(DepthDataSetPtr data)
{
    osg::ref_ptr<osg::Vec4Array> colors;
    {
        std::lock_guard<std::mutex> guard(lock);
        colors = preparedColors;
    }
    // A frame without points is skipped, and the previous picture stays.
    if (data->getPoints()) {
        surface->show(data, colors);
    }
}
