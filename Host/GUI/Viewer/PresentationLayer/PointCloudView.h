// The data view that shows each frame as a coloured 3-D point cloud. The colours are prepared
// on the worker pool, by a colour mode fixed for the view's life:
//   1  intensity grey                      3  colour range map of z
//   2  colour range map of the radial      4  colour range map of z, shaded by the intensity
//      distance                            other  white
// Modes 1 to 4 use the frame's own arrays, built once per frame and shared with every other
// view of it; the GUI thread only swaps arrays into the scene. The pick marker is red in
// mode 1 (grey points) and white otherwise.
#pragma once

#include "ViewBase.h"

#include <boost/thread/recursive_mutex.hpp>
#include <osg/Array>
#include <osg/ref_ptr>

class OSGWidget;

class PointCloudView : public ViewBase {
    Q_OBJECT

public:
    explicit PointCloudView(int colorMode, QWidget* parent = nullptr);
    ~PointCloudView() override;

    int getColorMode() const { return colorMode; }
    void prepareUpdate(DepthDataSetPtr data) override;

public slots:
    void setPickedPointInfo(PickedPointInfo pickedPointInfo) override;
    void enablePointPicking(bool enable) override;
    void clearPickedPoint() override;

protected slots:
    void doUpdate(DepthDataSetPtr data) override;

protected:
    // A view around a given widget, which it takes as its child.
    PointCloudView(int colorMode, OSGWidget* widget, QWidget* parent);

    QString logSource() const override;

private:
    const int colorMode;
    OSGWidget* osgWidget;
    // The colours of the frame in flight, from the worker to the GUI thread.
    osg::ref_ptr<osg::Vec4Array> preparedColors;
    boost::recursive_mutex lock;
};
