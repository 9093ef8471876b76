// The drawing surface of the 2-D views: one Image stretched over the whole widget and, while
// a pixel is picked, a 9 x 9 square on it (white on colour images, red on grey ones). It
// knows nothing of frames, zoom or scrolling: the view sizes it and hands it each image.
// Colour and 8-bit grey images are drawn from the image's own buffer; 16-bit grey images
// through their high byte, into an 8-bit picture kept while the size stays. GUI thread only.
#pragma once

#include "Image.h"

#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QRect>

#include <cstdint>

class OpenGLImageViewer : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT

public:
    explicit OpenGLImageViewer(QWidget* parent = nullptr);

    // (-1, -1) is no pixel. The same pixel again schedules no repaint.
    void setPickedPixel(int32_t col, int32_t row);

public slots:
    // An image without data changes nothing; one of a type without a picture format is
    // logged ("2D View") and shows nothing.
    void setImage(Image image);
    void erasepickedPoint();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void showHighBytes();

    // Keeps the buffer that `qimage` may be built on alive.
    Image image;
    QImage qimage;
    bool wrapsBuffer = false;
    QRect pickRect;
    int32_t pickedCol = -1;
    int32_t pickedRow = -1;
};
