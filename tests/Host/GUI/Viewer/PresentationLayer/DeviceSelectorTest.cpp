// The device selector over the test producer's scripted devices, under the shipped
// producer's file name on the producer search path: what the box lists, which entry a rescan
// keeps current, and every device ID it announces on the way; and, wired to the camera
// controller as the main window wires it, a rescan that opens the kept camera anew.
#include "Camera.h"
#include "CameraController.h"
#include "DataLayer.h"
#include "DeviceSelector.h"
#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "TestProducerScript.h"
#include "paths/BuildTreePath.h"

#include <GenTLCamera.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

namespace {

QString idOf(const char* serial) { return QStringLiteral("Korvel Nivra-Q4 (%1)").arg(QLatin1String(serial)); }

class DeviceSelectorTest : public ::testing::Test {
protected:
    // Starts the producer with these scripted devices.
    void start(const char* devices)
    {
        const QString link = folder_.filePath(QString::fromLatin1(GenTLConsumerImplHelper::NivraVeldoProducerName));
        ASSERT_TRUE(QFile::link(QString::fromUtf8(testing_support::BuildTreePath(TEST_PRODUCER_PATH)), link));
        setenv("GENICAM_GENTL64_PATH", QFile::encodeName(folder_.path()).constData(), 1);
        setenv("NIVRA_TEST_DEVICES", devices, 1);
        ASSERT_TRUE(DataLayer::init());
        ASSERT_TRUE(producer_.bind(link));
        selector_ = std::make_unique<DeviceSelector>();
        box_ = selector_->findChild<QComboBox*>();
        ASSERT_NE(box_, nullptr);
        spy_ = std::make_unique<QSignalSpy>(selector_.get(), &DeviceSelector::cameraSelected);
    }

    void TearDown() override
    {
        CameraController::instance()->shutDown();
        selector_.reset();
        producer_.release();
        DataLayer::cleanUp();
    }

    // The names announced since the last call.
    QStringList announced()
    {
        QStringList names;
        for (const auto& arguments : *spy_) {
            names << arguments.at(0).toString();
        }
        spy_->clear();
        return names;
    }

    // Each entry as "<text> | <device ID>", the current one marked with "*".
    QStringList entries() const
    {
        QStringList texts;
        for (int index = 0; index < box_->count(); ++index) {
            const QVariant id = box_->itemData(index);
            texts << (index == box_->currentIndex() ? "*" : "") + box_->itemText(index) + " | " +
                         (id.isValid() ? id.toString() : QStringLiteral("<none>"));
        }
        return texts;
    }

    QTemporaryDir folder_;
    TestProducerScript producer_;
    std::unique_ptr<DeviceSelector> selector_;
    QComboBox* box_ = nullptr;
    std::unique_ptr<QSignalSpy> spy_;
};

TEST_F(DeviceSelectorTest, NoCameraFoundCarriesAnEmptyName)
{
    start("");
    selector_->refresh();
    EXPECT_EQ(entries(), QStringList{"*No camera found. | <none>"});
    EXPECT_EQ(announced(), QStringList{""});
    // Found still nothing: the box is emptied (announced empty) and refilled the same.
    selector_->refresh();
    EXPECT_EQ(entries(), QStringList{"*No camera found. | <none>"});
    EXPECT_EQ(announced(), (QStringList{"", ""}));
}

TEST_F(DeviceSelectorTest, RescanKeepsTheCurrentDeviceWhereverItIsFound)
{
    start("Korvel|Nivra-Q4|S1;Korvel|Nivra-Q4|S2;Korvel|Nivra-Q4|S3");
    selector_->refresh();
    EXPECT_EQ(entries(), (QStringList{"*Nivra-Q4 (S1) | " + idOf("S1"), "Nivra-Q4 (S2) | " + idOf("S2"),
                                      "Nivra-Q4 (S3) | " + idOf("S3")}));
    EXPECT_EQ(announced(), QStringList{idOf("S1")});

    // The user picks the second entry.
    QTest::keyClick(box_, Qt::Key_Down);
    EXPECT_EQ(box_->currentIndex(), 1);
    EXPECT_EQ(announced(), QStringList{idOf("S2")});

    // Found at the same position.
    selector_->refresh();
    EXPECT_EQ(box_->currentData().toString(), idOf("S2"));
    EXPECT_EQ(announced(), (QStringList{"", idOf("S1"), idOf("S2")}));

    // Found at another position: first now, so current from the first insertion on.
    ASSERT_EQ(producer_.loseDevice("S1", nullptr), 0);
    selector_->refresh();
    EXPECT_EQ(entries(), (QStringList{"*Nivra-Q4 (S2) | " + idOf("S2"), "Nivra-Q4 (S3) | " + idOf("S3")}));
    EXPECT_EQ(announced(), (QStringList{"", idOf("S2")}));

    // Gone: the first entry stays current.
    ASSERT_EQ(producer_.loseDevice("S2", nullptr), 0);
    selector_->refresh();
    EXPECT_EQ(entries(), QStringList{"*Nivra-Q4 (S3) | " + idOf("S3")});
    EXPECT_EQ(announced(), (QStringList{"", idOf("S3")}));

    // Found further down, behind a device that came back.
    ASSERT_EQ(producer_.addDevice("Korvel", "Nivra-Q4", "S1"), 0);
    selector_->refresh();
    EXPECT_EQ(entries(), (QStringList{"Nivra-Q4 (S1) | " + idOf("S1"), "*Nivra-Q4 (S3) | " + idOf("S3")}));
    EXPECT_EQ(announced(), (QStringList{"", idOf("S1"), idOf("S3")}));
}

TEST_F(DeviceSelectorTest, EqualNamesAreToldApartByDeviceId)
{
    start("Korvel|Nivra-Q4|S1|twin;Korvel|Nivra-Q4|S2|twin");
    selector_->refresh();
    EXPECT_EQ(entries(), (QStringList{"*twin | " + idOf("S1"), "twin | " + idOf("S2")}));
    announced();
    box_->setCurrentIndex(1);
    EXPECT_EQ(announced(), QStringList{idOf("S2")});
    selector_->refresh();
    EXPECT_EQ(box_->currentIndex(), 1);
    EXPECT_EQ(announced(), (QStringList{"", idOf("S1"), idOf("S2")}));
    // Choosing the entry already current is no change.
    box_->setCurrentIndex(1);
    EXPECT_TRUE(announced().isEmpty());
}

TEST_F(DeviceSelectorTest, RescanActionAndLayout)
{
    start("Korvel|Nivra-Q4|S1");
    QAction* action = selector_->property("refreshAction").value<QAction*>();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action, selector_->refreshAction());
    EXPECT_EQ(action->parent(), selector_.get());
    EXPECT_EQ(action->text(), "&Rescan");
    EXPECT_EQ(action->toolTip(), "Rescan for camera devices.");
    EXPECT_EQ(action->shortcut(), QKeySequence(QKeySequence::Refresh));
    auto* button = selector_->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->defaultAction(), action);
    EXPECT_EQ(box_->minimumContentsLength(), 17);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    EXPECT_EQ(box_->sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLength);
#pragma GCC diagnostic pop

    action->trigger();
    EXPECT_EQ(entries(), QStringList{"*Nivra-Q4 (S1) | " + idOf("S1")});
    EXPECT_EQ(announced(), QStringList{idOf("S1")});

    // What the toolbar shows, in the viewer's style; saved as device-selector.png in
    // $NIVRA_SCREENSHOT_DIR when set.
    selector_->setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    selector_->show();
    const QImage picture = selector_->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const QByteArray folder = qgetenv("NIVRA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(folder)));
        EXPECT_TRUE(picture.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("device-selector.png"))));
    }

    auto other = std::make_unique<QAction>(nullptr);
    ASSERT_TRUE(selector_->setProperty("refreshAction", QVariant::fromValue(other.get())));
    EXPECT_EQ(selector_->refreshAction(), other.get());
}

// A camera the controller opened by itself (a lost camera back at a retry) is made the
// current entry, listed again when a Rescan while it was away found nothing; it is never
// announced, which would open it anew.
TEST_F(DeviceSelectorTest, ACameraOpenedWithoutAChoiceIsShownAndNotAnnounced)
{
    start("Korvel|Nivra-Q4|S1;Korvel|Nivra-Q4|S2");
    selector_->refresh();
    announced();
    // Shown already: the box is left as it is, S2 listed though gone since.
    ASSERT_EQ(producer_.loseDevice("S2", nullptr), 0);
    selector_->showOpenedCamera(idOf("S1"));
    EXPECT_EQ(entries(), (QStringList{"*Nivra-Q4 (S1) | " + idOf("S1"), "Nivra-Q4 (S2) | " + idOf("S2")}));

    ASSERT_EQ(producer_.loseDevice("S1", nullptr), 0);
    selector_->refresh();
    EXPECT_EQ(entries(), QStringList{"*No camera found. | <none>"});
    EXPECT_EQ(announced(), (QStringList{"", ""}));
    ASSERT_EQ(producer_.addDevice("Korvel", "Nivra-Q4", "S1"), 0);
    ASSERT_EQ(producer_.addDevice("Korvel", "Nivra-Q4", "S2"), 0);
    selector_->showOpenedCamera(idOf("S2"));
    EXPECT_EQ(entries(), (QStringList{"Nivra-Q4 (S1) | " + idOf("S1"), "*Nivra-Q4 (S2) | " + idOf("S2")}));
    EXPECT_TRUE(announced().isEmpty());
}

// As the main window wires them: the first rescan opens the first camera, a rescan opens
// the kept camera anew (a new camera object for the same device).
TEST_F(DeviceSelectorTest, RescanReopensTheKeptCameraThroughTheController)
{
    start("Korvel|Nivra-Q4|S1;Korvel|Nivra-Q4|S2");
    CameraController* controller = CameraController::instance();
    QObject::connect(selector_.get(), &DeviceSelector::cameraSelected, controller, &CameraController::setCameraId);
    selector_->refresh();
    ASSERT_NE(controller->camera(), nullptr);
    EXPECT_TRUE(controller->isGrabbing());
    EXPECT_EQ(controller->camera()->getDisplayName(), "Nivra-Q4 (S1)");

    box_->setCurrentIndex(1);
    QPointer<Camera> chosen(controller->camera());
    EXPECT_EQ(chosen->getDisplayName(), "Nivra-Q4 (S2)");
    QSignalSpy connected(controller, &CameraController::cameraConnected);
    selector_->refresh();
    EXPECT_TRUE(chosen.isNull());
    // S1 as the first entry, then S2 again.
    EXPECT_EQ(connected.count(), 2);
    EXPECT_TRUE(controller->isGrabbing());
    EXPECT_EQ(controller->camera()->getDisplayName(), "Nivra-Q4 (S2)");
}

}  // namespace
