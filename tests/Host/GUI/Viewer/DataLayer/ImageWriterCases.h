// What the image writers' tests check alike for each writer: the samples a written file
// gives back to Python's imaging library (a table of formats per writer), what a writer
// refuses before any file exists (a table of cases per writer), and the one error entry a
// failed write leaves.
#pragma once

#include "Image.h"
#include "IndependentReaders.h"
#include "WriterReports.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace writer_tests {

// Two rows of one pixel type written as one file type; each writer's table adds what its
// own readers show.
struct FormatCase {
    const char* name;
    Image::PixelType source;
    uint32_t width;
    std::vector<int> samples;  // two rows
    int fileType;
    const char* pilMode;
    std::vector<int> expected;

    friend std::ostream& operator<<(std::ostream& os, const FormatCase& c) { return os << c.name; }
};

// The written file as the imaging library reads it back: mode, size and samples.
inline void expectPilReadsBack(const QString& path, const FormatCase& c)
{
    const PilImage read = readWithPil(path);
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.mode, c.pilMode);
    EXPECT_EQ(read.width, static_cast<int>(c.width));
    EXPECT_EQ(read.height, 2);
    EXPECT_EQ(read.samples, c.expected);
}

struct RefusalCase {
    const char* name;
    Image image;
    int fileType;
    const char* logMessage;  // a row of the message log ("%1" for the path), or none
    const char* qtLine;      // a critical line of Qt's message log, or none

    friend std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.name; }
};

// What both writers say when they refuse a file type or a pixel type.
inline const char* const kNotSupported = "Saving the image in the desired format is not (yet) supported.";
inline const char* const kMismatch =
    " Critical: \"Conversion from color to mono or mono to color is not supported.\" Source: File IO";

// The test name of a case of either table.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// `save(image, path, fileType)` is the writer's saveImage; `writerSource` the file that
// writes its critical lines.
template <typename Save>
void expectRefusal(const RefusalCase& c, const QString& fileName, const char* writerSource, Save save)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    WriterReports reports;

    EXPECT_FALSE(save(c.image, path.toStdString(), c.fileType));

    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(reports.queueEntries().empty());
    const std::vector<LogRow> rows = reports.logRows();
    if (c.logMessage != nullptr) {
        const QString expected = QString::fromUtf8(c.logMessage);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].level, "Error");
        EXPECT_EQ(rows[0].source, "File IO");
        EXPECT_EQ(rows[0].message, expected.contains("%1") ? expected.arg(path) : expected);
    } else {
        EXPECT_TRUE(rows.empty());
    }
    const std::vector<testing_support::CapturedMessage> lines = reports.criticalLines();
    if (c.qtLine != nullptr) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].category, "default");
        EXPECT_EQ(lines[0].function, "saveImage");
        EXPECT_TRUE(lines[0].file.endsWith(writerSource)) << lines[0].file.toStdString();
        EXPECT_EQ(lines[0].text, c.qtLine);
    } else {
        EXPECT_TRUE(lines.empty());
    }
}

// The error queue holds exactly one error with this message; its details go to `details`.
inline void expectOneError(WriterReports& reports, const QString& message, QString* details = nullptr)
{
    const std::vector<QueueEntry> entries = reports.queueEntries();
    ASSERT_EQ(entries.size(), 1u) << message.toStdString();
    EXPECT_EQ(entries[0].severity, AsyncErrorQueue::Error);
    EXPECT_EQ(entries[0].message, message);
    if (details != nullptr) {
        *details = entries[0].details;
    }
}

}  // namespace writer_tests
