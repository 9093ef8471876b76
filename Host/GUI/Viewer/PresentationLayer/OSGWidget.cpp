#include "OSGWidget.h"

#include "OsgCameraManipulator.h"
#include "OsgView.h"
#include "PickEventHandler.h"
#include "PointColorBytes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <osg/Camera>
#include <osg/ColorMask>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Notify>
#include <osg/Point>
#include <osg/PrimitiveSet>
#include <osg/StateSet>
#include <osgGA/EventQueue>
#include <osgViewer/CompositeViewer>
#include <osgViewer/GraphicsWindow>

#include <stdexcept>

namespace {

constexpr float kMarkerSize = 7.5f;
constexpr unsigned int kMarkerBin = 1000;
constexpr double kFieldOfViewDegrees = 30.0;
constexpr double kNearPlane = 1.0;
constexpr double kFarPlane = 10000.0;
constexpr int kMinimumSide = 100;

int scaled(int value, qreal ratio) { return static_cast<int>(value * ratio); }

// OSG numbers the buttons 1 left, 2 middle, 3 right.
unsigned int osgButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 0;
    }
}

// Keys OSG knows by its own codes; 0 for the others.
int osgNavigationKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Home:
        return osgGA::GUIEventAdapter::KEY_Home;
    case Qt::Key_End:
        return osgGA::GUIEventAdapter::KEY_End;
    case Qt::Key_Left:
        return osgGA::GUIEventAdapter::KEY_Left;
    case Qt::Key_Up:
        return osgGA::GUIEventAdapter::KEY_Up;
    case Qt::Key_Right:
        return osgGA::GUIEventAdapter::KEY_Right;
    case Qt::Key_Down:
        return osgGA::GUIEventAdapter::KEY_Down;
    case Qt::Key_PageUp:
        return osgGA::GUIEventAdapter::KEY_Page_Up;
    case Qt::Key_PageDown:
        return osgGA::GUIEventAdapter::KEY_Page_Down;
    default:
        return 0;
    }
}

osg::DrawArrays* firstDrawArrays(osg::Geometry& geometry) {
    return static_cast<osg::DrawArrays*>(geometry.getPrimitiveSet(0));
}

// Sets a flag for the life of a scope, also when the scope is left by an exception.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag(flag) { flag = true; }
    ~FlagScope() { flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag;
};

}  // namespace

OSGWidget::OSGWidget(QWidget* parent, Qt::WindowFlags flags)
    : QOpenGLWidget(parent, flags),
      pointGeometry(new osg::Geometry),
      drawnPoints(new osg::Vec3Array),
      drawnColors(new osg::Vec4ubArray),
      graphicsWindow(new osgViewer::GraphicsWindowEmbedded(
          scaled(x(), devicePixelRatioF()), scaled(y(), devicePixelRatioF()), scaled(width(), devicePixelRatioF()),
          scaled(height(), devicePixelRatioF()))),
      viewer(new osgViewer::CompositeViewer),
      geode(new osg::Geode),
      camera(new osg::Camera),
      view(new OsgView),
      pickHandler(new PickEventHandler(this)) {
    view->setEventHandlerCallee(this);
    drawnColors->setNormalize(true);
    pointGeometry->setVertexArray(drawnPoints.get());
    pointGeometry->setColorArray(drawnColors.get(), osg::Array::BIND_PER_VERTEX);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    osg::setNotifyLevel(osg::WARN);
}

OSGWidget::~OSGWidget() {
    // The scene's OpenGL objects belong to this widget's context: they are deleted while it
    // is current, not left to a later context that gets the same OSG context number.
    const bool current = isValid();
    if (current) {
        makeCurrent();
    }
    viewer->removeView(view.get());
    if (current) {
        graphicsWindow->close(true);
        doneCurrent();
    }
    pickHandler = nullptr;
    view = nullptr;
    camera = nullptr;
    geode = nullptr;
    markerStateSet = nullptr;
    sceneStateSet = nullptr;
    markerGeometry = nullptr;
    pointGeometry = nullptr;
    drawnPoints = nullptr;
    drawnColors = nullptr;
    viewer = nullptr;
    graphicsWindow = nullptr;
}

QSize OSGWidget::sizeHint() const { return QSize(640, 480); }

void OSGWidget::updateGeometry(DepthDataSetPtr data, osg::ref_ptr<osg::Vec4Array> colors) {
    if (!data) {
        return;
    }
    const osg::ref_ptr<osg::Vec3Array> points = data->getPoints();
    if (!points) {
        return;
    }
    shownData = data;
    copyIntoDrawnArrays(*points, colors.get());
    pointGeometry->dirtyBound();
    if (!initialized) {
        // The camera's home is computed from the first scene's bound. A frame without any
        // valid point (a lens cap, everything out of range, a camera warming up) has none,
        // and would put the eye onto the centre of nothing until the user went home.
        if (points->empty()) {
            return;
        }
        setupScene(static_cast<unsigned int>(points->size()));
    }
    osg::DrawArrays* drawArrays = firstDrawArrays(*pointGeometry);
    drawArrays->setCount(static_cast<GLsizei>(points->size()));
    drawArrays->dirty();
    update();
}

void OSGWidget::copyIntoDrawnArrays(const osg::Vec3Array& points, const osg::Vec4Array* colors) {
    // The scene draws arrays of its own, written here on the GUI thread only: their buffer
    // object keeps its size from frame to frame and is refilled in place, where a frame's own
    // arrays would need a new one each (and a buffer object shared with a frame would be
    // changed by whichever thread drops that frame last). Colours go in as bytes, a quarter
    // of the floats for OpenGL to take in.
    const size_t count = points.size();
    drawnPoints->assign(points.begin(), points.end());
    drawnPoints->dirty();
    if (colors != nullptr && colors->size() >= count) {
        toColorBytes(*colors, count, *drawnColors);
    } else {
        drawnColors->assign(count, osg::Vec4ub(255, 255, 255, 255));
    }
    drawnColors->dirty();
}

void OSGWidget::setupScene(unsigned int pointCount) {
    const qreal ratio = devicePixelRatioF();
    if (pointGeometry->getNumPrimitiveSets() == 0) {
        pointGeometry->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, static_cast<GLsizei>(pointCount)));
    }
    pointGeometry->setDataVariance(osg::Object::DYNAMIC);
    pointGeometry->setUseDisplayList(false);
    pointGeometry->setUseVertexBufferObjects(true);
    if (!geode->containsDrawable(pointGeometry.get()) && !geode->addDrawable(pointGeometry.get())) {
        throw std::runtime_error("Adding Drawable failed!");
    }
    sceneStateSet = geode->getOrCreateStateSet();
    sceneStateSet->setMode(GL_DEPTH_TEST, osg::StateAttribute::ON);
    sceneStateSet->setMode(GL_LIGHTING, osg::StateAttribute::OFF);

    camera->setViewport(0, 0, scaled(width(), ratio), scaled(height(), ratio));
    camera->setClearColor(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    camera->setProjectionMatrixAsPerspective(kFieldOfViewDegrees,
                                             static_cast<double>(static_cast<float>(width()) / static_cast<float>(height())),
                                             kNearPlane, kFarPlane);
    camera->setGraphicsContext(graphicsWindow.get());

    view->addEventHandler(pickHandler.get());
    view->setCamera(camera.get());
    view->setSceneData(geode.get());
    // The manipulator's home, computed from this frame's points, is the first view.
    view->setCameraManipulator(new OsgCameraManipulator, true);

    viewer->addView(view.get());
    viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    viewer->realize();

    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(kMinimumSide, kMinimumSide);
    setAttribute(Qt::WA_MouseTracking);
    initialized = true;
}

void OSGWidget::setPointPickingEnable(bool enable) { pickHandler->setEnabled(enable); }

void OSGWidget::home() {
    if (!initialized) {
        return;
    }
    osgViewer::ViewerBase::Views views;
    viewer->getViews(views);
    for (osgViewer::View* each : views) {
        each->home();
    }
}

void OSGWidget::onResize(int width, int height) {
    if (!initialized) {
        return;
    }
    osgViewer::ViewerBase::Cameras cameras;
    viewer->getCameras(cameras);
    if (!cameras.empty()) {
        cameras.front()->setViewport(0, 0, width, height);
    }
}

void OSGWidget::pointPicked(size_t u, size_t v) { emit pointPicked(u, v, shownData); }

void OSGWidget::requestRedraw() {
    if (!painting) {
        update();
    }
}

DepthDataSetPtr OSGWidget::depthData() { return shownData; }

// ---- Input -------------------------------------------------------------------------------

osgGA::EventQueue* OSGWidget::getEventQueue() const {
    osgGA::EventQueue* queue = graphicsWindow->getEventQueue();
    if (queue == nullptr) {
        throw std::runtime_error("Unable to obtain valid event queue");
    }
    return queue;
}

void OSGWidget::setKeyboardModifiers(osgGA::EventQueue& queue, Qt::KeyboardModifiers modifiers) const {
    unsigned int mask = 0;
    if (modifiers & Qt::ShiftModifier) {
        mask |= osgGA::GUIEventAdapter::MODKEY_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        mask |= osgGA::GUIEventAdapter::MODKEY_CTRL;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= osgGA::GUIEventAdapter::MODKEY_ALT;
    }
    queue.getCurrentEventState()->setModKeyMask(mask);
}

void OSGWidget::processEvents() {
    viewer->advance(USE_REFERENCE_TIME);
    viewer->eventTraversal();
}

void OSGWidget::mousePressEvent(QMouseEvent* event) {
    osgGA::EventQueue* queue = getEventQueue();
    setKeyboardModifiers(*queue, event->modifiers());
    const qreal ratio = devicePixelRatioF();
    queue->mouseButtonPress(static_cast<float>(qRound(event->localPos().x()) * ratio),
                            static_cast<float>(qRound(event->localPos().y()) * ratio), osgButton(event->button()));
    processEvents();
}

void OSGWidget::mouseReleaseEvent(QMouseEvent* event) {
    osgGA::EventQueue* queue = getEventQueue();
    setKeyboardModifiers(*queue, event->modifiers());
    const qreal ratio = devicePixelRatioF();
    queue->mouseButtonRelease(static_cast<float>(qRound(event->localPos().x()) * ratio),
                              static_cast<float>(qRound(event->localPos().y()) * ratio), osgButton(event->button()));
    processEvents();
}

void OSGWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    osgGA::EventQueue* queue = getEventQueue();
    setKeyboardModifiers(*queue, event->modifiers());
    const qreal ratio = devicePixelRatioF();
    queue->mouseDoubleButtonPress(static_cast<float>(qRound(event->localPos().x()) * ratio),
                                  static_cast<float>(qRound(event->localPos().y()) * ratio),
                                  osgButton(event->button()));
    processEvents();
}

void OSGWidget::mouseMoveEvent(QMouseEvent* event) {
    osgGA::EventQueue* queue = getEventQueue();
    setKeyboardModifiers(*queue, event->modifiers());
    const qreal ratio = devicePixelRatioF();
    queue->mouseMotion(static_cast<float>(qRound(event->localPos().x()) * ratio),
                       static_cast<float>(qRound(event->localPos().y()) * ratio));
    processEvents();
}

void OSGWidget::wheelEvent(QWheelEvent* event) {
    osgGA::EventQueue* queue = getEventQueue();
    setKeyboardModifiers(*queue, event->modifiers());
    event->accept();
    queue->mouseScroll(event->angleDelta().y() > 0 ? osgGA::GUIEventAdapter::SCROLL_UP
                                                   : osgGA::GUIEventAdapter::SCROLL_DOWN);
    processEvents();
}

void OSGWidget::keyPressEvent(QKeyEvent* event) {
    osgGA::EventQueue* queue = getEventQueue();
    setKeyboardModifiers(*queue, event->modifiers());
    const int qtKey = event->key();
    // Digits set the point size and never reach the camera manipulator.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        setPointSize(qtKey - Qt::Key_0);
        return;
    }
    int key = osgNavigationKey(qtKey);
    if (key == 0) {
        const QByteArray text = event->text().toLocal8Bit();
        key = text.isEmpty() ? 0 : static_cast<int>(static_cast<signed char>(text.at(0)));
    }
    queue->keyPress(key);
    processEvents();
}

void OSGWidget::setPointSize(int digit) {
    // The geode's state set is the scene's; asking for it before the first frame keeps
    // the size for the scene to come.
    osg::StateSet* stateSet = geode->getOrCreateStateSet();
    if (digit == 0) {
        stateSet->setAttribute(new osg::Point, osg::StateAttribute::OFF);
    } else {
        stateSet->setAttribute(new osg::Point(static_cast<float>(digit)), osg::StateAttribute::ON);
    }
    update();
}

void OSGWidget::resizeGL(int width, int height) {
    const qreal ratio = devicePixelRatioF();
    const int left = qRound(x() * ratio);
    const int top = qRound(y() * ratio);
    const int scaledWidth = qRound(x() * ratio + width * ratio) - left;
    const int scaledHeight = qRound(y() * ratio + height * ratio) - top;
    getEventQueue()->windowResize(left, top, scaledWidth, scaledHeight);
    graphicsWindow->resized(left, top, scaledWidth, scaledHeight);
    onResize(scaledWidth, scaledHeight);
}

// ---- Painting ----------------------------------------------------------------------------

void OSGWidget::paintEvent(QPaintEvent* /*event*/) { renderNow(); }

void OSGWidget::renderNow() {
    // Without its OpenGL context (never shown yet) there is nothing to draw into.
    if (!isValid()) {
        return;
    }
    FlagScope scope(painting);
    makeCurrent();
    paintGL();
    doneCurrent();
}

void OSGWidget::paintGL() {
    if (!initialized) {
        return;
    }
    // Qt recreates the widget's framebuffer on resizes; OSG binds "the default" one when it
    // leaves a render-to-texture camera, so it must know which one that is now.
    graphicsWindow->setDefaultFboId(defaultFramebufferObject());
    updateMarker();
    viewer->updateTraversal();
    viewer->renderingTraversals();
}

// ---- Pick marker -------------------------------------------------------------------------

void OSGWidget::createMarker() {
    markerGeometry = new osg::Geometry;
    markerGeometry->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, 1));
    osg::StateSet* stateSet = markerGeometry->getOrCreateStateSet();
    stateSet->setAttribute(new osg::Point(kMarkerSize), osg::StateAttribute::ON);
    stateSet->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    stateSet->setAttributeAndModes(new osg::Depth(osg::Depth::ALWAYS, 0.0, 1.0, true), osg::StateAttribute::ON);
    stateSet->setRenderBinDetails(kMarkerBin, "RenderBin", osg::StateSet::USE_RENDERBIN_DETAILS);
    markerStateSet = stateSet;
    setMarkerVisible(markerVisible, true);
    geode->addDrawable(markerGeometry.get());
}

void OSGWidget::setMarkerVisible(bool visible, bool force) {
    if (!markerStateSet) {
        createMarker();
    }
    if (!force && visible == markerVisible) {
        return;
    }
    markerVisible = visible;
    // A hidden marker is still drawn, with every colour channel masked.
    markerStateSet->setAttribute(new osg::ColorMask(visible, visible, visible, visible));
}

void OSGWidget::updateMarker() {
    bool visible = markerVisible;
    const osg::ref_ptr<osg::Vec3Array> points = shownData ? shownData->getPoints() : nullptr;
    const uint64_t column = static_cast<uint64_t>(static_cast<int64_t>(markerColumn));
    const uint64_t row = static_cast<uint64_t>(static_cast<int64_t>(markerRow));
    if (visible && markerGeometry && points && column < shownData->getWidth() && row < shownData->getHeight()) {
        osg::ref_ptr<osg::Vec3Array> vertex = new osg::Vec3Array(1);
        (*vertex)[0] = shownData->getPoint(column, row);
        markerGeometry->setVertexArray(vertex.get());
        osg::ref_ptr<osg::Vec4Array> color = new osg::Vec4Array(1);
        (*color)[0] = markerColor;
        markerGeometry->setColorArray(color.get(), osg::Array::BIND_PER_VERTEX);
        osg::DrawArrays* drawArrays = firstDrawArrays(*markerGeometry);
        drawArrays->setCount(1);
        drawArrays->dirty();
    } else {
        visible = false;
    }
    setMarkerVisible(visible, false);
}

void OSGWidget::setMarkerPixel(size_t column, size_t row) {
    if (static_cast<uint64_t>(static_cast<int64_t>(markerColumn)) == column &&
        static_cast<uint64_t>(static_cast<int64_t>(markerRow)) == row) {
        return;
    }
    markerColumn = static_cast<int32_t>(column);
    markerRow = static_cast<int32_t>(row);
    if (!markerStateSet) {
        createMarker();
    }
    setMarkerVisible(true, false);
    update();
}

void OSGWidget::clearPickedPoint() {
    // Forgetting the pixel lets a new pick of the same one show the marker again.
    markerColumn = -1;
    markerRow = -1;
    setMarkerVisible(false, false);
    // Rendering into the widget's framebuffer alone leaves the window showing the marker:
    // repaint() renders at once and has the window show the new picture.
    repaint();
}
