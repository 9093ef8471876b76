// TIFF files as readers that are not ours see them (libtiff's tools, Python's imaging
// library), and every way the writer refuses or fails, each reported and none leaving a
// file that looks written.
#include "TiffWriter.h"

#include "FileSizeLimit.h"
#include "ImageWriterCases.h"
#include "IndependentReaders.h"
#include "TestImages.h"
#include "WriterReports.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace writer_tests;

// Adds what tiffinfo must print for the case. bits is the expected "Bits/Sample" value and
// photometric the "Photometric Interpretation" text.
struct TiffFormatCase : FormatCase {
    const char* bits;
    const char* photometric;
};

class TiffFormats : public testing::TestWithParam<TiffFormatCase> {};

TEST_P(TiffFormats, ReadersSeeTheConvertedSamplesInADeflatedBigEndianFile)
{
    const TiffFormatCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("image.tiff");
    // Every case has two rows, so its samples must number width × channels × 2. For example, Mono8
    // at width 5 needs 10 samples; too few make makeImage's samples.at throw.
    const Image image = makeImage(c.source, c.width, 2, c.samples);
    // A copy of the source bytes, row padding included, used to prove afterwards that saving left
    // the caller's image untouched.
    const QByteArray before(reinterpret_cast<const char*>(image.getData()), static_cast<int>(image.byteCount()));
    // takeLastError and takeLastWarning hand over the recorded text and leave "n/a" behind, so
    // these calls drop anything an earlier test left.
    TiffWriter::takeLastError();
    TiffWriter::takeLastWarning();
    // Created before the save so that its log window and queue spy see everything the save
    // reports.
    WriterReports reports;

    // c.fileType picks the file's layout. In these cases 0 gives 16-bit grey, 1 gives 8-bit grey
    // and 4 gives RGB.
    ASSERT_TRUE(TiffWriter().saveImage(image, path.toStdString(), c.fileType));

    // 16-bit samples are swapped for the big-endian file in a row of the writer's own.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.getData()), static_cast<int>(image.byteCount())), before);
    expectPilReadsBack(path, c);

    const ToolRun info = runTool("tiffinfo", {path});
    EXPECT_EQ(info.exitCode, 0) << info.output.toStdString();
    // tiffinfo indents its field lines, so each line is trimmed before the whole-line matches
    // below.
    QStringList lines = info.output.split('\n');
    for (QString& line : lines) {
        line = line.trimmed();
    }
    // "Deflate" is libtiff's name of the legacy code 32946, "AdobeDeflate" that of 8.
    for (const QString& line : {QStringLiteral("Bits/Sample: %1").arg(c.bits), QStringLiteral("Rows/Strip: 1"),
                                QStringLiteral("Compression Scheme: Deflate"),
                                QStringLiteral("Photometric Interpretation: %1").arg(c.photometric),
                                QStringLiteral("Planar Configuration: single image plane"),
                                QStringLiteral("Orientation: row 0 top, col 0 lhs")}) {
        // Each expected line must appear whole. "Rows/Strip: 1" means the file has one strip per
        // row.
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " not in\n" << info.output.toStdString();
    }
    const ToolRun dump = runTool("tiffdump", {path});
    // 0x4d4d ("MM") is the TIFF byte-order mark for big-endian.
    EXPECT_TRUE(dump.output.contains("Magic: 0x4d4d <big-endian>")) << dump.output.toStdString();
    // Tag 259 holds the legacy value 32946, not 8.
    EXPECT_TRUE(dump.output.contains("Compression (259) SHORT (3) 1<32946>")) << dump.output.toStdString();

    // libtiff's warning about the legacy Deflate code is recorded, and is no failure.
    EXPECT_TRUE(TiffWriter::takeLastWarning().contains("Deflate"));
    // A second take returns "n/a", which shows the first one cleared the warning.
    EXPECT_EQ(TiffWriter::takeLastWarning(), "n/a");
    EXPECT_EQ(TiffWriter::takeLastError(), "n/a");
    // A successful save tells the user nothing, neither in the message log nor in the error queue.
    EXPECT_TRUE(reports.logRows().empty());
    EXPECT_TRUE(reports.queueEntries().empty());
}

// Worked conversions: Mono16 to 8-bit keeps the high byte, so 0x1234 becomes 0x12 and 0x00FF
// becomes 0x00. Mono8 to 16-bit shifts, so 0xAB becomes 0xAB00. An RGB8 row of width 3 holds 9
// bytes, so any padding marker 0xEE leaking in would break the expected 1 to 18.
INSTANTIATE_TEST_SUITE_P(
    Cases, TiffFormats,
    testing::Values(
        TiffFormatCase{{"Mono16_as_16bit_keeps_values", Image::Mono16, 3,
                        {0x1234, 0xABCD, 0x0001, 0xFFFF, 0x8000, 0x00FF}, 0, "I;16B",
                        {0x1234, 0xABCD, 0x0001, 0xFFFF, 0x8000, 0x00FF}},
                       "16", "min-is-black"},
        TiffFormatCase{{"Mono16_as_8bit_keeps_the_high_byte", Image::Mono16, 3,
                        {0x1234, 0xABCD, 0x0001, 0xFFFF, 0x8000, 0x00FF}, 1, "L",
                        {0x12, 0xAB, 0x00, 0xFF, 0x80, 0x00}},
                       "8", "min-is-black"},
        TiffFormatCase{{"Mono8_as_16bit_shifts_left_by_8", Image::Mono8, 5,
                        {0xAB, 0x00, 0x01, 0xFF, 0x7F, 0x10, 0x20, 0x30, 0x40, 0x50}, 0, "I;16B",
                        {0xAB00, 0x0000, 0x0100, 0xFF00, 0x7F00, 0x1000, 0x2000, 0x3000, 0x4000, 0x5000}},
                       "16", "min-is-black"},
        TiffFormatCase{{"Mono8_as_8bit_from_its_own_rows", Image::Mono8, 5,
                        {0xAB, 0x00, 0x01, 0xFF, 0x7F, 0x10, 0x20, 0x30, 0x40, 0x50}, 1, "L",
                        {0xAB, 0x00, 0x01, 0xFF, 0x7F, 0x10, 0x20, 0x30, 0x40, 0x50}},
                       "8", "min-is-black"},
        TiffFormatCase{{"RGB8_as_RGB_without_row_padding", Image::RGB8, 3,
                        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 4, "RGB",
                        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
                       "8", "RGB color"}),
    caseName<TiffFormatCase>);

// What the writer refuses before any file exists, and how it says so.
class TiffRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(TiffRefusals, CreateNoFileAndSayWhy)
{
    // The lambda forwards whatever arguments expectRefusal supplies to a fresh writer's saveImage.
    expectRefusal(GetParam(), "image.tiff", "TiffWriter.cpp", [](auto&&... args) {
        return TiffWriter().saveImage(args...);
    });
}

// Each case gives an image and a type code, then expects either a message for the file (fourth
// field) or kMismatch (fifth field).
INSTANTIATE_TEST_SUITE_P(
    Cases, TiffRefusals,
    testing::Values(
        RefusalCase{"png_type", Image(Image::Mono16, 4, 4), 2, kNotSupported, nullptr},
        RefusalCase{"png_rgb_type", Image(Image::RGB8, 4, 4), 5, kNotSupported, nullptr},
        RefusalCase{"point_cloud_type", Image(Image::Mono16, 4, 4), 6, kNotSupported, nullptr},
        RefusalCase{"negative_type", Image(Image::Mono16, 4, 4), -1, kNotSupported, nullptr},
        // No TIFF of width and length 0: readers refuse it ("zero number of strips").
        RefusalCase{"image_without_data", Image(), 0, "No pixel data to save to %1.", nullptr},
        RefusalCase{"image_without_rows", Image(Image::Mono16, 4, 0), 0, "No pixel data to save to %1.", nullptr},
        RefusalCase{"image_without_columns", Image(Image::Mono8, 0, 4), 1, "No pixel data to save to %1.", nullptr},
        // Rows are read by the file's sample count: a mismatch would read past each row.
        RefusalCase{"Mono16_as_RGB", Image(Image::Mono16, 4, 4), 4, nullptr, kMismatch},
        RefusalCase{"Mono8_as_RGB", Image(Image::Mono8, 4, 4), 4, nullptr, kMismatch},
        RefusalCase{"RGB8_as_16bit_grey", Image(Image::RGB8, 4, 4), 0, nullptr, kMismatch},
        RefusalCase{"RGB8_as_8bit_grey", Image(Image::RGB8, 4, 4), 1, nullptr, kMismatch},
        RefusalCase{"RGBA8_as_RGB", Image(Image::RGBA8, 4, 4), 4, nullptr, kMismatch}),
    caseName<RefusalCase>);

TEST(TiffWriter, AMissingFolderIsReportedWithLibtiffsOpenError)
{
    QTemporaryDir dir;
    // The subfolder does not exist, so libtiff cannot create the file at all.
    const QString path = dir.filePath("missing/image.tiff");
    WriterReports reports;

    EXPECT_FALSE(TiffWriter().saveImage(makeImage(Image::Mono16, 2, 1, {1, 2}), path.toStdString(), 0));

    // A failed open must leave no file behind.
    EXPECT_FALSE(QFileInfo::exists(path));
    QString details;
    expectOneError(reports, QStringLiteral("Failed to open tiff file %1 for writing!").arg(path),
                                 &details);
    // libtiff's text, "module: message", naming the file.
    EXPECT_TRUE(details.contains(": ")) << details.toStdString();
    EXPECT_TRUE(details.contains(path)) << details.toStdString();
    // The libtiff error went into the report's details, so none stays recorded for a later save.
    EXPECT_EQ(TiffWriter::takeLastError(), "n/a");
}

// A file cut short by the file system: at a row, or at the directory that libtiff writes
// last (TIFFClose would not tell).
TEST(TiffWriter, AFileCutShortIsReportedAsFailed)
{
    QTemporaryDir dir;
    // 64 × 64 16-bit samples (8192 raw bytes) stepping by 977 modulo 65536 (0, 977, 1954, …).
    // Every pixel gets a different value, so the compressed file is far larger than the 200-byte
    // cut.
    const Image image = makeImage(Image::Mono16, 64, 64, rampSamples(64 * 64, 0, 977, 65536));
    const QString whole = dir.filePath("whole.tiff");
    ASSERT_TRUE(TiffWriter().saveImage(image, whole.toStdString(), 0));
    // With the limit at size − 1, every byte but the last can be written, so the cut falls at the
    // end of the file.
    const qint64 size = QFileInfo(whole).size();

    struct Cut {
        rlim_t limit;
        QString message;
    };
    const QString atDirectory = dir.filePath("directory.tiff");
    const QString atRow = dir.filePath("row.tiff");
    for (const auto& [path, cut] :
         {std::pair<QString, Cut>{atDirectory, {rlim_t(size - 1), QStringLiteral("Failed to write tiff file %1!").arg(atDirectory)}},
          std::pair<QString, Cut>{atRow, {rlim_t(200), QStringLiteral("Failed to write scanline!")}}}) {
        WriterReports reports;
        bool saved = true;
        {
            // Scoped so that the limit is lifted again before tiffinfo runs and before the next
            // cut.
            FileSizeLimit limit(cut.limit);
            ASSERT_TRUE(limit.ok());
            saved = TiffWriter().saveImage(image, path.toStdString(), 0);
        }
        EXPECT_FALSE(saved) << path.toStdString();
        QString details;
        // Exactly one error with the cut's own message, carrying real details rather than "n/a".
        expectOneError(reports, cut.message, &details);
        EXPECT_NE(details, "n/a");
        // The truncated file must be rejected by tiffinfo too, so a failed save never leaves a
        // file that reads as whole.
        EXPECT_NE(runTool("tiffinfo", {path}).exitCode, 0) << "a reader takes " << path.toStdString();
    }
}

}  // namespace
