// The viewer end to end: the application built as main builds it, a simulated Nivra camera
// looking at a wall 1500 mm away found through the shipped producer, and what a user sees
// and does: the default windows showing the wall, a pick in the depth map, the frame saved
// with the save dialog's defaults and read back by readers that are not ours.
//
// DISABLED_ViewPathTiming is the timing mode of benchmarks/viewer-path.sh, not a test: run alone with
// --gtest_also_run_disabled_tests, it measures the view path for VIEWER_PATH_SECONDS at the
// camera's VIEWER_PATH_FPS and prints one table.
#include "CameraController.h"
#include "DarkPalette.h"
#include "DataLayer.h"
#include "DataSerializer.h"
#include "FeatureTreeDock.h"
#include "FeatureTreeRoles.h"
#include "FeatureTreeView.h"
#include "IntensityImageView.h"
#include "ConfidenceMapView.h"
#include "LogFile.h"
#include "LogMessageModel.h"
#include "LogWindow.h"
#include "MainWindow.h"
#include "OSGWidget.h"
#include "OpenGLImageViewer.h"
#include "PickedPointInfoDock.h"
#include "PointCloudView.h"
#include "PresentationLayer.h"
#include "ProcessCpu.h"
#include "RangeMapView.h"
#include "SaveDialog.h"
#include "ViewBase.h"
#include "ViewerIdentity.h"
#include "ViewerLab.h"
#include "ViewerStart.h"

#include "Camera.h"
#include "HexText.h"
#include "nivra/NivraRegisterTable.h"
#include "DepthScene.h"
#include "IndependentReaders.h"
#include "support/ModalBoxCloser.h"
#include "support/QtWait.h"
#include "paths/BuildTreePath.h"

#include <GenApi/Pointer.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QSurfaceFormat>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

using gentl_grab::DepthScene;
using testing_support::processEventsUntil;
using viewer_test::LabCamera;

// Only reached when something is broken; software OpenGL on a loaded machine is slow.
constexpr auto kDeadline = std::chrono::seconds(60);

int environmentNumber(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// Counts the update events of the view pipeline per receiving view, and the paint and
// update-request events per receiving widget, on the GUI thread.
class UpdateCounter : public QObject {
public:
    UpdateCounter() { qApp->installEventFilter(this); }
    ~UpdateCounter() override { qApp->removeEventFilter(this); }

    int count(const QObject* view) const { return countOf(counts_, view); }
    int paints(const QObject* widget) const { return countOf(paints_, widget); }
    int updateRequests(const QObject* widget) const { return countOf(updateRequests_, widget); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == ViewBase::UpdateEvent::eventType()) {
            ++counts_[watched];
        } else if (event->type() == QEvent::Paint) {
            ++paints_[watched];
        } else if (event->type() == QEvent::UpdateRequest) {
            ++updateRequests_[watched];
        }
        return false;
    }

private:
    static int countOf(const std::map<const QObject*, int>& counts, const QObject* object)
    {
        const auto found = counts.find(object);
        return found == counts.end() ? 0 : found->second;
    }

    std::map<const QObject*, int> counts_;
    std::map<const QObject*, int> paints_;
    std::map<const QObject*, int> updateRequests_;
};

class ViewerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string obstacle = viewer_test::ViewerLabObstacle();
        if (!obstacle.empty()) {
            GTEST_SKIP() << obstacle;
        }
        lab_ = std::make_unique<viewer_test::ViewerLab>(environmentNumber("VIEWER_PATH_FPS", 30),
                                                        extraCameraArguments());
        ASSERT_NO_FATAL_FAILURE(startLikeMain());
        ASSERT_TRUE(processEventsUntil([&] { return lab_->acquisitionStarted(); }, kDeadline))
            << "the camera's request log shows no acquisition start";
    }

    void TearDown() override { viewer_test::stopViewer(window_); }

    // What the lab's camera is told besides looking at the wall.
    virtual std::vector<std::string> extraCameraArguments() const { return {}; }

    void startLikeMain()
    {
        // Every frame the camera publishes, counted on its grab thread. The controller outlives
        // the test case, so both connections end with the fixture's own receiver.
        viewer_test::startViewerLikeMain(window_, [this] {
            QObject::connect(CameraController::instance(), &CameraController::cameraConnected, &frameCounting_,
                             [this](Camera* camera) {
                                 QObject::connect(camera, &Camera::depthDataAvailable, &frameCounting_,
                                                  [this](DepthDataSetPtr) { ++published_; }, Qt::DirectConnection);
                             });
        });
    }

    template <class View>
    View* onlyView()
    {
        const QList<View*> views = window_->findChildren<View*>();
        return views.size() == 1 ? views.front() : nullptr;
    }

    RangeMapView* colourDepthMap() { return onlyView<RangeMapView>(); }

    std::vector<ViewBase*> defaultViews()
    {
        return {onlyView<IntensityImageView>(), onlyView<ConfidenceMapView>(), colourDepthMap(),
                onlyView<PointCloudView>()};
    }

    // Every view has shown a few frames.
    bool viewsShowFrames(int frames)
    {
        for (ViewBase* view : defaultViews()) {
            if (view == nullptr || updates_.count(view) < frames) {
                return false;
            }
        }
        return true;
    }

    // The widget position whose click picks image pixel (u, v) of a 2-D view: the view maps
    // its position plus the scroll offsets over the picture's size to the image's last pixel.
    static QPoint positionOfPixel(const ImageView2D& view, int u, int v)
    {
        const OpenGLImageViewer* picture = view.findChild<OpenGLImageViewer*>();
        const QScrollArea* scrollArea = view.findChild<QScrollArea*>();
        const Image image = view.currentImage();
        const auto first = [](int pixel, int extent, int offset, uint64_t pixels) {
            for (int position = 0; position < extent; ++position) {
                const double mapped =
                    std::trunc(static_cast<double>(position) / extent * static_cast<double>(pixels - 1));
                if (mapped == pixel) {
                    return position - offset;
                }
            }
            return -1;
        };
        return {first(u, picture->width(), scrollArea->horizontalScrollBar()->value(), image.getWidth()),
                first(v, picture->height(), scrollArea->verticalScrollBar()->value(), image.getHeight())};
    }

    // What a 2-D view draws over the centre of image pixel (u, v).
    static QColor shownColour(const ImageView2D& view, const QImage& shot, int u, int v)
    {
        const Image image = view.currentImage();
        const int x = static_cast<int>((u + 0.5) * shot.width() / static_cast<double>(image.getWidth()));
        const int y = static_cast<int>((v + 0.5) * shot.height() / static_cast<double>(image.getHeight()));
        return shot.pixelColor(x, y);
    }

    // The intensity the camera delivers at pixel (u, v): the scene's, through the host's
    // gamma correction when the camera's GammaCorrection feature has it on.
    static uint16_t intensityAt(int u, int v)
    {
        const GenApi::CBooleanPtr gamma(CameraController::instance()->camera()->getDeviceNodeMap()->GetNode("GammaCorrection"));
        const uint16_t scene = DepthScene::IntensityAt(static_cast<uint32_t>(v), static_cast<uint32_t>(u));
        return gamma && gamma->GetValue() ? DepthScene::Gamma(scene) : scene;
    }

    std::unique_ptr<viewer_test::ViewerLab> lab_;
    std::unique_ptr<MainWindow> window_;
    UpdateCounter updates_;
    std::atomic<int> published_{0};
    // Declared last: gone first, and with it every connection that counts into published_.
    QObject frameCounting_;
};

QString dockValue(const PickedPointInfoDock& dock, PickedPointInfoDock::Row row)
{
    const QTableWidgetItem* item = dock.table()->item(row, 1);
    return item ? item->text() : QString();
}

double millimetresOf(const QString& text) { return text.section(QLatin1Char(' '), 0, 0).toDouble(); }

TEST_F(ViewerEndToEnd, DefaultWindowsFollowTheCameraAndShowTheWall)
{
    ASSERT_TRUE(processEventsUntil([&] { return viewsShowFrames(3); }, kDeadline))
        << "every default window updates: the intensity image, the confidence map, the colour depth map, "
           "the point cloud";
    // The views keep taking the camera's frames, and none is shown twice. How many a busy
    // machine lets them show is the benchmark's business, not this test's.
    const std::vector<ViewBase*> views = defaultViews();
    std::vector<int> before;
    for (ViewBase* view : views) before.push_back(updates_.count(view));
    ASSERT_TRUE(processEventsUntil(
        [&] {
            for (size_t i = 0; i < views.size(); ++i) {
                if (updates_.count(views[i]) - before[i] < 5) return false;
            }
            return true;
        },
        kDeadline))
        << "every default window shows five more frames";
    for (ViewBase* view : views) {
        EXPECT_LE(updates_.count(view), published_) << view->metaObject()->className();
    }

    // The intensity image shows the camera's intensity by its high byte.
    auto* intensity = onlyView<IntensityImageView>();
    ASSERT_EQ(intensity->currentImage().getWidth(), 640u);
    ASSERT_EQ(intensity->currentImage().getHeight(), 480u);
    const QImage intensityShot = intensity->findChild<OpenGLImageViewer*>()->grabFramebuffer();
    for (int v = 40; v < 480; v += 100) {
        for (int u = 50; u < 640; u += 130) {
            const int expected = intensityAt(u, v) >> 8;
            EXPECT_NEAR(qGray(shownColour(*intensity, intensityShot, u, v).rgb()), expected, 1) << u << ", " << v;
        }
    }

    // The colour depth map shows the wall in one colour of its ramp.
    RangeMapView* depthMap = colourDepthMap();
    const QImage depthShot = depthMap->findChild<OpenGLImageViewer*>()->grabFramebuffer();
    const QColor wall = shownColour(*depthMap, depthShot, 320, 240);
    EXPECT_GE(std::max({wall.red(), wall.green(), wall.blue()}) - std::min({wall.red(), wall.green(), wall.blue()}),
              64)
        << "a colour of the ramp, not grey or black: " << qPrintable(wall.name());
    for (int v = 10; v < 480; v += 115) {
        for (int u = 10; u < 640; u += 155) {
            EXPECT_EQ(shownColour(*depthMap, depthShot, u, v), wall) << u << ", " << v;
        }
    }

    // The point cloud is drawn where the camera looks.
    const QImage cloudShot = onlyView<PointCloudView>()->findChild<OSGWidget*>()->grabFramebuffer();
    EXPECT_NE(cloudShot.pixelColor(cloudShot.width() / 2, cloudShot.height() / 2), QColor(Qt::black));
}

TEST_F(ViewerEndToEnd, ClickInTheDepthMapShowsThePixelInTheDock)
{
    ASSERT_TRUE(processEventsUntil([&] { return viewsShowFrames(1); }, kDeadline));
    RangeMapView* depthMap = colourDepthMap();
    auto* dock = window_->findChild<PickedPointInfoDock*>();
    ASSERT_NE(dock, nullptr);
    const QPoint position = positionOfPixel(*depthMap, 320, 240);
    ASSERT_GE(position.x(), 0);
    ASSERT_GE(position.y(), 0);

    QTest::mouseClick(depthMap, Qt::LeftButton, Qt::NoModifier, position);
    ASSERT_TRUE(processEventsUntil(
        [&] { return dockValue(*dock, PickedPointInfoDock::HorizontalPosition) == QStringLiteral("320 px"); },
        kDeadline));
    EXPECT_EQ(dockValue(*dock, PickedPointInfoDock::VerticalPosition), QStringLiteral("240 px"));
    EXPECT_NEAR(millimetresOf(dockValue(*dock, PickedPointInfoDock::ZCoordinate)), LabCamera::kWallMillimetres, 1.0)
        << qPrintable(dockValue(*dock, PickedPointInfoDock::ZCoordinate));
    EXPECT_EQ(dockValue(*dock, PickedPointInfoDock::Intensity),
              QStringLiteral("%1 DN").arg(intensityAt(320, 240)));
}

// The cloud of a point-cloud file at pixel (320, 240), read back through PCL's converter.
struct CloudCentre {
    int width = 0;
    int height = 0;
    double z = 0.0;
    QString error;
};

CloudCentre readCloudCentre(const QString& ply, const QString& pcd)
{
    CloudCentre centre;
    const writer_tests::ToolRun converted =
        writer_tests::runTool(QStringLiteral("pcl_ply2pcd"), {QStringLiteral("-format"), QStringLiteral("0"), ply, pcd});
    QFile file(pcd);
    if (converted.exitCode != 0 || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        centre.error = converted.output;
        return centre;
    }
    int zField = -1;
    long long point = -1;
    while (!file.atEnd()) {
        const QStringList words = QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
        if (point < 0) {
            if (words.front() == QStringLiteral("FIELDS")) zField = words.indexOf(QStringLiteral("z")) - 1;
            if (words.front() == QStringLiteral("WIDTH")) centre.width = words.value(1).toInt();
            if (words.front() == QStringLiteral("HEIGHT")) centre.height = words.value(1).toInt();
            if (words.front() == QStringLiteral("DATA")) point = 0;
            continue;
        }
        if (point++ == 240LL * centre.width + 320) {
            centre.z = words.value(zField).toDouble();
            return centre;
        }
    }
    centre.error = QStringLiteral("no point (320, 240) in the converted cloud, or no field z");
    return centre;
}

TEST_F(ViewerEndToEnd, SaveWithTheDialogsDefaultsWritesFilesOthersRead)
{
    ASSERT_TRUE(processEventsUntil([&] { return viewsShowFrames(1); }, kDeadline));
    QAction* save = DataSerializer::instance()->saveAction();
    ASSERT_TRUE(processEventsUntil([&] { return save->isEnabled(); }, kDeadline));
    save->trigger();
    SaveDialog* dialog = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            dialog = window_->findChild<SaveDialog*>();
            return dialog != nullptr && dialog->isVisible();
        },
        kDeadline));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEditFolder"))->setText(folder.path());
    const bool invertZ = dialog->findChild<QCheckBox*>(QStringLiteral("checkBoxInvertZAxis"))->isChecked();
    dialog->findChild<QPushButton*>(QStringLiteral("pushButtonSave"))->click();
    QDir written(folder.path());
    ASSERT_TRUE(processEventsUntil([&] { return written.entryList(QDir::Files).size() >= 4; }, kDeadline))
        << qPrintable(written.entryList(QDir::Files).join(QLatin1Char(' ')));

    const QStringList files = written.entryList(QDir::Files);
    for (const QString& name : files) {
        EXPECT_TRUE(name.contains(QLatin1String(LabCamera::kModel)) && name.contains(QLatin1String(LabCamera::kSerial)))
            << qPrintable(name);
    }
    const QStringList tiffs = written.entryList({QStringLiteral("*.tif"), QStringLiteral("*.tiff")}, QDir::Files);
    EXPECT_EQ(tiffs.size(), 2) << "the grey depth map and the intensity image";
    for (const QString& tiff : tiffs) {
        const writer_tests::ToolRun info = writer_tests::runTool(QStringLiteral("tiffinfo"), {written.filePath(tiff)});
        EXPECT_TRUE(info.output.contains(QStringLiteral("Image Width: 640 Image Length: 480"))) << qPrintable(info.output);
        EXPECT_TRUE(info.output.contains(QStringLiteral("Bits/Sample: 16"))) << qPrintable(info.output);
        EXPECT_TRUE(info.output.contains(QStringLiteral("Deflate"))) << qPrintable(info.output);
        const writer_tests::ToolRun dump = writer_tests::runTool(QStringLiteral("tiffdump"), {written.filePath(tiff)});
        EXPECT_TRUE(dump.output.contains(QStringLiteral("big-endian"))) << qPrintable(dump.output);
    }
    const QStringList clouds = written.entryList({QStringLiteral("*.ply")}, QDir::Files);
    ASSERT_EQ(clouds.size(), 1) << "the intensity cloud";
    const CloudCentre centre = readCloudCentre(written.filePath(clouds.front()), written.filePath(QStringLiteral("cloud.pcd")));
    ASSERT_TRUE(centre.error.isEmpty()) << qPrintable(centre.error);
    EXPECT_EQ(centre.width, 640);
    EXPECT_EQ(centre.height, 480);
    EXPECT_NEAR(centre.z, (invertZ ? -1.0 : 1.0) * LabCamera::kWallMillimetres, 1.0);
    const QStringList settings = written.entryList({QStringLiteral("*.vfs")}, QDir::Files);
    ASSERT_EQ(settings.size(), 1) << "the device settings";
    QFile features(written.filePath(settings.front()));
    ASSERT_TRUE(features.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(features.readAll());
    EXPECT_TRUE(text.section(QLatin1Char('\n'), 0, 1).contains(QStringLiteral("{05D8C294-F295-4dfb-9D01-096BD04049F4}")))
        << "a feature bag";
    EXPECT_TRUE(text.contains(QStringLiteral("\nDepthMin\t")));

    // Then every kind of data in every format the dialog offers it in, a numbered request
    // per format, read back by pngcheck and PCL's converter.
    QTemporaryDir everyFormat;
    ASSERT_TRUE(everyFormat.isValid());
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEditFolder"))->setText(everyFormat.path());
    // Every kind but the device settings, already read above, and numbered file names.
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
        const QString name = box->objectName();
        if (!name.startsWith(QStringLiteral("checkBoxSave")) && name != QStringLiteral("checkBoxAppendNumber")) {
            continue;
        }
        if (box->isChecked() != (name != QStringLiteral("checkBoxSaveDeviceSettings"))) {
            box->click();
        }
    }
    const QList<QComboBox*> formats = dialog->findChildren<QComboBox*>();
    int requests = 0;
    for (const QComboBox* format : formats) requests = std::max(requests, format->count());
    for (int request = 0; request < requests; ++request) {
        for (QComboBox* format : formats) format->setCurrentIndex(std::min(request, format->count() - 1));
        dialog->findChild<QPushButton*>(QStringLiteral("pushButtonSave"))->click();
    }
    QDir all(everyFormat.path());
    EXPECT_EQ(all.entryList(QDir::Files).size(), requests * 6) << qPrintable(all.entryList(QDir::Files).join(QLatin1Char(' ')));
    const QStringList pngs = all.entryList({QStringLiteral("*.png")}, QDir::Files);
    const QStringList pcds = all.entryList({QStringLiteral("*.pcd")}, QDir::Files);
    EXPECT_FALSE(pngs.isEmpty());
    EXPECT_FALSE(pcds.isEmpty());
    // The readers run side by side: PCL takes seconds for a cloud in text.
    std::vector<std::unique_ptr<QProcess>> readers;
    const auto start = [&](const QString& program, const QStringList& arguments) {
        readers.push_back(std::make_unique<QProcess>());
        readers.back()->setProcessChannelMode(QProcess::MergedChannels);
        readers.back()->start(program, arguments);
    };
    for (const QString& png : pngs) {
        start(QStringLiteral("pngcheck"), {QStringLiteral("-v"), all.filePath(png)});
    }
    for (const QString& pcd : pcds) {
        start(QStringLiteral("pcl_pcd2ply"), {all.filePath(pcd), QDir(folder.path()).filePath(pcd + QStringLiteral(".ply"))});
    }
    for (const std::unique_ptr<QProcess>& reader : readers) {
        ASSERT_TRUE(reader->waitForFinished(60000)) << qPrintable(reader->program());
        EXPECT_TRUE(reader->exitStatus() == QProcess::NormalExit && reader->exitCode() == 0)
            << qPrintable(reader->program() + QLatin1Char(' ') + reader->arguments().join(QLatin1Char(' '))) << "\n"
            << reader->readAll().constData();
    }
}

// The camera's register behind a feature, read by a GigE Vision client of its own at the
// address the camera's document gives (its register table is what the document is made of).
struct RegisterRead {
    bool ok = false;
    uint32_t value = 0;
    QString output;
};

RegisterRead readCameraRegister(const std::string& cameraAddress, const char* name)
{
    RegisterRead read;
    const camsim::NivraRegisterRow* row = camsim::FindNivraRegister(name);
    if (row == nullptr) {
        read.output = QStringLiteral("no register %1 in the camera's document").arg(QLatin1String(name));
        return read;
    }
    const writer_tests::ToolRun run = writer_tests::runTool(
        QString::fromUtf8(testing_support::BuildTreePath(CAMSIM_CLIENT_EXECUTABLE)),
        {QStringLiteral("read"), QString::fromStdString(cameraAddress), QStringLiteral("0x%1").arg(row->address, 0, 16)});
    read.output = run.output;
    // "0x10000FC = 0xF4010000": the register's four bytes as they travel, most significant first.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("= 0x([0-9A-Fa-f]{1,8})")).match(run.output);
    if (run.exitCode != 0 || !match.hasMatch()) {
        return read;
    }
    const uint32_t wire = match.captured(1).toUInt(nullptr, 16);
    read.value = row->littleEndian ? ((wire & 0xFFu) << 24 | (wire & 0xFF00u) << 8 | (wire >> 8 & 0xFF00u) | wire >> 24) : wire;
    read.ok = true;
    return read;
}

// A value typed into the Camera Features dock, as a user types it, reaches the camera's register.
TEST_F(ViewerEndToEnd, DepthMinTypedIntoTheFeatureTreeReachesTheCamera)
{
    auto* dock = window_->findChild<FeatureTreeDock*>();
    ASSERT_NE(dock, nullptr);
    FeatureTreeView* tree = nullptr;
    QModelIndex name;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            tree = dock->findChild<FeatureTreeView*>();
            if (tree == nullptr || tree->model() == nullptr) return false;
            const QModelIndexList found =
                tree->model()->match(tree->model()->index(0, 0), FeatureTreeRole::Name, QStringLiteral("DepthMin"), 1,
                                     Qt::MatchExactly | Qt::MatchRecursive);
            name = found.value(0);
            return name.isValid();
        },
        kDeadline))
        << "a DepthMin row in the Camera Features dock";
    const QModelIndex value = name.siblingAtColumn(1);
    tree->scrollTo(value);
    // A plain integer has an editor only while it is edited: a click into its value opens it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(value).center());
    QLineEdit* field = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const QRect cell = tree->visualRect(value);
            for (QLineEdit* editor : tree->viewport()->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (editor->isVisible() && editor->geometry().contains(cell.center())) field = editor;
            }
            return field != nullptr;
        },
        kDeadline))
        << "DepthMin's editor";

    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("500"));
    QTest::keyClick(field, Qt::Key_Return);

    const camsim::NivraRegisterRow* row = camsim::FindNivraRegister("DepthMin_pValue");
    ASSERT_NE(row, nullptr);
    RegisterRead read;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            read = readCameraRegister(lab_->cameraAddress(), "DepthMin_pValue");
            return read.ok && read.value == 500;
        },
        kDeadline))
        << qPrintable(read.output);
    const QString written = QString::fromStdString(camsim::HexText(row->address) + "=");
    bool logged = false;
    for (const std::string& line : lab_->camera().LogLines()) {
        const QString text = QString::fromStdString(line);
        logged = logged || (text.contains(QStringLiteral("cmd=WRITEREG")) && text.contains(written));
    }
    EXPECT_TRUE(logged) << "the request log shows the write of " << qPrintable(written);
    EXPECT_TRUE(processEventsUntil([&] { return value.data().toString().startsWith(QStringLiteral("500")); }, kDeadline))
        << qPrintable(value.data().toString());
}

int logRowsSaying(const LogWindow& log, const QString& text)
{
    const LogMessageModel* rows = log.model();
    int count = 0;
    for (int row = 0; row < rows->rowCount(); ++row) {
        for (int column = 0; column < rows->columnCount(); ++column) {
            if (rows->index(row, column).data().toString() == text) ++count;
        }
    }
    return count;
}

TEST_F(ViewerEndToEnd, CameraGoneIsReportedOnceAndComesBack)
{
    ASSERT_TRUE(processEventsUntil([&] { return viewsShowFrames(1); }, kDeadline));
    const LogWindow* log = window_->findChild<LogWindow*>();
    ASSERT_NE(log, nullptr);
    const QString removed = QStringLiteral("Camera has been removed.");
    ModalBoxCloser boxes;
    CameraController* controller = CameraController::instance();
    QSignalSpy disconnected(controller, &CameraController::cameraDisconnected);

    lab_->stopCamera();
    ASSERT_TRUE(processEventsUntil([&] { return disconnected.count() == 1 && logRowsSaying(*log, removed) >= 1; },
                                   kDeadline));
    RangeMapView* depthMap = colourDepthMap();
    const int shownBefore = updates_.count(depthMap);
    lab_->startCamera();
    QElapsedTimer sinceRestart;
    sinceRestart.start();
    // A lost camera is retried once a second; back on the network it is open and grabbing
    // again within the retry interval and one open, about 2 s on a quiet machine. A busy
    // one takes longer to open it, so the wait is the common deadline and the time is shown.
    EXPECT_TRUE(processEventsUntil([&] { return updates_.count(depthMap) > shownBefore; }, kDeadline))
        << "no frame shown " << sinceRestart.elapsed() << " ms after the camera was back";
    std::printf("frames shown again %lld ms after the camera was back\n",
                static_cast<long long>(sinceRestart.elapsed()));
    EXPECT_EQ(logRowsSaying(*log, removed), 1);
    EXPECT_LE(boxes.seen().size(), 1u);
    for (const ModalBoxCloser::Seen& box : boxes.seen()) {
        std::printf("error box: %s\n", qPrintable(box.text));
    }
}

TEST_F(ViewerEndToEnd, ARefreshWaitingOnASlowCameraAnswerKeepsTheCamera)
{
    ASSERT_TRUE(processEventsUntil([&] { return viewsShowFrames(1); }, kDeadline));
    const camsim::NivraRegisterRow* depthMin = camsim::FindNivraRegister("DepthMin_pValue");
    ASSERT_NE(depthMin, nullptr);
    // Longer than the camera's heartbeat time-out, the producer's default of 3000 ms: no
    // heartbeat can go out while the channel waits for this answer.
    ASSERT_EQ(lab_->camera().Control("slow " + camsim::HexText(depthMin->address) + " 3500"), "ok");
    const auto slowAnswers = [&] {
        int count = 0;
        for (const std::string& line : lab_->camera().LogLines()) {
            count += line.find("cmd=READREG") != std::string::npos &&
                     line.find("addr=" + camsim::HexText(depthMin->address) + " ") != std::string::npos &&
                     line.find("pending=") != std::string::npos;
        }
        return count;
    };
    ModalBoxCloser boxes;
    QSignalSpy disconnected(CameraController::instance(), &CameraController::cameraDisconnected);
    auto* dock = window_->findChild<FeatureTreeDock*>();
    ASSERT_NE(dock, nullptr);
    auto* refresh = dock->findChild<QToolButton*>(QStringLiteral("resetButton"));
    ASSERT_NE(refresh, nullptr);

    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return slowAnswers() >= 1; }, kDeadline))
        << "the tree did not read DepthMin again";
    RangeMapView* depthMap = colourDepthMap();
    const int shownAfter = updates_.count(depthMap);
    EXPECT_TRUE(processEventsUntil([&] { return updates_.count(depthMap) > shownAfter + 5; }, kDeadline))
        << "frames stopped after the slow answer";

    EXPECT_EQ(disconnected.count(), 0);
    const LogWindow* log = window_->findChild<LogWindow*>();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(logRowsSaying(*log, QStringLiteral("Camera has been removed.")), 0);
    for (const ModalBoxCloser::Seen& box : boxes.seen()) {
        ADD_FAILURE() << "error box: " << qPrintable(box.text);
    }
    for (const std::string& line : lab_->camera().LogLines()) {
        EXPECT_EQ(line.find("released after heartbeat time-out"), std::string::npos) << line;
    }
    ASSERT_EQ(lab_->camera().Control("slow " + camsim::HexText(depthMin->address) + " 0"), "ok");
}

// A camera without some of the registers the host's document forwards to: features over them
// cannot be written, which is no lost camera.
class ViewerEndToEndMissingRegisters : public ViewerEndToEnd {
protected:
    void SetUp() override
    {
        // What the program writes from its start on; the log file is the process's.
        logStart_ = QFileInfo(LogFile::instance().fileName()).size();
        boxes_ = std::make_unique<ModalBoxCloser>();
        ViewerEndToEnd::SetUp();
    }

    std::vector<std::string> extraCameraArguments() const override
    {
        return {"--missing-registers", "DepthMin_pValue,OperatingMode_pValue,ExposureTimeRaw_pValue,TemporalFilter_pValue"};
    }

    QStringList loggedLines() const
    {
        QFile file(LogFile::instance().fileName());
        if (!file.open(QIODevice::ReadOnly) || !file.seek(logStart_)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    }

    qint64 logStart_ = 0;
    std::unique_ptr<ModalBoxCloser> boxes_;
};

TEST_F(ViewerEndToEndMissingRegisters, OpensTheCameraOnceAndNamesTheRegistersItLacks)
{
    ASSERT_TRUE(processEventsUntil([&] { return viewsShowFrames(3); }, kDeadline));
    int controlTaken = 0;
    for (const std::string& line : lab_->camera().LogLines()) {
        controlTaken += line.find("cmd=WRITEREG") != std::string::npos && line.find("0xA00=0x2") != std::string::npos;
    }
    EXPECT_EQ(controlTaken, 1) << "the camera was opened again";
    const LogWindow* log = window_->findChild<LogWindow*>();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(logRowsSaying(*log, QStringLiteral("Camera has been removed.")), 0);
    for (const ModalBoxCloser::Seen& box : boxes_->seen()) {
        ADD_FAILURE() << "error box: " << qPrintable(box.text);
    }
    // The depth range's lower end is one of them (at 0x10000fc in the host's document): a
    // failed access of it says why.
    const QString hostDepthMin = QStringLiteral("address 10000fc");
    for (const QString& line : loggedLines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("No Error"))) << qPrintable(line);
        EXPECT_FALSE(line.contains(QStringLiteral("has been removed"))) << qPrintable(line);
        if (line.contains(hostDepthMin)) {
            EXPECT_TRUE(line.contains(QStringLiteral("DepthMin_pValue"))) << qPrintable(line);
        }
    }
}

// The timing mode: the four default windows at 640 x 480 for a while; per view its updates
// per second and the share of published frames it dropped, the frames published per second,
// the grab thread's CPU per frame (median of one-second samples), the GUI thread's busy share
// and the process's CPU per frame.
TEST_F(ViewerEndToEnd, DISABLED_ViewPathTiming)
{
    const int seconds = environmentNumber("VIEWER_PATH_SECONDS", 20);
    const std::vector<ViewBase*> views = defaultViews();
    for (ViewBase* view : views) {
        ASSERT_NE(view, nullptr);
        auto* window = qobject_cast<QMdiSubWindow*>(view->parentWidget());
        ASSERT_NE(window, nullptr);
        window->resize(window->size() - view->size() + QSize(640, 480));
    }
    ASSERT_TRUE(processEventsUntil([&] { return viewsShowFrames(3); }, kDeadline));

    // What each view draws into: its picture or its point-cloud widget.
    std::vector<const QWidget*> surfaces;
    for (ViewBase* view : views) {
        const QWidget* surface = view->findChild<OpenGLImageViewer*>();
        surfaces.push_back(surface != nullptr ? surface : view->findChild<OSGWidget*>());
    }
    std::vector<int> updatesBefore;
    std::vector<int> paintsBefore;
    for (size_t i = 0; i < views.size(); ++i) {
        updatesBefore.push_back(updates_.count(views[i]));
        paintsBefore.push_back(updates_.paints(surfaces[i]));
    }
    const int repaintsBefore = updates_.updateRequests(window_.get());
    const int publishedBefore = published_;
    const viewer_test::CpuSample processBefore = viewer_test::ProcessCpu();
    const viewer_test::CpuSample guiBefore = viewer_test::ThreadCpu(viewer_test::MainThreadId());
    std::vector<double> grabMsPerFrame;
    viewer_test::CpuSample grabLast = viewer_test::NamedThreadCpu(viewer_test::kGrabThreadName);
    int publishedLast = publishedBefore;
    QElapsedTimer clock;
    clock.start();
    for (int second = 1; second <= seconds; ++second) {
        processEventsUntil([&] { return clock.elapsed() >= second * 1000LL; }, std::chrono::seconds(2));
        const viewer_test::CpuSample grabNow = viewer_test::NamedThreadCpu(viewer_test::kGrabThreadName);
        const int publishedNow = published_;
        if (grabNow.valid && grabLast.valid && publishedNow > publishedLast) {
            grabMsPerFrame.push_back((grabNow.nanoseconds - grabLast.nanoseconds) / 1e6 / (publishedNow - publishedLast));
        }
        grabLast = grabNow;
        publishedLast = publishedNow;
    }
    const double wall = clock.elapsed() / 1000.0;
    const int published = published_ - publishedBefore;
    const double processMs = (viewer_test::ProcessCpu().nanoseconds - processBefore.nanoseconds) / 1e6;
    const double guiMs =
        (viewer_test::ThreadCpu(viewer_test::MainThreadId()).nanoseconds - guiBefore.nanoseconds) / 1e6;
    std::sort(grabMsPerFrame.begin(), grabMsPerFrame.end());
    ASSERT_GT(published, 0);

    std::printf("view-path fps=%d seconds=%.1f published=%d published/s=%.2f\n", environmentNumber("VIEWER_PATH_FPS", 30),
                wall, published, published / wall);
    for (size_t i = 0; i < views.size(); ++i) {
        const int updates = updates_.count(views[i]) - updatesBefore[i];
        std::printf("view %s updates/s=%.2f dropped=%.2f%% paints/s=%.2f\n",
                    qPrintable(views[i]->windowTitle().simplified().remove(QLatin1Char(' '))), updates / wall,
                    100.0 * std::max(0, published - updates) / published,
                    (updates_.paints(surfaces[i]) - paintsBefore[i]) / wall);
    }
    std::printf("window repaints/s=%.2f\n", (updates_.updateRequests(window_.get()) - repaintsBefore) / wall);
    std::printf("grab-thread ms/frame median=%.3f max=%.3f samples=%zu\n",
                grabMsPerFrame.empty() ? -1.0 : grabMsPerFrame[grabMsPerFrame.size() / 2],
                grabMsPerFrame.empty() ? -1.0 : grabMsPerFrame.back(), grabMsPerFrame.size());
    std::printf("gui-thread busy=%.1f%%\n", 100.0 * guiMs / 1000.0 / wall);
    std::printf("process ms/frame=%.2f\n", processMs / published);
}

}  // namespace
