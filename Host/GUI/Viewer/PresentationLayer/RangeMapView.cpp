#include "RangeMapView.h"

RangeMapView::RangeMapView(int colorMode, bool useRadialDistance, QWidget* parent)
    : ImageView2D(parent), colorMode(colorMode), useRadialDistance(useRadialDistance)
{
}

RangeMapView::~RangeMapView()
{
    stopUpdates();
}

void RangeMapView::setUseRadialDistance(bool val)
{
    useRadialDistance.store(val);
}

void RangeMapView::prepareUpdate(DepthDataSetPtr data)
{
    // Built (or fetched) before the lock, so the GUI thread never waits for a map.
    const bool radial = useRadialDistance.load();
    Image map;
    if (data) {
        map = colorMode == 0 ? data->getRangeMapGray8(radial) : data->getRangeMapColor(radial);
    }
    const boost::lock_guard<boost::recursive_mutex> lock(imageMutex);
    image = std::move(map);
}
