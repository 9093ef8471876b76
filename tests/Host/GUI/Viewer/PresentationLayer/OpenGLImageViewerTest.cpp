// The image widget's pixels, read back from its framebuffer under a real X server with
// software OpenGL.
#include "LogWindow.h"
#include "OpenGLImageViewer.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTest>

#include <cstring>
#include <ostream>

namespace {

// Writes one 16-bit sample in host byte order at column col of row row, stepping rows by the
// stride and columns by two bytes.
void writeSample(Image& image, uint64_t col, uint64_t row, uint16_t value)
{
    std::memcpy(image.getData() + row * image.getStride() + 2 * col, &value, sizeof value);
}

// Every pixel of the image the same: `grey` for grey types, (0, grey, 0) for colour ones.
Image uniformImage(Image::PixelType type, uint64_t side, uint8_t grey)
{
    Image image(type, side, side);
    for (uint64_t row = 0; row < side; ++row) {
        uint8_t* line = image.getData() + row * image.getStride();
        for (uint64_t col = 0; col < side; ++col) {
            switch (type) {
            case Image::Mono8:
                line[col] = grey;
                break;
            case Image::Mono16:
                // The grey value goes into the high byte, so 0x40 becomes 0x4000.
                writeSample(image, col, row, static_cast<uint16_t>(grey << 8));
                break;
            case Image::RGB8:
                // Bytes are in the order red, green, blue; only green is set.
                line[3 * col] = 0;
                line[3 * col + 1] = grey;
                line[3 * col + 2] = 0;
                break;
            case Image::RGBA8:
                line[4 * col] = 0;
                line[4 * col + 1] = grey;
                line[4 * col + 2] = 0;
                // Alpha is fully opaque.
                line[4 * col + 3] = 255;
                break;
            // Other pixel types are left as constructed.
            default:
                break;
            }
        }
    }
    return image;
}

class OpenGLImageViewerTest : public ::testing::Test {
protected:
    void show(QSize size)
    {
        // An ASSERT inside this helper ends only the helper, and the caller goes on.
        viewer.resize(size);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    }
    // Each call renders a fresh frame.
    QColor at(int x, int y) { return viewer.grabFramebuffer().pixelColor(x, y); }

    OpenGLImageViewer viewer;
};

TEST_F(OpenGLImageViewerTest, Mono16ShowsItsHighByteReadThroughTheStride)
{
    Image image(Image::Mono16, 3, 2);
    // Three samples take 6 bytes but a row takes 8, so reading without the stride would shift the
    // second row.
    ASSERT_EQ(image.getStride(), 8u);
    const uint16_t values[2][3] = {{0x1234, 0xABCD, 0x00FF}, {0xFF00, 0x5678, 0x0180}};
    for (uint64_t row = 0; row < 2; ++row) {
        for (uint64_t col = 0; col < 3; ++col) {
            writeSample(image, col, row, values[row][col]);
        }
    }
    // 3 x 2 pixels on a 30 x 20 widget, so each image pixel covers 10 x 10 widget pixels.
    show(QSize(30, 20));
    viewer.setImage(image);
    const QImage shot = viewer.grabFramebuffer();
    ASSERT_EQ(shot.size(), QSize(30, 20));
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Only the high byte shows: 0xABCD gives grey 0xAB, which is 171.
            const int grey = values[row][col] >> 8;
            // Each value is sampled at the middle of its 10 x 10 cell.
            EXPECT_EQ(shot.pixelColor(10 * col + 5, 10 * row + 5), QColor(grey, grey, grey))
                << "column " << col << ", row " << row;
        }
    }
}

struct MarkerCase {
    const char* name;
    Image::PixelType type;
    QColor marker;
    QColor background;
};

void PrintTo(const MarkerCase& c, std::ostream* out)
{
    *out << c.name;
}

class MarkerTable : public OpenGLImageViewerTest, public ::testing::WithParamInterface<MarkerCase> {};

// Pixel (10, 20) of a 100 x 100 image shown at 200 x 200: the square covers x 16 to 24 and
// y 36 to 44.
TEST_P(MarkerTable, CoversNineByNineWidgetPixelsOnThePickedPixel)
{
    show(QSize(200, 200));
    viewer.setImage(uniformImage(GetParam().type, 100, 0x40));
    viewer.setPickedPixel(10, 20);
    const QImage shot = viewer.grabFramebuffer();
    for (int y = 36; y <= 44; ++y) {
        for (int x = 16; x <= 24; ++x) {
            ASSERT_EQ(shot.pixelColor(x, y), GetParam().marker) << "x " << x << ", y " << y;
        }
    }
    // One pixel past each side of the square.
    for (const QPoint outside : {QPoint(15, 40), QPoint(25, 40), QPoint(20, 35), QPoint(20, 45)}) {
        EXPECT_EQ(shot.pixelColor(outside), GetParam().background) << outside.x() << ", " << outside.y();
    }

    // The marker goes away and the image behind it shows again.
    viewer.erasepickedPoint();
    EXPECT_EQ(at(20, 40), GetParam().background);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(OpenGLImageViewer, MarkerTable,
                         ::testing::Values(MarkerCase{"RedOnMono8", Image::Mono8, Qt::red, QColor(0x40, 0x40, 0x40)},
                                           MarkerCase{"WhiteOnRGB8", Image::RGB8, Qt::white, QColor(0, 0x40, 0)}),
                         [](const ::testing::TestParamInfo<MarkerCase>& info) { return info.param.name; });

TEST_F(OpenGLImageViewerTest, EmptyImageChangesNothingAndAnUndefinedOneIsLoggedAndShowsNothing)
{
    // The log window is created first, so it receives the error below.
    LogWindow log;
    show(QSize(40, 40));
    viewer.setImage(uniformImage(Image::Mono8, 4, 0x80));
    // An image with no type changes nothing.
    viewer.setImage(Image());
    EXPECT_EQ(at(20, 20), QColor(0x80, 0x80, 0x80));

    viewer.setImage(Image(Image::Undefined, 4, 4));
    // Posted events are delivered before the log is read.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(log.model()->rowCount(), 1);
    EXPECT_EQ(log.model()->index(0, LogWindow::LevelColumn).data().toString(), "Error");
    EXPECT_EQ(log.model()->index(0, LogWindow::SourceColumn).data().toString(), "2D View");
    EXPECT_EQ(log.model()->index(0, LogWindow::MessageColumn).data().toString(),
              "Unsupported or undefined image format");

    // The widget stays usable.
    viewer.setImage(uniformImage(Image::RGB8, 4, 0x60));
    // The RGB image then shows as (0, 0x60, 0).
    EXPECT_EQ(at(20, 20), QColor(0, 0x60, 0));
}

}  // namespace
