// The 2-D view of each frame's range map: 8-bit grey (colour mode 0) or colour (any other
// mode), of z or of the radial distance. The maps are the frame's own, built once per frame
// and shared with every other user of it.
#pragma once

#include "ImageView2D.h"

#include <atomic>

class RangeMapView : public ImageView2D {
    Q_OBJECT

public:
    RangeMapView(int colorMode, bool useRadialDistance, QWidget* parent = nullptr);
    ~RangeMapView() override;

    void prepareUpdate(DepthDataSetPtr data) override;
    int getColorMode() const { return colorMode; }
    bool getUseRadialDistance() const { return useRadialDistance.load(); }

public slots:
    // The picture on screen stays; the next frame the view accepts is mapped with it.
    void setUseRadialDistance(bool val);

private:
    const int colorMode;
    // Written on the GUI thread, read by the worker preparing the next frame.
    std::atomic<bool> useRadialDistance;
};
