/*
 * Shows frames as coloured point clouds in an OSGWidget that fills the view without margins.
 * prepareUpdate runs off the GUI thread, chooses the frame's colour array by the fixed mode and
 * stores it under the lock. doUpdate then takes the stored colours and hands them, with the frame,
 * to the widget. The picking slots and the pointPicked signal pass straight through to and from
 * the widget.
 */
#include "PointCloudView.h"

#include "LogSourceNames.h"
#include "OSGWidget.h"
#include "ReportLine.h"

#include <QHBoxLayout>

#include <algorithm>
#include <mutex>

namespace {

// The values match the mode numbers the view is constructed with; any other number gives white
// points.
enum ColorMode { IntensityGrey = 1, RadialRangeColors = 2, DepthRangeColors = 3, ShadedRangeColors = 4 };

// Built once on first use and then shared by every view.
const VeldoViewer::LogSourceNames& sources() {
    static const VeldoViewer::LogSourceNames names = VeldoViewer::LogSourceNames::translated();
    return names;
}

// One opaque white colour per point, used for unknown modes.
osg::ref_ptr<osg::Vec4Array> whiteColors(size_t count) {
    osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array(static_cast<unsigned int>(count));
    std::fill(colors->begin(), colors->end(), osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    return colors;
}

}  // namespace

// The new widget becomes a child when the layout takes it.
PointCloudView::PointCloudView(int colorMode, QWidget* parent) : PointCloudView(colorMode, new OSGWidget, parent) {}

PointCloudView::PointCloudView(int colorMode, OSGWidget* widget, QWidget* parent)
    : ViewBase(parent), colorMode(colorMode), osgWidget(widget) {
    osgWidget->setMarkerColor(colorMode == IntensityGrey ? osg::Vec4(1.0f, 0.0f, 0.0f, 1.0f)
                                                         : osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    auto* layout = new QHBoxLayout;
    layout->addWidget(osgWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setLayout(layout);
    // Forwards the widget's picks, with their frame, as the view's own signal.
    connect(osgWidget, QOverload<size_t, size_t, DepthDataSetPtr>::of(&OSGWidget::pointPicked), this,
            &ViewBase::pointPicked);
}

PointCloudView::~PointCloudView() {
    // No worker may prepare colours for a view being taken apart.
    stopUpdates();
}

void PointCloudView::prepareUpdate(DepthDataSetPtr data) {
    if (!data) {
        return;
    }
    // A frame without points returns early and leaves the previously prepared colours in place.
    const osg::ref_ptr<osg::Vec3Array> points = data->getPoints();
    if (!points) {
        return;
    }
    osg::ref_ptr<osg::Vec4Array> colors;
    switch (colorMode) {
    case IntensityGrey:
        colors = data->getIntensityColors();
        break;
    case RadialRangeColors:
        colors = data->getRangeColors(true);
        break;
    case DepthRangeColors:
        colors = data->getRangeColors(false);
        break;
    case ShadedRangeColors:
        colors = data->getRangeColorsWithIntensity();
        break;
    default:
        colors = whiteColors(points->size());
        break;
    }
    // The lock is held only for the swap of the pointer, not while the colours are built.
    std::lock_guard<boost::recursive_mutex> guard(lock);
    preparedColors = colors;
}

void PointCloudView::doUpdate(DepthDataSetPtr data) {
    // A null frame is allowed here; it still takes the prepared colours but updates nothing.
    const osg::ref_ptr<osg::Vec3Array> points = data ? data->getPoints() : nullptr;
    osg::ref_ptr<osg::Vec4Array> colors;
    {
        std::lock_guard<boost::recursive_mutex> guard(lock);
        colors = preparedColors;
    }
    if (!points) {
        return;
    }
    try {
        // Exceptions from the widget are logged instead of leaving the slot.
        osgWidget->updateGeometry(data, colors);
    } catch (...) {
        VIEWER_CRITICAL_LINE(tr("PointCloudView::doUpdate: Attaching or Updating Geometry failed!"), sources().view3D);
    }
}

void PointCloudView::setPickedPointInfo(PickedPointInfo pickedPointInfo) {
    // The column and row are passed on unchanged, NoPixel included.
    osgWidget->setMarkerPixel(static_cast<size_t>(pickedPointInfo.getCol()),
                              static_cast<size_t>(pickedPointInfo.getRow()));
}

void PointCloudView::enablePointPicking(bool enable) { osgWidget->setPointPickingEnable(enable); }

void PointCloudView::clearPickedPoint() { osgWidget->clearPickedPoint(); }

QString PointCloudView::logSource() const { return sources().view3D; }
