/*
 * Shows the latest prepared image in an OpenGL viewer inside a scroll area, with the view sizing
 * the viewer itself. doUpdate copies the worker's image under the mutex. setZoom clamps a
 * requested zoom between the fit and the size limit, resizes the viewer and keeps the viewport
 * centre; the zoom slots and mouse events all go through setZoom. A left click maps the widget
 * position back to a pixel of the frame's data set.
 */
#include "ImageView2D.h"

#include "LogSourceNames.h"
#include "MouseWheelIgnorer.h"
#include "OpenGLImageViewer.h"
#include "ScrollAreaNoMouseWheel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Upper bound on the viewer's side in widget pixels, which maximumZoom divides by the image's
// larger side.
constexpr uint64_t kLargestViewerSide = 8191;

// The largest integer not above a + 0.5.
double roundHalfUp(double a)
{
    return std::floor(a + 0.5);
}

}  // namespace

ImageView2D::ImageView2D(QWidget* parent)
    : ViewBase(parent), image(Image::Mono8, 640, 480), shownImage(image)
{
    viewer = new OpenGLImageViewer(this);
    scrollArea = new ScrollAreaNoMouseWheel(this);
    scrollArea->setBackgroundRole(QPalette::Dark);
    scrollArea->setWidgetResizable(true);
    scrollArea->setWidget(viewer);
    scrollArea->setStyleSheet(QStringLiteral("background-color:transparent;"));
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The view sizes the image widget itself.
    scrollArea->setWidgetResizable(false);
    scrollArea->setContentsMargins(0, 0, 0, 0);
    viewer->setContentsMargins(0, 0, 0, 0);
    viewer->installEventFilter(new MouseWheelIgnorer(viewer));
    viewer->setImage(shownImage);

    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scrollArea);
    setLayout(layout);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMouseTracking(true);
    viewer->setMouseTracking(true);
    scrollArea->setMouseTracking(true);
}

ImageView2D::~ImageView2D()
{
    stopUpdates();
}

QString ImageView2D::logSource() const
{
    static const VeldoViewer::LogSourceNames sources = VeldoViewer::LogSourceNames::translated();
    return sources.view2D;
}

QSize ImageView2D::sizeHint() const
{
    return QSize(static_cast<int>(shownImage.getWidth()), static_cast<int>(shownImage.getHeight()));
}

bool ImageView2D::hasPicture() const
{
    return shownImage.getData() != nullptr && shownImage.getWidth() > 0 && shownImage.getHeight() > 0;
}

double ImageView2D::maximumZoom() const
{
    // Integer division happens before the conversion: a 640 by 480 image gives 8191 / 640 = 12,
    // not 12.8.
    return static_cast<double>(kLargestViewerSide / std::max(shownImage.getWidth(), shownImage.getHeight()));
}

double ImageView2D::fitZoom() const
{
    const QSize viewport = scrollArea->maximumViewportSize();
    // The smaller ratio makes the whole image fit: an 800 by 500 viewport and a 640 by 480 image
    // give min(1.04, 1.25) = 1.04.
    return std::min(static_cast<double>(viewport.height()) / static_cast<double>(shownImage.getHeight()),
                    static_cast<double>(viewport.width()) / static_cast<double>(shownImage.getWidth()));
}

void ImageView2D::setZoom(double requested)
{
    double next = requested;
    if (hasPicture()) {
        const double largest = maximumZoom();
        const double fitting = fitZoom();
        // The upper limit is tested first. So when fitting exceeds the limit, a larger request
        // ends at the limit and a smaller one at the fit.
        if (requested > largest) {
            next = largest;
        } else if (fitting > requested) {
            next = fitting;
        }
    }
    // A collapsed viewport fits at 0, and nothing divides by a zoom of 0 or NaN.
    if (!std::isfinite(next) || next <= 0.0) {
        next = zoom;
    }
    const double previous = zoom;
    zoom = next;
    if (hasPicture()) {
        viewer->resize(static_cast<int>(static_cast<double>(shownImage.getWidth()) * zoom),
                       static_cast<int>(static_cast<double>(shownImage.getHeight()) * zoom));
        // The image point at the centre of the viewport stays there.
        for (QScrollBar* bar : {scrollArea->horizontalScrollBar(), scrollArea->verticalScrollBar()}) {
            const double value = bar->value();
            const double page = bar->pageStep();
            // Scales the content coordinate at the viewport centre by the zoom ratio. Example:
            // value 100, page 200, zoom 1 to 2 gives 2 * (100 + 100 * 0.5) = 300, so the old
            // centre 200 becomes 400, again in the middle.
            bar->setValue(static_cast<int>((zoom / previous) * (value + 0.5 * page * (1.0 - previous / zoom))));
        }
    }
    emit zoomChanged(zoom);
}

void ImageView2D::zoomIn()
{
    fitMode = false;
    const double z = zoom;
    if (z >= 1.0) {
        // At 1 or more, steps to the next whole number: 1.4 gives 2, and 2.6 gives 4.
        setZoom(roundHalfUp(z) + 1.0);
        return;
    }
    const double n = roundHalfUp(1.0 / z);
    // Below 1, steps to the next larger 1/n: 1/3 gives 1/2, and 1/2 gives 1.
    setZoom(n == 1.0 ? 1.0 : 1.0 / (n - 1.0));
}

void ImageView2D::zoomOut()
{
    fitMode = false;
    const double z = zoom;
    if (z >= 2.0) {
        // From 2 up, steps down to a whole number. Below 2 it goes to 1/(n+1): 1 gives 1/2, and
        // 1.5 gives 1/2, since 1/1.5 rounds to 1.
        setZoom(roundHalfUp(z) - 1.0);
    } else {
        setZoom(1.0 / (roundHalfUp(1.0 / z) + 1.0));
    }
}

void ImageView2D::zoomToFit()
{
    if (hasPicture()) {
        setZoom(fitZoom());
    }
}

void ImageView2D::zoom100()
{
    setZoom(1.0);
}

void ImageView2D::scale(double factor)
{
    setZoom(factor * zoom);
}

void ImageView2D::setPickedPointInfo(PickedPointInfo pickedPointInfo)
{
    viewer->setPickedPixel(static_cast<int32_t>(pickedPointInfo.getCol()),
                           static_cast<int32_t>(pickedPointInfo.getRow()));
}

void ImageView2D::enablePointPicking(bool enable)
{
    pickingEnabled = enable;
}

void ImageView2D::clearPickedPoint()
{
    viewer->erasepickedPoint();
}

void ImageView2D::doUpdate(DepthDataSetPtr data)
{
    Image prepared;
    {
        const boost::lock_guard<boost::recursive_mutex> lock(imageMutex);
        // Only the copy is made under the lock, so the worker can prepare the next frame while
        // this one is shown.
        prepared = image;
    }
    if (prepared.getData() == nullptr) {
        // The last picture stays on screen; picking waits for the next frame, which is fitted.
        viewer->setImage(Image());
        shownImage = Image();
        dataSet.reset();
        firstImage = true;
        return;
    }
    shownImage = std::move(prepared);
    viewer->setImage(shownImage);
    dataSet = std::move(data);
    if (!hasPicture()) {
        return;
    }
    if (firstImage) {
        firstImage = false;
        setZoom(fitZoom());
    } else if (viewer->width() != static_cast<int>(shownImage.getWidth()) ||
               viewer->height() != static_cast<int>(shownImage.getHeight())) {
        // Sizes the image widget to this image at the current zoom.
        setZoom(zoom);
    }
}

void ImageView2D::mousePressEvent(QMouseEvent* e)
{
    if (!pickingEnabled || e->button() != Qt::LeftButton) {
        return;
    }
    const QPoint position = e->pos();
    const int hs = scrollArea->horizontalScrollBar()->value();
    const int vs = scrollArea->verticalScrollBar()->value();
    const int vw = viewer->width();
    const int vh = viewer->height();
    const uint64_t w = shownImage.getWidth();
    const uint64_t h = shownImage.getHeight();
    if (!dataSet || !dataSet->getPoints() || vw <= 0 || vh <= 0 || w == 0 || h == 0) {
        return;
    }
    // The rightmost widget column maps to the last image column, hence w - 1. A position left
    // of or above the picture gives no pixel.
    const double u = std::trunc(static_cast<double>(position.x() + hs) / vw * static_cast<double>(w - 1));
    const double v = std::trunc(static_cast<double>(position.y() + vs) / vh * static_cast<double>(h - 1));
    // Bounds come from the data set, the frame the pick is reported against.
    if (u < 0.0 || v < 0.0 || u >= static_cast<double>(dataSet->getWidth()) ||
        v >= static_cast<double>(dataSet->getHeight())) {
        return;
    }
    // The data set goes with the pixel, so the receiver reads the same frame the click saw.
    emit pointPicked(static_cast<size_t>(u), static_cast<size_t>(v), dataSet);
}

void ImageView2D::mouseReleaseEvent(QMouseEvent* /*e*/) {}

void ImageView2D::mouseMoveEvent(QMouseEvent* /*e*/) {}

void ImageView2D::mouseDoubleClickEvent(QMouseEvent* /*e*/)
{
    fitMode = true;
    zoomToFit();
}

void ImageView2D::wheelEvent(QWheelEvent* e)
{
    fitMode = false;
    // A positive vertical delta zooms in; any other, including 0 from a horizontal turn, zooms
    // out.
    if (e->angleDelta().y() > 0) {
        zoomIn();
    } else {
        zoomOut();
    }
    e->accept();
}

void ImageView2D::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (fitMode && hasPicture()) {
        setZoom(fitZoom());
    }
}
