// Feature files loaded as the camera loads them, each outcome as the user meets it: the
// message box the main window shows (its headline, the text under it and the details, read
// from the box itself, which a timer closes) with its one row in the Message Log, or the log
// row alone when every line was applied.
#include "BoxRecorder.h"
#include "FeatureFileLoading.h"
#include "MainWindowTestSupport.h"

#include "Host/GUI/Viewer/DataLayer/FakeSequencerCamera.h"
#include "Host/GUI/Viewer/DataLayer/FeatureFileSupport.h"

#include <GenApi/NodeMapBuilder.h>

#include <QDir>

#include <functional>
#include <memory>
#include <string>

namespace main_window_tests {
namespace {

using namespace feature_file_tests;

using FeatureFileMessages = MainWindowFixture;

// The node map of one case and what keeps it alive.
struct TestCamera {
    // Keeps alive whatever holds the map (a FakeSequencerCamera or the built map itself) for as
    // long as the case runs.
    std::shared_ptr<void> owner;
    // Points into what owner holds and is not owned itself.
    GenApi::INodeMap* map = nullptr;
};

// FillSets runs before prepare, so prepare acts on a camera whose sequencer sets are already
// filled.
TestCamera fakeCamera(Sequencer kind, std::function<void(FakeSequencerCamera&)> prepare = {})
{
    auto camera = std::make_shared<FakeSequencerCamera>(kind);
    camera->FillSets();
    if (prepare) {
        prepare(*camera);
    }
    // The shared_ptr to the camera converts to shared_ptr<void> and keeps its deleter, so the
    // camera is destroyed correctly when the last TestCamera goes.
    return {camera, camera->map()};
}

// Three integers, the second write-only: a refused third value cannot put the second back,
// as its value before the load could not be read.
TestCamera writeOnlySecond()
{
    GenApi::CNodeMapBuilder b;
    b.Integer("First", 0);
    // Being write-only, Second has no value the load can read beforehand to put back.
    b.Integer("Second", 0).SetAccessMode(GenApi::WO);
    // Limits 0 to 10, so the file's value of 30 for Third is refused after First and Second were
    // written.
    b.Integer("Third", 0).SetLimits(0, 10);
    std::shared_ptr<GenApi::CNodeMapImpl> map = b.Build();
    return {map, map.get()};
}

// Two integers, the camera refusing every write of the second: its port write fails.
TestCamera refusesSecond()
{
    GenApi::CNodeMapBuilder b;
    b.Integer("First", 0);
    // Every write of Second fails, whatever the value.
    b.Integer("Second", 0).SetFailing(true);
    std::shared_ptr<GenApi::CNodeMapImpl> map = b.Build();
    return {map, map.get()};
}

// The file the camera saves, with DepthMin of the set at `set` (0: the first bag) made a
// value outside the feature's limits.
std::string savedWithRefusedDepth(GenApi::INodeMap* map, int set)
{
    // The folder goes when this returns; only the text is returned, so the file is not needed
    // after that.
    TempFolder folder;
    const std::string path = folder.File("saved.vfs");
    // Saves the camera's current values, so the file holds only lines this camera accepts until
    // one is changed.
    FeaturePersistence::save(path.c_str(), {map});
    std::string text = ReadFile(path);
    // Starting at npos means at + 1 wraps to 0, so the first search begins at the start of the
    // text.
    size_t at = std::string::npos;
    // Finds occurrence number set, counting from 0: set 2 is the third "\nDepthMin\t". The newline
    // keeps names that merely end in DepthMin from matching.
    for (int found = 0; found <= set; ++found) {
        at = text.find("\nDepthMin\t", at + 1);
    }
    const size_t valueAt = at + std::string("\nDepthMin\t").size();
    // Replaces everything up to the next newline, so an old value of any length becomes 20000.
    text.replace(valueAt, text.find('\n', valueAt) - valueAt, "20000");
    return text;
}

const std::string kGuid = kGuidLine;
// The refusal as the box and the log quote it. 20000 is above the 10000 the fake camera allows.
const QString kRefusedDepth = "DepthMin: Value 20000 of node 'DepthMin' is outside [0, 10000].";
const QString kOutOfRange = "Failed to load the camera settings from file %1: a value is out of range for this camera.";

// For count 12, writes Missing1 through Missing12, each with value 1. The camera has none of these
// features.
std::string missingFeatures(int count)
{
    std::string lines;
    for (int feature = 1; feature <= count; ++feature) {
        lines += "Missing" + std::to_string(feature) + "\t1\n";
    }
    return lines;
}

// The lines are joined without a trailing newline, as the box lists them. missingLines(1, 10) is
// the first ten of the twelve.
QString missingLines(int from, int to)
{
    QStringList lines;
    for (int feature = from; feature <= to; ++feature) {
        lines << QStringLiteral("Missing%1: no such feature").arg(feature);
    }
    return lines.join('\n');
}

TEST_F(FeatureFileMessages, EachOutcomeSaysWhatHappenedToTheFileAndTheCamera)
{
    // Each row is one load. Camera and file are functions so each case builds a fresh camera, and
    // the file can be made from that camera's own map.
    struct Case {
        const char* what;
        std::function<TestCamera()> camera;
        std::function<std::string(GenApi::INodeMap*)> file;
        QMessageBox::Icon icon;  // NoIcon: no box, the log row only
        QString headline;        // %1: the file
        QString below;
        QString details;
    };
    const auto plain = [] { return fakeCamera(Sequencer::None); };
    // Wraps fixed text as a file maker that ignores the map.
    const auto text = [](std::string file) { return [file](GenApi::INodeMap*) { return file; }; };
    const Case cases[] = {
        {"every line applied", plain, text(kGuid + "DepthMin\t7\nTemporalFilter\t1\n"), QMessageBox::NoIcon,
         "Loaded the camera settings from file %1.", "", ""},
        {"applied, some lines left out", plain,
         text(kGuid + "AcquisitionStart\t1\nDepthMin\t7\nNoSuchFeature\t1\n"), QMessageBox::Warning,
         "Loaded the camera settings from file %1.",
         "2 lines of the file were left out:\n"
         "AcquisitionStart: a command, not applied\n"
         "NoSuchFeature: no such feature",
         "AcquisitionStart: a command, not applied\nNoSuchFeature: no such feature"},
        {"applied, more lines left out than the box lists", plain, text(kGuid + missingFeatures(12)),
         QMessageBox::Warning, "Loaded the camera settings from file %1.",
         "12 lines of the file were left out:\n" + missingLines(1, 10) + "\n... and 2 more (Show Details).",
         missingLines(1, 12)},
        {"no feature file", plain, text("DepthMin\t7\n"), QMessageBox::Critical,
         "Failed to read the camera settings from file %1.", "Nothing was written to the camera.",
         "The stream is not a GenApi feature stream since it is missing the magic GUID in the first line"},
        {"refused before writing", plain, text(kGuid + "TemporalFilter\t1\nDepthMin\tabc\nNoSuchFeature\t1\n"),
         QMessageBox::Critical, "Did not load the camera settings from file %1: values in it do not fit this camera.",
         "Nothing was written to the camera.\nDepthMin: 'abc' is not an integer",
         "DepthMin: 'abc' is not an integer\nNoSuchFeature: no such feature\nNo feature was written.\n"},
        {"a refused write, put back", plain, text(kGuid + "TemporalFilter\t1\nDepthMin\t20000\n"),
         QMessageBox::Critical, kOutOfRange,
         "The values written from the file were put back.\n" + kRefusedDepth,
         kRefusedDepth + "\nThe features written before were put back.\n"},
        {"a file whose only value is out of range", plain, text(kGuid + "DepthMin\t20000\n"), QMessageBox::Critical,
         kOutOfRange, "The camera's values were not changed.\n" + kRefusedDepth,
         kRefusedDepth + "\nNo feature was changed.\n"},
        {"a write the camera refuses", refusesSecond, text(kGuid + "First\t1\nSecond\t2\n"), QMessageBox::Critical,
         "Failed to load the camera settings from file %1: the camera refused a value.",
         "The values written from the file were put back.\nSecond: Writing node 'Second' failed.",
         "Second: Writing node 'Second' failed.\nThe features written before were put back.\n"},
        {"a refused write, one feature not put back", writeOnlySecond,
         text(kGuid + "First\t1\nSecond\t2\nThird\t30\n"), QMessageBox::Critical,
         kOutOfRange,
         "These features could not be put back: Second.\n"
         "The other values written from the file were put back.\n"
         "Third: Value 30 of node 'Third' is outside [0, 10].",
         "Third: Value 30 of node 'Third' is outside [0, 10].\nSecond: could not be put back\n"},
        {"sequencer sets, the third refused", [] { return fakeCamera(Sequencer::Sfnc2); },
         [](GenApi::INodeMap* map) { return savedWithRefusedDepth(map, 2); }, QMessageBox::Critical,
         kOutOfRange,
         "The values written for the refused set were put back.\nSequencer sets 0 and 1 stay written.\n" +
             kRefusedDepth,
         kRefusedDepth + "\nThe features written before were put back.\n"},
        {"legacy sequencer sets, the first refused", [] { return fakeCamera(Sequencer::Legacy); },
         [](GenApi::INodeMap* map) { return savedWithRefusedDepth(map, 0); }, QMessageBox::Critical,
         kOutOfRange,
         "The values written for the refused set were put back.\nNo sequencer set was written.\n" + kRefusedDepth,
         kRefusedDepth + "\nThe features written before were put back.\n"},
        {"sequencer sets, the second not saved",
         [] { return fakeCamera(Sequencer::Sfnc2, [](FakeSequencerCamera& c) { c.FailSavingSet(1); }); },
         [](GenApi::INodeMap* map) {
             // The camera fails to save set 1, so the file it writes stops short of a complete
             // save.
             TempFolder folder;
             FeaturePersistence::save(folder.File("s.vfs").c_str(), {map});
             return ReadFile(folder.File("s.vfs"));
         },
         QMessageBox::Critical, "Failed to load the camera settings from file %1.", "Sequencer set 0 stays written.",
         "Writing node 'SequencerSetSave' failed."},
    };

    // The window is shown so the load's boxes open over the main window, as they do for the user.
    MainWindow& window = open();
    window.show();
    auto* log = window.findChild<LogWindow*>();
    ASSERT_NE(log, nullptr);
    BoxRecorder recorder;
    // Pictures of the boxes are kept only when the screenshot folder variable is set and that
    // folder can be created.
    const QString pictures = QString::fromLocal8Bit(qgetenv("NIVRA_SCREENSHOT_DIR"));
    recorder.keepPictures = !pictures.isEmpty() && QDir().mkpath(pictures);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new camera for each case, kept alive until the end of this pass of the loop.
        const TestCamera camera = c.camera();
        TempFolder folder;
        const std::string path = folder.File(std::string(c.what) + ".vfs");
        WriteFile(path, c.file(camera.map));
        const QString file = QString::fromStdString(path);
        // The recorder collects boxes over all cases, so this case's count is measured from here.
        const size_t boxesBefore = recorder.seen.size();
        // Cleared so that row 0 belongs to this load.
        log->onClearAll();

        FeatureFileLoading::loadReporting(path.c_str(), {camera.map});
        // Waits until the asynchronous errors are handled and no modal box is open; the recorder's
        // timer closes each box.
        ASSERT_TRUE(testing_support::processEventsUntil([&] {
            return AsyncErrorQueue::instance()->pendingCount() == 0 && !QApplication::activeModalWidget();
        }));
        // Delivers events still posted once the box has closed, so the log row is in place before
        // it is read.
        QCoreApplication::sendPostedEvents();

        // Headlines without %1 are used as they stand.
        const QString headline = c.headline.contains("%1") ? c.headline.arg(file) : c.headline;
        // Whatever the outcome, the file's one row has the same source.
        const auto source = [&] { return log->model()->item(0, LogWindow::SourceColumn)->text(); };
        // A load that applied every line shows no box, only its row in the log.
        if (c.icon == QMessageBox::NoIcon) {
            EXPECT_EQ(recorder.seen.size(), boxesBefore) << "no box";
            EXPECT_TRUE(logShows(headline));
            EXPECT_EQ(source(), "File IO");
            continue;
        }
        ASSERT_EQ(recorder.seen.size(), boxesBefore + 1);
        const BoxRecorder::Seen& box = recorder.seen.back();
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.text, headline);
        EXPECT_EQ(box.informativeText, c.below);
        EXPECT_EQ(box.detailedText, c.details);
        // The Message Log has one row for the load, and every line of the box once in it.
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return log->model()->rowCount() > 0; }));
        ASSERT_EQ(log->model()->rowCount(), 1);
        EXPECT_EQ(source(), "File IO");
        const QString row = log->model()->item(0, LogWindow::MessageColumn)->text();
        // The box's texts are joined, split into lines and empty lines skipped. In "a refused
        // write, put back", kRefusedDepth comes from both the text under the headline and the
        // details, so it is checked twice and each time must be in the row once.
        for (const QString& line :
             QStringList{box.text, box.informativeText, box.detailedText}.join('\n').split('\n', Qt::SkipEmptyParts)) {
            EXPECT_EQ(row.count(line), 1) << line.toStdString() << "\nin the row\n" << row.toStdString();
        }
        if (recorder.keepPictures) {
            EXPECT_TRUE(box.picture.save(QDir(pictures).filePath(QString("feature-file %1.png").arg(c.what))));
        }
    }
}

}  // namespace
}  // namespace main_window_tests
