/*
 * Hands each frame's confidence image to the 2-D view, or an empty image for a null frame.
 */
#include "ConfidenceMapView.h"

ConfidenceMapView::ConfidenceMapView(QWidget* parent) : ImageView2D(parent) {}

ConfidenceMapView::~ConfidenceMapView()
{
    stopUpdates();
}

void ConfidenceMapView::prepareUpdate(DepthDataSetPtr data)
{
    // Fetched outside the lock, so only the move is held under it.
    Image confidence = data ? data->getConfidenceImage() : Image();
    const boost::lock_guard<boost::recursive_mutex> lock(imageMutex);
    image = std::move(confidence);
}
