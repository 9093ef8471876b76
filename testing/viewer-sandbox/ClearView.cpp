/*
 * A baseline view whose surface only clears to grey; each frame just schedules a repaint of it.
 */
#include "ClearView.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

namespace {

class ClearingSurface : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    using QOpenGLWidget::QOpenGLWidget;

protected:
    // The GL function table is resolved here, once the widget's context exists.
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override
    {
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

}  // namespace

ClearView::ClearView(QWidget* parent) : BaselineView(parent, QStringLiteral("2D View"))
{
    surface = new ClearingSurface(this);
    fillWith(surface);
}

// The frame's content is ignored; only the repaint counts.
void ClearView::doUpdate(DepthDataSetPtr /*data*/)
{
    surface->update();
}
