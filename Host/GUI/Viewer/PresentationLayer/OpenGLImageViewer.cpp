/*
 * Draws the last image given to setImage stretched over the whole widget, with a small square over
 * the picked pixel. setImage chooses how the picture is made: colour and 8-bit grey images are
 * wrapped by qimage without a copy, while 16-bit grey images are reduced by showHighBytes into an
 * 8-bit picture that qimage owns. The image member keeps the wrapped buffer alive. paintGL reads
 * only qimage, image's pixel type and the picked pixel, so every setter ends in update() to
 * schedule a repaint.
 */
#include "OpenGLImageViewer.h"

#include "LogSourceNames.h"
#include "ViewerLog.h"

#include <QPainter>

#include <cstring>

namespace {

// Only types whose bytes QImage can show as they are get a format; Mono16 and any other type give
// Format_Invalid.
QImage::Format pictureFormat(Image::PixelType type)
{
    switch (type) {
    case Image::RGB8:
        return QImage::Format_RGB888;
    case Image::RGBA8:
        return QImage::Format_RGBA8888;
    case Image::Mono8:
        return QImage::Format_Grayscale8;
    default:
        return QImage::Format_Invalid;
    }
}

}  // namespace

OpenGLImageViewer::OpenGLImageViewer(QWidget* parent) : QOpenGLWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setContentsMargins(0, 0, 0, 0);
}

void OpenGLImageViewer::setPickedPixel(int32_t col, int32_t row)
{
    // Picking the same pixel again schedules no repaint.
    if (col == pickedCol && row == pickedRow) {
        return;
    }
    pickedCol = col;
    pickedRow = row;
    update();
}

void OpenGLImageViewer::erasepickedPoint()
{
    // Both coordinates set to -1 are what paintGL reads as no pixel.
    pickedCol = -1;
    pickedRow = -1;
    update();
}

void OpenGLImageViewer::setImage(Image newImage)
{
    if (newImage.getData() == nullptr) {
        return;
    }
    image = std::move(newImage);
    const int width = static_cast<int>(image.getWidth());
    const int height = static_cast<int>(image.getHeight());
    if (image.getPixelType() == Image::Mono16) {
        showHighBytes();
    } else if (const QImage::Format format = pictureFormat(image.getPixelType()); format != QImage::Format_Invalid) {
        // Rows of an Image start on 4-byte boundaries, as QImage expects without a row length.
        qimage = QImage(static_cast<const uchar*>(image.getData()), width, height, format);
        wrapsBuffer = true;
    } else {
        static const VeldoViewer::LogSourceNames sources = VeldoViewer::LogSourceNames::translated();
        postLogMessage(VeldoViewer::Error, sources.view2D, tr("Unsupported or undefined image format"));
        qimage = QImage();
        wrapsBuffer = false;
    }
    update();
}

// When qimage is already an owned grey picture of the same size, it is refilled in place rather
// than reallocated.
void OpenGLImageViewer::showHighBytes()
{
    const int width = static_cast<int>(image.getWidth());
    const int height = static_cast<int>(image.getHeight());
    // A picture that wraps an image buffer, or has a different format or size, is replaced by a
    // new one it owns.
    if (wrapsBuffer || qimage.format() != QImage::Format_Grayscale8 || qimage.width() != width ||
        qimage.height() != height) {
        qimage = QImage(width, height, QImage::Format_Grayscale8);
    }
    wrapsBuffer = false;
    const uint8_t* source = image.getData();
    const uint64_t stride = image.getStride();
    for (int row = 0; row < height; ++row) {
        // Each row starts at its stride, so any padding at the end of a source row is skipped.
        const uint8_t* in = source + static_cast<uint64_t>(row) * stride;
        uchar* out = qimage.scanLine(row);
        for (int col = 0; col < width; ++col) {
            uint16_t value;
            // memcpy reads the 16-bit value whatever the alignment of the address; shifting by 8
            // keeps the high byte, so 0x1234 becomes 0x12.
            std::memcpy(&value, in + 2 * col, sizeof value);
            out[col] = static_cast<uchar>(value >> 8);
        }
    }
}

void OpenGLImageViewer::initializeGL()
{
    initializeOpenGLFunctions();
}

void OpenGLImageViewer::paintGL()
{
    if (!isValid() || qimage.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QRect(0, 0, width(), height()), qimage, QRect(0, 0, qimage.width(), qimage.height()));
    if (pickedCol == -1 && pickedRow == -1) {
        return;
    }
    // Image pixels are scaled to widget pixels: for an image 320 wide in a widget 640 wide, sx is
    // 2, so column 10 gives cx 20 and the square spans 16 to 24, nine pixels because QRect built
    // from two points includes both.
    const float sx = static_cast<float>(width()) / static_cast<float>(qimage.width());
    const float sy = static_cast<float>(height()) / static_cast<float>(qimage.height());
    const float cx = static_cast<float>(pickedCol) * sx;
    const float cy = static_cast<float>(pickedRow) * sy;
    pickRect = QRect(QPoint(static_cast<int>(cx - 4), static_cast<int>(cy - 4)),
                     QPoint(static_cast<int>(cx + 4), static_cast<int>(cy + 4)));
    painter.setOpacity(1.0);
    // Other pixel types keep the painter's default brush.
    switch (image.getPixelType()) {
    case Image::RGB8:
    case Image::RGBA8:
        painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        break;
    case Image::Mono8:
    case Image::Mono16:
        painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));
        break;
    default:
        break;
    }
    painter.fillRect(pickRect, painter.brush());
}
