// The common part of the 2-D data views: one Image per frame in an OpenGLImageViewer inside
// a scroll area, with zoom steps, fit-to-window, mouse-wheel zoom and picking of a pixel by
// left click. A subclass says which image a frame yields: its prepareUpdate writes `image`
// under `imageMutex` on a pool thread.
//
// Zoom: widget pixels per image pixel, at most 8191 / the image's larger side (integer
// division), at least what fits the image into the viewport. Steps go ..., 1/3, 1/2, 1, 2, 3,
// ...; the first frame with an image is fitted, and so is the next one after a frame
// without image; while in fit mode (at start and after a double click) every resize fits
// again, until a zoom step or wheel turn.
#pragma once

#include "Image.h"
#include "ViewBase.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include <QSize>

class OpenGLImageViewer;
class QMouseEvent;
class QResizeEvent;
class QWheelEvent;
class ScrollAreaNoMouseWheel;

class ImageView2D : public ViewBase {
    Q_OBJECT

public:
    explicit ImageView2D(QWidget* parent = nullptr);
    ~ImageView2D() override;

    QSize sizeHint() const override;
    double getZoom() const { return zoom; }
    // The image on screen (GUI thread): the one doUpdate last took, without data after a
    // frame without image.
    Image currentImage() const { return shownImage; }

signals:
    void zoomChanged(double zoom);

public slots:
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void zoom100();
    void scale(double scale);
    void setZoom(double zoom);
    void setPickedPointInfo(PickedPointInfo pickedPointInfo) override;
    void enablePointPicking(bool enable) override;
    void clearPickedPoint() override;

protected slots:
    void doUpdate(DepthDataSetPtr data) override;
    void mousePressEvent(QMouseEvent* e) override;

protected:
    QString logSource() const override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    // Guards `image` between the worker that prepares it and doUpdate.
    boost::recursive_mutex imageMutex;
    // Written by prepareUpdate on a pool thread, under imageMutex.
    Image image;

private:
    bool hasPicture() const;
    double maximumZoom() const;
    double fitZoom() const;

    // What the GUI thread reads (zoom limits, resizes, size hint, clicks): a copy that only
    // doUpdate writes, so the worker preparing the next frame never races with it.
    Image shownImage;
    DepthDataSetPtr dataSet;
    OpenGLImageViewer* viewer = nullptr;
    ScrollAreaNoMouseWheel* scrollArea = nullptr;
    double zoom = 1.0;
    bool firstImage = true;
    bool fitMode = true;
    bool pickingEnabled = true;
};
