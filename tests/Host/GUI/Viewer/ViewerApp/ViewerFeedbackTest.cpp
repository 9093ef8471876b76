// What the viewer tells the user when something goes wrong, against a simulated Nivra camera
// in a namespace lab under the private X server, read back from the widgets and boxes a user
// sees and from the screen: a value the camera refuses, a failed save of its settings and
// why (a folder that is a file, a register the camera would not let be read), rows (integer
// and float) and a depth range the camera would not let be read for a while, a camera
// unplugged and nothing to open until it is back, by itself even when a Rescan meanwhile
// found nothing.
// With NIVRA_SCREENSHOT_DIR set, the boxes and windows are saved there as PNG files, and the
// whole screen at the moments named by keepScreen, as `import -window root` takes it.
#include "Camera.h"
#include "CameraController.h"
#include "DeviceSelector.h"
#include "FeatureSerializer.h"
#include "FeatureTreeDock.h"
#include "FeatureTreeRoles.h"
#include "FeatureTreeView.h"
#include "FloatEditor.h"
#include "LogFile.h"
#include "LogMessageModel.h"
#include "LogWindow.h"
#include "MainWindow.h"
#include "VeldoQtDoubleSpinBox.h"
#include "ViewBase.h"
#include "ViewerLab.h"
#include "ViewerStart.h"

#include "HexText.h"
#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "nivra/NivraRegisterTable.h"
#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::processEventsUntil;

// Only reached when something is broken; software OpenGL on a loaded machine is slow.
constexpr auto kDeadline = std::chrono::seconds(60);
// camsim's answer to a refused access: INVALID_PARAMETER.
constexpr char kRefusal[] = "0x8002";

// What the screen shows of a widget (or a part of it), read back from the X server.
QImage onScreen(const QWidget* widget, QRect part = QRect())
{
    QCoreApplication::processEvents();
    if (part.isNull()) {
        part = widget->rect();
    }
    const QPoint at = widget->mapToGlobal(part.topLeft());
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), part.width(), part.height()).toImage();
}

QString screenshotFolder()
{
    const QString folder = QString::fromLocal8Bit(qgetenv("NIVRA_SCREENSHOT_DIR"));
    return !folder.isEmpty() && QDir().mkpath(folder) ? folder : QString();
}

void keepPicture(const QImage& picture, const char* name)
{
    const QString folder = screenshotFolder();
    if (!folder.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
    }
}

// The whole screen as the X server holds it, taken by a program of its own.
void keepScreen(const char* name)
{
    const QString folder = screenshotFolder();
    if (folder.isEmpty()) {
        return;
    }
    QCoreApplication::processEvents();
    QProcess import;
    import.setProcessChannelMode(QProcess::MergedChannels);
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                            QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))});
    ASSERT_TRUE(import.waitForFinished(30000)) << import.errorString().toStdString();
    EXPECT_EQ(import.exitCode(), 0) << import.readAll().toStdString();
}

// The pixels of a picture that stand out from its most common colour, its background.
int inkPixels(const QImage& picture)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            ++counts[picture.pixel(x, y)];
        }
    }
    if (counts.empty()) {
        return 0;
    }
    const QColor background(
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first);
    int ink = 0;
    for (const auto& [rgb, count] : counts) {
        const QColor colour(rgb);
        const int distance = std::abs(colour.red() - background.red()) + std::abs(colour.green() - background.green()) +
                             std::abs(colour.blue() - background.blue());
        ink += distance > 60 ? count : 0;
    }
    return ink;
}

// Closes each message box with its Close button once a user would have read it, noting what
// it said and keeping a picture of it as the X server shows it (and the whole screen, for the
// boxes named in `screens`, as keepScreen takes it).
class BoxReader : public QObject {
public:
    struct Seen {
        QString text;
        QString informativeText;
        QString detailedText;
        QMessageBox::Icon icon;
        // The pixels the text under the headline puts on the screen (0 without such text).
        int informativeInk;
    };

    BoxReader()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == handled_ || !box->isVisible()) {
                return;
            }
            handled_ = box;
            const auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            const int informativeInk = informative && informative->isVisible() ? inkPixels(onScreen(informative)) : 0;
            const auto screen = screens.find(seen.size());
            if (screen != screens.end()) {
                keepScreen(screen->second);
            }
            seen.push_back({box->text(), box->informativeText(), box->detailedText(), box->icon(), informativeInk});
            pictures.push_back(onScreen(box));
            box->button(QMessageBox::Close)->click();
        });
        timer_.start(20);
    }

    std::vector<Seen> seen;
    std::vector<QImage> pictures;
    // Box number (from 0) -> the name of the screen kept while it is shown.
    std::map<size_t, const char*> screens;

private:
    QTimer timer_;
    // Emptied when the box goes: a later box may take its address.
    QPointer<QMessageBox> handled_;
};

// Counts the frames each view has shown.
class ShownFrames : public QObject {
public:
    ShownFrames() { qApp->installEventFilter(this); }
    ~ShownFrames() override { qApp->removeEventFilter(this); }
    int of(const QObject* view) const
    {
        const auto found = counts_.find(view);
        return found == counts_.end() ? 0 : found->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == ViewBase::UpdateEvent::eventType()) {
            ++counts_[watched];
        }
        return false;
    }

private:
    std::map<const QObject*, int> counts_;
};

class ViewerFeedback : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string obstacle = viewer_test::ViewerLabObstacle();
        if (!obstacle.empty()) {
            GTEST_SKIP() << obstacle;
        }
        lab_ = std::make_unique<viewer_test::ViewerLab>();
        logStart_ = QFileInfo(LogFile::instance().fileName()).size();
        ASSERT_NO_FATAL_FAILURE(viewer_test::startViewerLikeMain(window_));
        ASSERT_TRUE(processEventsUntil([&] { return lab_->acquisitionStarted(); }, kDeadline));
    }

    void TearDown() override { viewer_test::stopViewer(window_); }

    // camsim refuses every access of the camera's register of this name (`which`: " reads"
    // for its reads only), or serves it again.
    void refuse(const char* name, bool refused = true, const char* which = "")
    {
        const camsim::NivraRegisterRow* row = camsim::FindNivraRegister(name);
        ASSERT_NE(row, nullptr) << name;
        ASSERT_EQ(lab_->camera().Control("refuse " + camsim::HexText(row->address) + " " + (refused ? kRefusal : "0") +
                                         which),
                  "ok");
    }

    FeatureTreeView* tree() const
    {
        auto* dock = window_->findChild<FeatureTreeDock*>();
        return dock ? dock->findChild<FeatureTreeView*>() : nullptr;
    }

    // The value cell of the feature's row, once the tree has one.
    QModelIndex featureValue(const QString& name) const
    {
        QModelIndex found;
        processEventsUntil(
            [&] {
                FeatureTreeView* view = tree();
                if (view == nullptr || view->model() == nullptr) return false;
                found = view->model()
                            ->match(view->model()->index(0, 0), FeatureTreeRole::Name, name, 1,
                                    Qt::MatchExactly | Qt::MatchRecursive)
                            .value(0)
                            .siblingAtColumn(1);
                return found.isValid();
            },
            kDeadline);
        return found;
    }

    void refreshTree() const
    {
        auto* refresh = window_->findChild<FeatureTreeDock*>()->findChild<QToolButton*>(QStringLiteral("resetButton"));
        ASSERT_NE(refresh, nullptr);
        QTest::mouseClick(refresh, Qt::LeftButton);
    }

    // The Message Log's rows, each as "<level>: <message>".
    QStringList logRows() const
    {
        QStringList rows;
        const LogMessageModel* model = window_->findChild<LogWindow*>()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            rows << model->item(row, LogWindow::LevelColumn)->text() + QStringLiteral(": ") +
                        model->item(row, LogWindow::MessageColumn)->text();
        }
        return rows;
    }

    // The Source column of the Message Log's rows whose message starts with `message`.
    QStringList sourcesOfRows(const QString& message) const
    {
        QStringList sources;
        const LogMessageModel* model = window_->findChild<LogWindow*>()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->item(row, LogWindow::MessageColumn)->text().startsWith(message)) {
                sources << model->item(row, LogWindow::SourceColumn)->text();
            }
        }
        return sources;
    }

    // The lines the log file received since the case began.
    QStringList logFileLines() const
    {
        QFile file(LogFile::instance().fileName());
        if (!file.open(QIODevice::ReadOnly) || !file.seek(logStart_)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    std::unique_ptr<viewer_test::ViewerLab> lab_;
    std::unique_ptr<MainWindow> window_;
    qint64 logStart_ = 0;
};

TEST_F(ViewerFeedback, BoxesSayWhichFeatureWasRefusedWhichFileWasNotSavedAndWhatALoadLeft)
{
    const QModelIndex exposure = featureValue(QStringLiteral("ExposureTime"));
    ASSERT_TRUE(exposure.isValid());
    tree()->scrollTo(exposure);
    auto* editor = qobject_cast<FloatEditor*>(tree()->indexWidget(exposure));
    ASSERT_NE(editor, nullptr);
    VeldoQtDoubleSpinBox* spin = editor->spinBox();
    ASSERT_TRUE(processEventsUntil([&] { return spin->text() == "1000.0"; }, kDeadline)) << spin->text().toStdString();

    BoxReader boxes;
    ASSERT_NO_FATAL_FAILURE(refuse("ExposureTimeRaw_pValue"));
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("2000"));
    QTest::keyClick(spin, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return !boxes.seen.empty() && !QApplication::activeModalWidget(); },
                                   kDeadline));
    EXPECT_EQ(boxes.seen[0].text, "Failed to set the value of ExposureTime.");
    EXPECT_TRUE(boxes.seen[0].informativeText.startsWith("Unable to write 4 bytes to address 0x10001bc: "))
        << boxes.seen[0].informativeText.toStdString();
    EXPECT_TRUE(boxes.seen[0].informativeText.contains("INVALID_PARAMETER"));
    keepPicture(boxes.pictures[0], "refused-edit-box");
    // The camera has no value to show while it refuses the register; the refused one is gone.
    EXPECT_NE(spin->text(), "2000.0");
    keepPicture(onScreen(tree()), "refused-edit-tree-while-refused");
    // An error, as a feature file the camera refuses; no critical one.
    EXPECT_TRUE(processEventsUntil([&] { return !logRows().filter("Failed to set the value of").isEmpty(); }));
    const QStringList refusedRows = logRows().filter("Failed to set the value of");
    EXPECT_EQ(refusedRows.size(), 1);
    for (const QString& row : refusedRows) {
        EXPECT_TRUE(row.startsWith("Error: Failed to set the value of ExposureTime.")) << row.toStdString();
    }
    EXPECT_TRUE(logRows().filter(QRegularExpression("^Critical: ")).isEmpty()) << logRows().join('\n').toStdString();
    // The row names where the error comes from in the Message Log's own words.
    EXPECT_EQ(sourcesOfRows("Failed to set the value of"), QStringList{"Camera"});

    // The camera answers again: its value is shown, without a refresh by hand.
    ASSERT_NO_FATAL_FAILURE(refuse("ExposureTimeRaw_pValue", false));
    EXPECT_TRUE(processEventsUntil([&] { return spin->text() == "1000.0"; }, kDeadline)) << spin->text().toStdString();
    keepPicture(onScreen(tree()), "refused-edit-tree-after");

    // Saving the settings into a folder that is a file: why, as the system says it, under the
    // box's headline and drawn there, and in the row.
    QTemporaryDir folder;
    QFile plain(folder.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString file = folder.filePath(QStringLiteral("plain/settings.vfs"));
    boxes.screens[1] = "failed-save-not-a-directory";
    FeatureSerializer::instance()->saveFeatures(file);
    ASSERT_TRUE(processEventsUntil([&] { return boxes.seen.size() == 2 && !QApplication::activeModalWidget(); },
                                   kDeadline));
    EXPECT_EQ(boxes.seen[1].text, "Failed to save the camera settings to file " + file + ".");
    EXPECT_EQ(boxes.seen[1].informativeText, "Failed to open the file " + file + ": Not a directory.");
    EXPECT_GT(boxes.seen[1].informativeInk, 20) << "the reason is not on the screen";
    EXPECT_EQ(boxes.seen[1].detailedText, "");
    EXPECT_TRUE(logRows().contains("Error: Failed to save the camera settings to file " + file +
                                   ".\n\nFailed to open the file " + file + ": Not a directory."))
        << logRows().join('\n').toStdString();
    // As a file saved or loaded.
    EXPECT_EQ(sourcesOfRows("Failed to save the camera settings"), QStringList{"File IO"});
    keepPicture(boxes.pictures[1], "failed-save-box");

    // A save the camera would not let read a register for: the camera's answer under the
    // headline, and no file.
    ASSERT_NO_FATAL_FAILURE(refuse("ExposureTimeRaw_pValue", true, " reads"));
    const QString unread = folder.filePath(QStringLiteral("unread.vfs"));
    boxes.screens[2] = "failed-save-register-read";
    FeatureSerializer::instance()->saveFeatures(unread);
    ASSERT_TRUE(processEventsUntil([&] { return boxes.seen.size() == 3 && !QApplication::activeModalWidget(); },
                                   kDeadline));
    ASSERT_NO_FATAL_FAILURE(refuse("ExposureTimeRaw_pValue", false));
    EXPECT_EQ(boxes.seen[2].text, "Failed to save the camera settings to file " + unread + ".");
    EXPECT_TRUE(boxes.seen[2].informativeText.startsWith("Unable to read ")) << boxes.seen[2].informativeText.toStdString();
    EXPECT_TRUE(boxes.seen[2].informativeText.contains("INVALID_PARAMETER")) << boxes.seen[2].informativeText.toStdString();
    EXPECT_GT(boxes.seen[2].informativeInk, 20) << "the reason is not on the screen";
    EXPECT_FALSE(QFile::exists(unread));
    keepPicture(boxes.pictures[2], "failed-save-register-box");

    // A feature file whose only value is beyond the camera's limits changed nothing: the box
    // says so, rather than that values were put back.
    const QString settings = folder.filePath(QStringLiteral("depth.vfs"));
    QFile text(settings);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("# {05D8C294-F295-4dfb-9D01-096BD04049F4}\nDepthMin\t99999\n");
    text.close();
    FeatureSerializer::instance()->loadFeatures(settings);
    ASSERT_TRUE(processEventsUntil([&] { return boxes.seen.size() == 4 && !QApplication::activeModalWidget(); },
                                   kDeadline));
    EXPECT_EQ(boxes.seen[3].text, "Failed to load the camera settings from file " + settings +
                                      ": a value is out of range for this camera.");
    EXPECT_TRUE(boxes.seen[3].informativeText.startsWith("The camera's values were not changed.\nDepthMin: "))
        << boxes.seen[3].informativeText.toStdString();
    keepPicture(boxes.pictures[3], "out-of-range-file-box");

    // The log file's reports of the refused reads above name the source file and line, but
    // not the folder it was compiled from on the machine that built the program.
    const QStringList lines = logFileLines();
    const QStringList reports = lines.filter(QRegularExpression(QStringLiteral("\\.(h|cpp) : [0-9]+")));
    EXPECT_FALSE(reports.isEmpty()) << lines.join('\n').toStdString();
    const QStringList withFolders = reports.filter(QRegularExpression(QStringLiteral("/[^ /]+\\.(h|cpp) : [0-9]+")));
    EXPECT_TRUE(withFolders.isEmpty()) << withFolders.join('\n').toStdString();
}

TEST_F(ViewerFeedback, RowsAndTheDepthRangeTheCameraWouldNotLetBeReadComeBackWhenItAnswers)
{
    const QModelIndex depthMin = featureValue(QStringLiteral("DepthMin"));
    ASSERT_TRUE(depthMin.isValid());
    tree()->scrollTo(depthMin);
    ASSERT_TRUE(processEventsUntil([&] { return depthMin.data().toString() == "100"; }, kDeadline));
    const QRect cell = tree()->visualRect(depthMin);
    const QImage shownBefore = onScreen(tree()->viewport(), cell);
    // A float row beside it, which its editor covers.
    const QModelIndex exposure = featureValue(QStringLiteral("ExposureTime"));
    ASSERT_TRUE(exposure.isValid());
    auto* exposureEditor = qobject_cast<FloatEditor*>(tree()->indexWidget(exposure));
    ASSERT_NE(exposureEditor, nullptr);
    VeldoQtDoubleSpinBox* exposureBox = exposureEditor->spinBox();
    auto* exposureField = exposureBox->findChild<QLineEdit*>();
    ASSERT_NE(exposureField, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return exposureBox->text() == "1000.0"; }, kDeadline));

    ASSERT_NO_FATAL_FAILURE(refuse("DepthMin_pValue"));
    ASSERT_NO_FATAL_FAILURE(refuse("ExposureTimeRaw_pValue"));
    ASSERT_NO_FATAL_FAILURE(refreshTree());
    ASSERT_TRUE(processEventsUntil([&] { return depthMin.data().toString() == "<error!>"; }, kDeadline));
    QImage shownRefused;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            shownRefused = onScreen(tree()->viewport(), cell);
            return shownRefused != shownBefore;
        },
        kDeadline))
        << "the row never showed that it could not be read";
    // The float row says it as the integer row does: no value in its field, "<error!>" standing
    // in it, drawn on the screen.
    EXPECT_TRUE(processEventsUntil(
        [&] { return exposureBox->text().isEmpty() && exposureField->placeholderText() == "<error!>"; }, kDeadline))
        << "text \"" << exposureBox->text().toStdString() << "\", note \""
        << exposureField->placeholderText().toStdString() << "\"";
    EXPECT_GT(inkPixels(onScreen(exposureField)), 20) << "the float row's field is empty on the screen";
    keepPicture(onScreen(tree()), "unreadable-row");
    keepScreen("unreadable-float-row");
    // The frames read the depth range after the refresh: the user learns why its colours change.
    const QString depthRange = QStringLiteral("Error: Failed to access DepthMin or DepthMax: ");
    EXPECT_TRUE(processEventsUntil([&] { return !logRows().filter(depthRange).isEmpty(); }, kDeadline))
        << logRows().join('\n').toStdString();
    const QStringList depthRows = logRows().filter(depthRange);
    EXPECT_EQ(depthRows.size(), 1);
    for (const QString& row : depthRows) {
        EXPECT_TRUE(row.endsWith("The depth range 0 to 13325 mm is used until the camera is opened again."))
            << row.toStdString();
    }
    keepPicture(onScreen(window_->findChild<LogWindow*>()), "depth-range-log-row");

    // The camera answers again: the row shows its value, with neither a refresh by hand nor
    // the camera opened again.
    QSignalSpy disconnected(CameraController::instance(), &CameraController::cameraDisconnected);
    ASSERT_NO_FATAL_FAILURE(refuse("DepthMin_pValue", false));
    EXPECT_TRUE(processEventsUntil([&] { return onScreen(tree()->viewport(), cell) == shownBefore; }, kDeadline))
        << "the row still shows what it showed while it could not be read";
    EXPECT_EQ(depthMin.data().toString(), "100");
    ASSERT_NO_FATAL_FAILURE(refuse("ExposureTimeRaw_pValue", false));
    EXPECT_TRUE(processEventsUntil([&] { return exposureBox->text() == "1000.0"; }, kDeadline))
        << exposureBox->text().toStdString();
    EXPECT_EQ(exposureField->placeholderText(), QString());
    EXPECT_EQ(disconnected.count(), 0);
    keepPicture(onScreen(tree()), "unreadable-row-after");
}

TEST_F(ViewerFeedback, AnUnpluggedCameraLeavesItsViewsMarkedAndNothingToOpenUntilItIsBack)
{
    ShownFrames frames;
    const QList<QMdiSubWindow*> windows = window_->findChild<QMdiArea*>()->subWindowList();
    ASSERT_EQ(windows.size(), 4);
    std::vector<ViewBase*> views;
    for (QMdiSubWindow* sub : windows) {
        views.push_back(qobject_cast<ViewBase*>(sub->widget()));
        ASSERT_NE(views.back(), nullptr);
    }
    const auto allShowFramesSince = [&](const std::vector<int>& before) {
        for (size_t view = 0; view < views.size(); ++view) {
            if (frames.of(views[view]) <= before[view]) return false;
        }
        return true;
    };
    ASSERT_TRUE(processEventsUntil([&] { return allShowFramesSince({0, 0, 0, 0}); }, kDeadline));
    const auto notices = [&] {
        std::vector<QLabel*> shown;
        for (ViewBase* view : views) {
            auto* notice = view->findChild<QLabel*>(QStringLiteral("staleFrameNotice"));
            shown.push_back(notice && notice->isVisible() ? notice : nullptr);
        }
        return shown;
    };
    for (QLabel* notice : notices()) {
        EXPECT_EQ(notice, nullptr) << "a live view needs no notice";
    }

    // Open is disabled while the camera is open; its button shows so.
    CameraController* controller = CameraController::instance();
    auto* cameraControl = window_->findChild<QToolBar*>(QStringLiteral("ToolbarCameraControl"));
    ASSERT_NE(cameraControl, nullptr);
    QWidget* openButton = cameraControl->widgetForAction(controller->openAction());
    ASSERT_NE(openButton, nullptr);
    ASSERT_FALSE(openButton->isEnabled());
    const QImage openWhileOpen = onScreen(openButton);

    QSignalSpy disconnected(controller, &CameraController::cameraDisconnected);
    BoxReader boxes;
    lab_->stopCamera();
    ASSERT_TRUE(processEventsUntil([&] { return disconnected.count() == 1; }, kDeadline));
    // Unplugged, the camera is retried every second: Open could only fail without a word, and
    // stays disabled until the camera is back.
    EXPECT_FALSE(controller->openAction()->isEnabled());
    EXPECT_FALSE(openButton->isEnabled());
    EXPECT_TRUE(processEventsUntil([&] { return onScreen(openButton) == openWhileOpen; }, kDeadline))
        << "the Open button does not look disabled";
    // The Camera menu, open, as the user looks for Open there.
    QMenu* cameraMenu = nullptr;
    for (QAction* title : window_->menuBar()->actions()) {
        if (title->menu() && title->menu()->actions().contains(controller->openAction())) {
            cameraMenu = title->menu();
        }
    }
    ASSERT_NE(cameraMenu, nullptr);
    cameraMenu->popup(window_->menuBar()->mapToGlobal(
        window_->menuBar()->actionGeometry(cameraMenu->menuAction()).bottomLeft()));
    ASSERT_TRUE(processEventsUntil([&] { return cameraMenu->isVisible(); }, kDeadline));
    keepScreen("open-disabled-while-unplugged");
    cameraMenu->close();
    // Over every view, the 2-D ones and the 3-D one alike, the notice is on the screen: its
    // text in its colour on its dark band.
    for (QLabel* notice : notices()) {
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->text(), "Camera disconnected: showing the last frame received.");
        const QImage band = onScreen(notice);
        int textPixels = 0;
        int darkPixels = 0;
        for (int y = 0; y < band.height(); ++y) {
            for (int x = 0; x < band.width(); ++x) {
                const QColor colour = band.pixelColor(x, y);
                textPixels += colour.red() > 200 && colour.green() > 150 && colour.blue() < 120;
                darkPixels += colour.red() < 70 && colour.green() < 70 && colour.blue() < 70;
            }
        }
        EXPECT_GT(textPixels, 50) << "the notice's text is not on the screen";
        EXPECT_GT(darkPixels, band.width() * band.height() / 2) << "the notice's band is not on the screen";
    }
    keepPicture(onScreen(window_.get()), "camera-unplugged");

    // Looked for again, no camera is found: nothing offers to open one, the views still say
    // that the camera is gone, and the retries go on.
    auto* selector = window_->findChild<DeviceSelector*>();
    ASSERT_NE(selector, nullptr);
    selector->refreshAction()->trigger();
    auto* cameras = selector->findChild<QComboBox*>();
    ASSERT_NE(cameras, nullptr);
    EXPECT_EQ(cameras->currentText(), "No camera found.");
    EXPECT_FALSE(controller->openAction()->isEnabled());
    EXPECT_FALSE(controller->closeAction()->isEnabled());
    for (QLabel* notice : notices()) {
        EXPECT_NE(notice, nullptr);
    }
    keepPicture(onScreen(window_.get()), "no-camera-found");
    keepScreen("rescan-while-unplugged");

    // Back: the retries open it, without another Rescan. The box shows it, and the views
    // show its frames again, without the notice.
    std::vector<int> shownBefore;
    for (ViewBase* view : views) {
        shownBefore.push_back(frames.of(view));
    }
    lab_->startCamera();
    ASSERT_TRUE(processEventsUntil([&] { return allShowFramesSince(shownBefore); }, kDeadline));
    ASSERT_NE(controller->camera(), nullptr);
    EXPECT_EQ(cameras->currentData().toString(), controller->camera()->getUniqueId());
    EXPECT_EQ(cameras->currentText(), controller->camera()->getDisplayName());
    for (QLabel* notice : notices()) {
        EXPECT_EQ(notice, nullptr);
    }
    keepScreen("back-after-rescan-while-unplugged");
    EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front().text.toStdString();
}

}  // namespace
