// Files written onto a file system that fills up on the way: none may be reported as
// written. Needs root for a small tmpfs in a mount namespace of the test's own; skipped
// otherwise.
#include "DataWriter.h"

#include "SyntheticFrame.h"
#include "WriterReports.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using F = FileSaveInfo;

// A tmpfs of `bytes` at a new folder, mounted in a mount namespace of this process's own
// (each test case is a process of its own), filled up to `leftFree` bytes.
class SmallFileSystem {
public:
    SmallFileSystem(size_t bytes, size_t leftFree)
    {
        if (geteuid() != 0) {
            skipReason_ = "mounting a tmpfs needs root";
            return;
        }
        if (!folder_.isValid()) {
            skipReason_ = "no temporary folder";
            return;
        }
        // unshare refuses a process with more than one thread.
        if (unshare(CLONE_NEWNS) != 0) {
            skipReason_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            skipReason_ = std::string("mounts stay shared: ") + std::strerror(errno);
            return;
        }
        const std::string options = "size=" + std::to_string(bytes);
        if (mount("tmpfs", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            skipReason_ = std::string("tmpfs not mounted: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        fill(bytes - leftFree);
    }
    ~SmallFileSystem()
    {
        if (mounted_) {
            umount2(path().c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    const std::string& skipReason() const { return skipReason_; }
    std::string path() const { return folder_.path().toStdString(); }
    QString folder() const { return folder_.path() + '/'; }

private:
    void fill(size_t bytes)
    {
        const int fd = open((path() + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::vector<char> block(4096, 'x');
        for (size_t written = 0; fd >= 0 && written + block.size() <= bytes;) {
            const ssize_t n = write(fd, block.data(), block.size());
            if (n <= 0) {
                break;
            }
            written += static_cast<size_t>(n);
        }
        if (fd >= 0) {
            close(fd);
        }
    }

    QTemporaryDir folder_;
    std::string skipReason_;
    bool mounted_ = false;
};

// The disk is full from the start (every file fails at its first block), or fills on the
// way (one block left, less than any of these files needs). The text point clouds take the
// binary PLY's road (DataWriterTest cuts them short by the limit on file sizes).
TEST(FullFileSystem, NoFileIsReportedWrittenThatIsNot)
{
    const DepthDataSetPtr frame = synthetic_frames::SyntheticFrame(synthetic_frames::FrameSpec::wall(1500)).dataSet();
    for (const size_t leftFree : {size_t{0}, size_t{4 * 1024}}) {
        SmallFileSystem fileSystem(256 * 1024, leftFree);
        if (!fileSystem.skipReason().empty()) {
            GTEST_SKIP() << fileSystem.skipReason();
        }
        const std::pair<int, int> cases[] = {
            {F::ImageIntensity, F::TiffGray16},     {F::ImageIntensity, F::TiffGray8},
            {F::ImageIntensity, F::PngGray16},      {F::ImageIntensity, F::PngGray8},
            {F::PointCloudIntensity, F::PcdBinary}, {F::PointCloudIntensity, F::PlyBinary},
        };
        for (const auto& [dataType, fileType] : cases) {
            FileSaveInfo info;
            info.dataTypes = dataType;
            info.folder = fileSystem.folder();
            info.fileNames.insert(dataType, QStringLiteral("file%1").arg(fileType));
            info.fileTypes.insert(dataType, fileType);
            const std::string what = QStringLiteral("file type %1 with %2 bytes free").arg(fileType).arg(leftFree).toStdString();
            writer_tests::WriterReports reports;
            bool saved = false;
            bool thrown = false;
            try {
                saved = DataWriter::save(frame, info);
            } catch (const std::exception&) {
                thrown = true;
            }
            // The binary PCD writer reserves the file first and throws (to the caller's
            // catch chain); every other writer reports through the error queue.
            EXPECT_EQ(thrown, fileType == F::PcdBinary) << what;
            EXPECT_FALSE(saved) << what;
            EXPECT_EQ(reports.queueEntries().size(), fileType == F::PcdBinary ? 0u : 1u) << what;
            for (const writer_tests::LogRow& row : reports.logRows()) {
                EXPECT_FALSE(row.message.startsWith("Saved")) << what;
            }
            QFile::remove(info.folder + info.fileNames.value(dataType));
        }
    }
}

}  // namespace
