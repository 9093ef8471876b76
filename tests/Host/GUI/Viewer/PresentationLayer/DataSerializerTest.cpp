// The data serializer with a camera of the test producer and synthetic frames handed in from
// a thread of their own, as the grab thread hands them: one table of save requests (refused
// ones, placeholders, folders), the sequence triggers around a running request, the frame
// after shutDown, a sequence that stops at its first failed request, and a blank folder.
#include "DataSerializer.h"
#include "FeatureSerializer.h"
#include "FileNameFields.h"
#include "SaveDialog.h"
#include "SerializerCameraFixture.h"
#include "SyntheticFrame.h"

#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "Host/GUI/Viewer/DataLayer/ErrorQueueCapture.h"
#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>

#include <vector>

namespace {

using data_layer_tests::ErrorQueueCapture;
using serializer_tests::SerializerCameraFixture;

// Each call builds a fresh data set from the same wall spec; the tiffinfo check in
// RequestsAndTheirRefusals relies on the file written from it being 640 by 480 at 16 bits per
// sample.
DepthDataSetPtr wallFrame()
{
    return synthetic_frames::SyntheticFrame(synthetic_frames::FrameSpec::wall(1200)).dataSet();
}

// A request as the dialog builds it: "<base>-<kind name><extension>" for each kind.
FileSaveInfo request(const QString& folder, int kinds, const QString& base)
{
    // Only the kinds set in the mask get a file type and a name; the other kinds stay out of
    // fileTypes and fileNames.
    FileSaveInfo info;
    info.dataTypes = kinds;
    // The folder always ends in a slash, so "/tmp/r/a" becomes "/tmp/r/a/"; the expected error
    // messages quote paths built from this form.
    info.folder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const FileSaveInfo::DataType kind : allDataTypes()) {
        if (kinds & kind) {
            // The chain depends on the enum order: every kind up to PointCloudIntensity is a
            // binary PLY, the colour range map a PNG, and any other image a 16-bit TIFF, so
            // RangeMapGray with base "x" gives "x-RangeMapGray.tiff".
            const int type = kind == FileSaveInfo::DeviceSettings        ? FileSaveInfo::DeviceSettingsFile
                             : kind <= FileSaveInfo::PointCloudIntensity ? FileSaveInfo::PlyBinary
                             : kind == FileSaveInfo::RangeMapColor       ? FileSaveInfo::PngRgb8
                                                                         : FileSaveInfo::TiffGray16;
            info.fileTypes[kind] = type;
            info.fileNames[kind] = base + QLatin1Char('-') + dataTypeNames().value(kind) + fileTypeExtension(type);
        }
    }
    return info;
}

void execute(DataSerializer& serializer, const FileSaveInfo& info)
{
    // A direct invocation runs the save slot on this thread before returning, so the checks after
    // execute see its files and errors at once; false means no slot "save" taking a FileSaveInfo
    // was found.
    ASSERT_TRUE(QMetaObject::invokeMethod(&serializer, "save", Qt::DirectConnection, Q_ARG(FileSaveInfo, info)));
}

QStringList filesBelow(const QString& root)
{
    QStringList files;
    // Only files are listed, hidden ones included, so a folder made but left empty does not show
    // here; the absent lists cover folders.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(root).relativeFilePath(it.next());
    }
    // Sorted relative paths make the before/after difference and the expected lists independent of
    // the directory order.
    files.sort();
    return files;
}

TEST(FileNameFieldTest, CameraTextsCannotLeaveTheFolder)
{
    // Slashes, backslashes, colons, tabs and newlines each become one underscore; a name made only
    // of dots becomes a single "_", while dots beside other characters stay, so "../../x" gives
    // ".._.._x"; an empty text stays empty.
    const std::vector<std::pair<QString, QString>> cases = {
        {"12345", "12345"},       {"../../x", ".._.._x"}, {"..", "_"},       {".", "_"},
        {"...", "_"},             {"a\\b:c", "a_b_c"},    {"tab\there", "tab_here"},
        {"new\nline", "new_line"}, {"", ""},               {"Nivra-Q4 v2.0", "Nivra-Q4 v2.0"}};
    for (const auto& [value, safe] : cases) {
        EXPECT_EQ(safeFileNameField(value), safe) << value.toStdString();
    }
}

class DataSerializerTest : public SerializerCameraFixture {
protected:
    void SetUp() override
    {
        // The temporary folder must exist before any request is built from its path.
        ASSERT_TRUE(root_.isValid());
        // A serial that would climb out of any folder it is put in.
        openCamera("Korvel|M1|../../x");
        serializer_.setCamera(camera());
        // The process-wide feature serializer needs the camera too, since requests with
        // DeviceSettings go through it.
        FeatureSerializer::instance()->setCamera(camera());
    }
    void TearDown() override
    {
        // Both serializers drop the camera before the fixture's teardown, which comes last.
        serializer_.removeCamera();
        // The feature serializer of the process outlives this case's camera.
        FeatureSerializer::instance()->removeCamera();
        SerializerCameraFixture::TearDown();
    }

    QString path(const QString& relative) const { return root_.path() + QLatin1Char('/') + relative; }

    // Save as the user chooses it: the serializer's dialog, shown.
    SaveDialog* openDialog()
    {
        // Without an argument save opens the dialog instead of saving; the first SaveDialog among
        // the top-level widgets is taken, and nullptr means none was shown.
        serializer_.save();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<SaveDialog*>(widget)) {
                return dialog;
            }
        }
        return nullptr;
    }

    QTemporaryDir root_;
    // With no parent, the serializer is destroyed with the fixture, after errors_ and before
    // root_, the reverse of the declaration order.
    DataSerializer serializer_{nullptr};
    ErrorQueueCapture errors_;
};

TEST_F(DataSerializerTest, RequestsAndTheirRefusals)
{
    struct Case {
        const char* what;
        QString folder;  // below the test's folder
        int kinds;
        QString base;
        QString error;  // "%1" is the test's folder
        // Relative paths of the files this case alone must add, in sorted order.
        QStringList written;
        // Paths below the test's folder that must not exist afterwards, for example a folder a
        // refused request must not have made.
        QStringList absent;
    };
    constexpr int gray = FileSaveInfo::RangeMapGray;
    constexpr int intensity = FileSaveInfo::ImageIntensity;
    const std::vector<Case> cases = {
        {"before any frame", "a", intensity, "x", "Tried to save invalid data set.", {}, {"a"}},
        {"a parenthesis in the folder", "b(1)", gray | intensity, "x",
         "Invalid characters in path '%1/b(1)/x-RangeMapGray.tiff'.", {}, {"b(1)"}},
        {"an asterisk without the gray range map", "c", intensity, "x*y", "", {"c/x*y-ImageIntensity.tiff"}, {}},
        {"an asterisk with the gray range map", "d", gray, "x*y", "Invalid characters in path '%1/d/x*y-RangeMapGray.tiff'.",
         {}, {"d"}},
        {"a lower-case placeholder", "e", gray, "{modelname}", "", {"e/M1-RangeMapGray.tiff"}, {}},
        {"a name that is no placeholder", "f", gray, "{Model}", "Invalid characters in path '%1/f/{Model}-RangeMapGray.tiff'.",
         {}, {"f"}},
        {"a folder three levels deep", "g/h/i", intensity, "x", "", {"g/h/i/x-ImageIntensity.tiff"}, {}},
        {"a serial that climbs out", "j/k", gray | intensity, "{SerialNumber}", "",
         {"j/k/.._.._x-ImageIntensity.tiff", "j/k/.._.._x-RangeMapGray.tiff"}, {"x-ImageIntensity.tiff"}},
    };

    bool frameSent = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the first case runs without a frame; the frame is sent before the first case that
        // is not that refusal and stays the serializer's data for all later cases.
        if (c.error != QLatin1String("Tried to save invalid data set.") && !frameSent) {
            sendFrame(wallFrame());
            frameSent = true;
        }
        // The snapshot before each request lets the case check only the files it adds itself.
        const QStringList before = filesBelow(root_.path());
        errors_.clear();
        execute(serializer_, request(path(c.folder), c.kinds, c.base));

        // The wait cursor must be restored whether the request saved or was refused.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor is gone";
        const auto& entries = errors_.entries();
        if (c.error.isEmpty()) {
            EXPECT_TRUE(entries.empty()) << (entries.empty() ? "" : entries.front().message.toStdString());
        } else {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries.front().severity, AsyncErrorQueue::Error);
            // Messages with "%1" get the test's folder, so "%1/b(1)/x-RangeMapGray.tiff" is
            // checked against the real absolute path.
            EXPECT_EQ(entries.front().message, c.error.contains("%1") ? c.error.arg(root_.path()) : c.error);
        }
        // Files after the request minus those before it, still sorted; for "j/k" this is the
        // intensity image, then the gray range map.
        QStringList added = filesBelow(root_.path());
        for (const QString& file : before) {
            added.removeAll(file);
        }
        EXPECT_EQ(added, c.written);
        for (const QString& absent : c.absent) {
            EXPECT_FALSE(QFileInfo::exists(path(absent))) << absent.toStdString();
        }
    }
    // Nothing left the test's folder: "../../x" from j/k would have been its own folder.
    EXPECT_FALSE(QFileInfo::exists(root_.path() + "/x-ImageIntensity.tiff"));

    // An independent reader agrees on one of the files.
    QProcess tiffinfo;
    // The check needs the tiffinfo tool on the path and gives it 30 seconds.
    tiffinfo.start(QStringLiteral("tiffinfo"), {path("g/h/i/x-ImageIntensity.tiff")});
    ASSERT_TRUE(tiffinfo.waitForFinished(30000));
    EXPECT_EQ(tiffinfo.exitCode(), 0);
    const QString info = QString::fromLocal8Bit(tiffinfo.readAllStandardOutput());
    EXPECT_TRUE(info.contains("Image Width: 640 Image Length: 480")) << info.toStdString();
    EXPECT_TRUE(info.contains("Bits/Sample: 16")) << info.toStdString();
}

TEST_F(DataSerializerTest, AFrameDuringARequestTriggersNothingTheNextOneTriggersOnce)
{
    QSignalSpy triggers(&serializer_, &DataSerializer::pointCloudAvailable);
    // The sequence is started before any frame, so the first frame below is the first trigger.
    serializer_.sequenceSaveStart();
    sendFrame(wallFrame());
    EXPECT_EQ(triggers.count(), 1);

    // The device settings are the request's last step: a frame arrives while it runs.
    int triggersDuringRequest = -1;
    // The feature stream save starts while the request is still running, which is where the extra
    // frame is sent.
    const auto hook = QObject::connect(FeatureSerializer::instance(), &FeatureSerializer::featureStreamSaveStarted,
                                       [&] {
                                           sendFrame(wallFrame());
                                           // The count is taken inside the hook, while the request
                                           // runs; 1 means that frame triggered nothing.
                                           triggersDuringRequest = triggers.count();
                                       });
    execute(serializer_, request(path("seq"), FileSaveInfo::ImageIntensity | FileSaveInfo::DeviceSettings, "s"));
    QObject::disconnect(hook);
    EXPECT_EQ(triggersDuringRequest, 1) << "no trigger while the request runs";
    EXPECT_TRUE(QFileInfo::exists(path("seq/s-DeviceSettings.vfs")));
    EXPECT_TRUE(QFileInfo::exists(path("seq/s-ImageIntensity.tiff")));

    // The first frame after the request ends triggers again, and after sequenceSaveStop none does.
    sendFrame(wallFrame());
    EXPECT_EQ(triggers.count(), 2);
    serializer_.sequenceSaveStop();
    sendFrame(wallFrame());
    EXPECT_EQ(triggers.count(), 2);
}

TEST_F(DataSerializerTest, TheFirstFrameAfterShutDownUpdatesTheAction)
{
    QAction* action = serializer_.saveAction();
    EXPECT_FALSE(action->isEnabled());
    sendFrame(wallFrame());
    // The action is enabled through a posted event, hence the wait for events instead of an
    // immediate check.
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return action->isEnabled(); }));

    // Later frames ask for nothing.
    action->setEnabled(false);
    sendFrame(wallFrame());
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(action->isEnabled());

    // After shutDown the next frame updates the action once more and enables it.
    serializer_.shutDown();
    sendFrame(wallFrame());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(action->isEnabled());
}

// With "Current Device Settings" ticked (the default) too: the settings would go to the
// folder that just failed, and fail the same way.
TEST_F(DataSerializerTest, ASequenceStopsAtItsFirstFailedRequestWithOneError)
{
    // A folder below a regular file cannot be made, not even by root.
    QFile blocker(path("file"));
    // An empty regular file named "file" makes "file/sub" impossible to create.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        // The settings object is closed at the end of this block, before the dialog reads its
        // remembered folder.
        QSettings settings;
        settings.beginGroup(QStringLiteral("SaveDialog"));
        settings.setValue(QStringLiteral("folder"), path("file/sub"));
    }
    // A frame first, so the only reason left to fail is the folder.
    sendFrame(wallFrame());
    SaveDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    QSignalSpy stops(dialog, &SaveDialog::saveSequenceStop);
    auto* sequenceButton = dialog->findChild<QPushButton*>(QStringLiteral("pushButtonSaveSequence"));
    auto* settingsBox = dialog->findChild<QCheckBox*>(QStringLiteral("checkBoxSaveDeviceSettings"));
    ASSERT_NE(sequenceButton, nullptr);
    ASSERT_NE(settingsBox, nullptr);
    for (const bool withSettings : {false, true}) {
        SCOPED_TRACE(withSettings ? "with the device settings" : "without the device settings");
        settingsBox->setChecked(withSettings);
        stops.clear();
        errors_.clear();
        sequenceButton->click();

        // Three frames, each with its posted events delivered; a sequence that did not stop would
        // report one error per frame.
        for (int frame = 0; frame < 3; ++frame) {
            sendFrame(wallFrame());
            QCoreApplication::sendPostedEvents();
        }
        const auto& entries = errors_.entries();
        ASSERT_EQ(entries.size(), 1u);
        // The system's reason under the headline, where the box shows it without Show Details.
        EXPECT_EQ(entries.front().message,
                  QStringLiteral("Failed to create directory '%1'.\n\nNot a directory").arg(path("file/sub/")));
        EXPECT_EQ(entries.front().details, QString());
        EXPECT_EQ(stops.count(), 1);
        // The stopped sequence sets the button back from its running text.
        EXPECT_EQ(sequenceButton->text(), QStringLiteral("Save Sequence"));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// A blank folder field used to save into the working directory of the process.
TEST_F(DataSerializerTest, ABlankFolderIsRefusedAndNothingLandsInTheWorkingDirectory)
{
    QTemporaryDir working;
    ASSERT_TRUE(working.isValid());
    const QString previous = QDir::currentPath();
    // The working directory is moved to an empty temporary folder, so anything saved relative to
    // it would show up in filesBelow.
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    sendFrame(wallFrame());
    SaveDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* folder = dialog->findChild<QLineEdit*>(QStringLiteral("lineEditFolder"));
    auto* saveButton = dialog->findChild<QPushButton*>(QStringLiteral("pushButtonSave"));
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(saveButton, nullptr);
    // Both an empty text and one of only spaces count as blank.
    for (const QString& text : {QString(), QStringLiteral("  ")}) {
        folder->setText(text);
        errors_.clear();
        saveButton->click();
        const auto& entries = errors_.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.front().severity, AsyncErrorQueue::Error);
        EXPECT_EQ(entries.front().message, QStringLiteral("No folder chosen to save into."));
        EXPECT_EQ(filesBelow(working.path()), QStringList());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_TRUE(QDir::setCurrent(previous));
}

// A save refused before any file is written uses no sequence number: the first save that
// writes files writes number 0000.
TEST_F(DataSerializerTest, ARefusedSaveUsesNoSequenceNumber)
{
    QFile blocker(path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SaveDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* folder = dialog->findChild<QLineEdit*>(QStringLiteral("lineEditFolder"));
    auto* saveButton = dialog->findChild<QPushButton*>(QStringLiteral("pushButtonSave"));
    auto* number = dialog->findChild<QSpinBox*>(QStringLiteral("spinBoxSequenceNumber"));
    ASSERT_TRUE(folder && saveButton && number);
    // The sequence number starts at 0 in the dialog.
    ASSERT_EQ(number->value(), 0);

    struct Refusal {
        const char* what;
        QString folder;
        QString error;  // the start of the message
    };
    // The first refusal comes before any frame; the frame sent after it means each later refusal
    // fails for its own reason alone.
    const Refusal refusals[] = {
        {"no frame yet", path("out"), "Tried to save invalid data set."},
        {"a blank folder", "", "No folder chosen to save into."},
        {"invalid characters", path("b(1)"), "Invalid characters in path"},
        {"a folder that cannot be made", path("file/sub"), "Failed to create directory"},
    };
    bool frameSent = false;
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        folder->setText(refusal.folder);
        errors_.clear();
        saveButton->click();
        const auto& entries = errors_.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries.front().message.startsWith(refusal.error)) << entries.front().message.toStdString();
        EXPECT_EQ(number->value(), 0);
        // Only the blocker file exists: no refusal may write a file.
        EXPECT_EQ(filesBelow(root_.path()), QStringList{"file"});
        if (!frameSent) {
            sendFrame(wallFrame());
            frameSent = true;
        }
    }

    folder->setText(path("out"));
    errors_.clear();
    saveButton->click();
    EXPECT_TRUE(errors_.entries().empty());
    // The one save that writes files advances the number to 1 and writes 0000 into every file
    // name.
    EXPECT_EQ(number->value(), 1);
    const QStringList written = filesBelow(path("out"));
    EXPECT_FALSE(written.isEmpty());
    for (const QString& file : written) {
        EXPECT_TRUE(file.contains("-0000-")) << file.toStdString();
    }
}

TEST_F(DataSerializerTest, NothingWithoutACamera)
{
    serializer_.removeCamera();
    // With no camera, save opens no dialog, so no top-level widget may be a SaveDialog.
    serializer_.save();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<SaveDialog*>(widget), nullptr) << "no dialog";
    }
}

}  // namespace
