/*
 * Takes each frame's intensity image, or an empty image when no data set arrives, and swaps it in
 * under the view's lock.
 */
#include "IntensityImageView.h"

IntensityImageView::IntensityImageView(QWidget* parent) : ImageView2D(parent) {}

IntensityImageView::~IntensityImageView()
{
    stopUpdates();
}

void IntensityImageView::prepareUpdate(DepthDataSetPtr data)
{
    Image intensity = data ? data->getIntensityImage() : Image();
    const boost::lock_guard<boost::recursive_mutex> lock(imageMutex);
    image = std::move(intensity);
}
