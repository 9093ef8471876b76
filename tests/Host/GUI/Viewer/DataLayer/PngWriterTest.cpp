// PNG files as readers that are not ours see them (pngcheck, Python's imaging library),
// the row conversions, and every way the writer refuses or fails.
#include "PngWriter.h"

#include "ImageWriterCases.h"
#include "IndependentReaders.h"
#include "TestImages.h"
#include "WriterReports.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

namespace {

using namespace writer_tests;

// Text that pngcheck -v must print for this case's file type.
struct PngFormatCase : FormatCase {
    std::vector<const char*> pngcheckLines;
};

class PngFormats : public testing::TestWithParam<PngFormatCase> {};

// reports is set up before the write, and a successful write must leave both its queue and its
// critical lines empty.
TEST_P(PngFormats, ReadersSeeTheConvertedSamplesAndTheColourSpace)
{
    const PngFormatCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("image.png");
    const Image image = makeImage(c.source, c.width, 2, c.samples);
    WriterReports reports;

    ASSERT_TRUE(PngWriter().saveImage(image, path.toStdString(), c.fileType));

    expectPilReadsBack(path, c);

    const ToolRun check = runTool("pngcheck", {"-v", path});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    for (const char* line : c.pngcheckLines) {
        EXPECT_TRUE(check.output.contains(line)) << line << " not in\n" << check.output.toStdString();
    }
    EXPECT_TRUE(reports.queueEntries().empty());
    EXPECT_TRUE(reports.criticalLines().empty());
}

// As the expected text shows, 16-bit grey files carry a gAMA of 1.0 and 8-bit grey files an sRGB
// chunk.
const std::vector<const char*> kGrey16 = {"16-bit grayscale", "chunk gAMA", ": 1.0000"};
const std::vector<const char*> kGrey8 = {"8-bit grayscale", "chunk sRGB"};

// The file type numbers go with the case names: 2 for 8-bit grey, 3 for 16-bit grey, 5 for RGB.
// Narrowing keeps the high byte (0xABCD gives 0xAB); widening shifts left by 8 (0x12 gives
// 0x1200).
INSTANTIATE_TEST_SUITE_P(
    Cases, PngFormats,
    testing::Values(
        // 3 x 2 bytes a row, stride 8: copied row by row, one image row to a PNG row. Python
        // reads 16-bit grey PNGs as 32-bit integers ("I"); pngcheck shows the bit depth.
        PngFormatCase{{"Mono16_odd_width_as_16bit", Image::Mono16, 3,
                       {0x1234, 0xABCD, 0x0001, 0xFFFF, 0x8000, 0x00FF}, 3, "I",
                       {0x1234, 0xABCD, 0x0001, 0xFFFF, 0x8000, 0x00FF}},
                      kGrey16},
        PngFormatCase{{"Mono16_even_width_as_16bit", Image::Mono16, 2, {0x1234, 0xABCD, 0x0001, 0xFFFF}, 3, "I",
                       {0x1234, 0xABCD, 0x0001, 0xFFFF}},
                      kGrey16},
        PngFormatCase{{"Mono16_as_8bit_keeps_the_high_byte", Image::Mono16, 3,
                       {0x1234, 0xABCD, 0x0001, 0xFFFF, 0x8000, 0x00FF}, 2, "L",
                       {0x12, 0xAB, 0x00, 0xFF, 0x80, 0x00}},
                      kGrey8},
        PngFormatCase{{"Mono8_width_5_as_8bit", Image::Mono8, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 2, "L",
                       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                      kGrey8},
        PngFormatCase{{"Mono8_width_8_as_8bit", Image::Mono8, 8, rampSamples(16, 3, 17, 256), 2, "L",
                       rampSamples(16, 3, 17, 256)},
                      kGrey8},
        PngFormatCase{{"Mono8_as_16bit_shifts_left_by_8", Image::Mono8, 3, {0x12, 0x00, 0xFF, 0x01, 0x80, 0x7F}, 3,
                       "I", {0x1200, 0x0000, 0xFF00, 0x0100, 0x8000, 0x7F00}},
                      kGrey16},
        // Not sRGB: gAMA 1/2.2 and no sRGB chunk.
        PngFormatCase{{"RGB8_as_RGB", Image::RGB8, 3,
                       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 5, "RGB",
                       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
                      {"24-bit RGB", "chunk gAMA", ": 0.45455"}}),
    caseName<PngFormatCase>);

// The RGB case only requires gAMA to appear; this also requires that no sRGB text appears anywhere
// in pngcheck's output.
TEST(PngWriter, RgbFilesCarryNoSrgbChunk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rgb.png");
    ASSERT_TRUE(PngWriter().saveImage(makeImage(Image::RGB8, 1, 1, {1, 2, 3}), path.toStdString(), 5));
    EXPECT_FALSE(runTool("pngcheck", {"-v", path}).output.contains("sRGB"));
}

// A frame-sized image, read back through libpng's own reading interface.
TEST(PngWriter, AFullSizeMono16ImageKeepsEverySample)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.png");
    const std::vector<int> samples = rampSamples(640 * 480, 7, 4099, 65536);
    ASSERT_TRUE(PngWriter().saveImage(makeImage(Image::Mono16, 640, 480, samples), path.toStdString(), 3));

    // libpng's simplified interface needs a zeroed png_image with its version set before
    // begin_read.
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&png, path.toLocal8Bit().constData()), 0) << png.message;
    EXPECT_EQ(png.width, 640u);
    EXPECT_EQ(png.height, 480u);
    // The file's gAMA of 1.0 marks it linear, so asking for linear 16-bit grey should return the
    // written samples unchanged.
    png.format = PNG_FORMAT_LINEAR_Y;
    std::vector<uint16_t> read(640 * 480);
    // A row stride of 0 lets libpng use the natural stride of 640 samples.
    ASSERT_NE(png_image_finish_read(&png, nullptr, read.data(), 0, nullptr), 0) << png.message;
    // The samples are ints and the read values uint16_t; std::equal compares them value by value.
    EXPECT_TRUE(std::equal(read.begin(), read.end(), samples.begin()));
}

class PngRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(PngRefusals, CreateNoFileAndSayWhy)
{
    // The generic lambda forwards the image, path and file type to the saveImage of a fresh
    // PngWriter.
    expectRefusal(GetParam(), "image.png", "PngWriter.cpp", [](auto&&... args) {
        return PngWriter().saveImage(args...);
    });
}

// Types 0, 4 and 8 put kNotSupported in the log with no Qt critical line. Colour and mono
// mismatches do the reverse: a critical line and no log row.
INSTANTIATE_TEST_SUITE_P(Cases, PngRefusals,
                         testing::Values(RefusalCase{"tiff_type", Image(Image::Mono16, 4, 4), 0, kNotSupported, nullptr},
                                         RefusalCase{"tiff_rgb_type", Image(Image::RGB8, 4, 4), 4, kNotSupported, nullptr},
                                         RefusalCase{"point_cloud_type", Image(Image::Mono16, 4, 4), 8, kNotSupported,
                                                     nullptr},
                                         RefusalCase{"RGB8_as_8bit_grey", Image(Image::RGB8, 4, 4), 2, nullptr, kMismatch},
                                         RefusalCase{"RGB8_as_16bit_grey", Image(Image::RGB8, 4, 4), 3, nullptr, kMismatch},
                                         RefusalCase{"Mono16_as_RGB", Image(Image::Mono16, 4, 4), 5, nullptr, kMismatch},
                                         RefusalCase{"RGBA8_as_RGB", Image(Image::RGBA8, 4, 4), 5, nullptr, kMismatch}),
                         caseName<RefusalCase>);

// What libpng refuses reaches the user through the error queue with libpng's own text.
TEST(PngWriter, LibpngFailuresAreReportedWithItsMessage)
{
    QTemporaryDir dir;
    struct Case {
        QString path;
        Image image;
    };
    // One failure comes from a directory that does not exist, the other from an image with no
    // buffer. Each must leave no file and one queue error with non-empty details.
    const Case cases[] = {
        {dir.filePath("missing/image.png"), makeImage(Image::Mono16, 2, 1, {1, 2})},
        // An image without pixels reaches libpng without a buffer.
        {dir.filePath("empty.png"), Image()},
    };
    for (const Case& c : cases) {
        // Created for each case, so each case's check sees only the error from its own write.
        WriterReports reports;
        EXPECT_FALSE(PngWriter().saveImage(c.image, c.path.toStdString(), 2));
        EXPECT_FALSE(QFileInfo::exists(c.path));
        QString details;
        expectOneError(reports, QStringLiteral("Failed to write image %1").arg(c.path), &details);
        EXPECT_FALSE(details.isEmpty());
    }
}

// libpng records a warning where a file was written all the same; the writer counts it as
// a failure, since the file may not be what was asked for.
class WarningPngWriter : public PngWriter {
protected:
    // Runs the real write and then flags a warning the way libpng would, so the writer's handling
    // of warnings can be tested without a file libpng really warns about.
    void writeFile(png_image& png, const std::string& path, const void* buffer, png_int_32 rowStride) const override
    {
        PngWriter::writeFile(png, path, buffer, rowStride);
        png.warning_or_error |= PNG_IMAGE_WARNING;
        std::strncpy(png.message, "a warning of libpng", sizeof png.message - 1);
    }
};

TEST(PngWriter, ALibpngWarningCountsAsFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("warned.png");
    WriterReports reports;

    EXPECT_FALSE(WarningPngWriter().saveImage(makeImage(Image::Mono8, 2, 1, {1, 2}), path.toStdString(), 2));

    // Unlike the failures above, the file exists, yet saveImage returns false and the details
    // carry png.message.
    EXPECT_TRUE(QFileInfo::exists(path));
    QString details;
    expectOneError(reports, QStringLiteral("Failed to write image %1").arg(path), &details);
    EXPECT_EQ(details, "a warning of libpng");
}

// The conversions of the rows handed to libpng: bit depth, padding, and what they refuse.
TEST(PngWriterConvert, ConvertsBitDepthsRowByRow)
{
    // The 0xEE bytes are row padding past two samples and must not reach the output: 0x12 becomes
    // 0x1200, and the destination row length is 4 bytes (two 16-bit samples).
    const uint8_t source8[] = {0x12, 0xFF, 0xEE, 0xEE, 0x00, 0x80, 0xEE, 0xEE};  // 2 x 2, stride 4
    uint16_t wide[4] = {};
    ASSERT_TRUE(PngWriter::convert(reinterpret_cast<uint8_t*>(wide), 2, 4, source8, 1, 4, 1, 2, 2));
    EXPECT_EQ(std::vector<uint16_t>(wide, wide + 4), (std::vector<uint16_t>{0x1200, 0xFF00, 0x0000, 0x8000}));

    const uint16_t source16[] = {0x1234, 0xABCD, 0xEEEE, 0xEEEE, 0x00FF, 0xFF00, 0xEEEE, 0xEEEE};  // 2 x 2, stride 8
    uint8_t narrow[4] = {};
    // Narrowing keeps the high byte: 0x1234 gives 0x12, and 0x00FF gives 0x00.
    ASSERT_TRUE(PngWriter::convert(narrow, 1, 2, reinterpret_cast<const uint8_t*>(source16), 2, 8, 1, 2, 2));
    EXPECT_EQ(std::vector<uint8_t>(narrow, narrow + 4), (std::vector<uint8_t>{0x12, 0xAB, 0x00, 0xFF}));

    // With equal depths the samples are copied unchanged, and the padding is still dropped.
    uint16_t same[4] = {};
    ASSERT_TRUE(PngWriter::convert(reinterpret_cast<uint8_t*>(same), 2, 4, reinterpret_cast<const uint8_t*>(source16),
                                   2, 8, 1, 2, 2));
    EXPECT_EQ(std::vector<uint16_t>(same, same + 4), (std::vector<uint16_t>{0x1234, 0xABCD, 0x00FF, 0xFF00}));
}

TEST(PngWriterConvert, RefusesWhatItCannotCopy)
{
    struct Case {
        uint32_t destinationBytes;
        uint32_t sourceBytes;
        uint64_t destinationRowLength;
        const char* line;
        const char* function;
    };
    // Sample sizes other than 1 or 2 bytes are stopped in convert. Sizes it accepts reach
    // copy_linewise, which refuses a destination row too short for the source row: 1 byte for
    // 8-bit samples, 3 bytes for 16-bit ones.
    const Case cases[] = {
        {2, 4, 8, " Critical: \"Unexpected bit depth of pixels to copy\" Source: File IO", "convert"},
        {4, 2, 8, " Critical: \"Unexpected bit depth of buffer to copy to\" Source: File IO", "convert"},
        {1, 1, 1, " Critical: \"Source buffer doesn't fit into destination buffer.\" Source: File IO", "copy_linewise"},
        {2, 2, 3, " Critical: \"Source buffer doesn't fit into destination buffer.\" Source: File IO", "copy_linewise"},
    };
    uint8_t source[16] = {};
    for (const Case& c : cases) {
        uint8_t destination[16] = {};
        WriterReports reports;
        EXPECT_FALSE(PngWriter::convert(destination, c.destinationBytes, c.destinationRowLength, source, c.sourceBytes,
                                        8, 1, 2, 1));
        const std::vector<testing_support::CapturedMessage> lines = reports.criticalLines();
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0].text, c.line);
        EXPECT_EQ(lines[0].function, c.function);
    }
}

}  // namespace
