// The feature dock over the test producer's camera, opened as the viewer opens it: the hint
// without camera, the tree with its roots, the user level and polling kept in the settings
// from one camera to the next, the current feature relayed and dropped; and the roots of
// cameras that lack a node map, over builder maps.
#include "CameraNodeMaps.h"
#include "FeatureTreeDock.h"
#include "FeatureTreeView.h"
#include "FeatureTreeWidget.h"
#include "GenApiMetaTypes.h"
#include "IFeatureTreeModelExtension.h"
#include "SerializerCameraFixture.h"

#include <GenApi/NodeMapBuilder.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>

#include <memory>

namespace {

using GenApi::INode;

// Both camera tests open this same device through the fixture, so the second setCamera in the
// polling test gets back the camera whose choices were just stored.
const std::string device = "Korvel|Nivra-Q4|TP0001";

// The texts of the rows the tree shows at the top.
QStringList topLevelRows(const FeatureTreeWidget& tree)
{
    // The rows come from the model the view holds. Only column 0 of the top level is read, and
    // children are never walked.
    const QAbstractItemModel* model = tree.treeView()->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        rows << model->index(row, 0).data(Qt::DisplayRole).toString();
    }
    return rows;
}

// Each test starts with a dock that has no camera. Which widget the dock shows, the hint label or
// the feature tree, tells whether a camera is set.
class FeatureTreeDockTest : public serializer_tests::SerializerCameraFixture {
protected:
    void SetUp() override
    {
        // QSignalSpy can only record currentNodeChanged arguments of a registered type.
        // value<INode*>() on the recorded QVariant needs the same registration.
        qRegisterMetaType<GenApi::INode*>("GenApi::INode*");
        // Without a camera the dock's widget is the hint label, which the first test reads through
        // hint().
        dock = std::make_unique<FeatureTreeDock>(QStringLiteral("Camera Features"));
    }
    // The dock is destroyed before the fixture tears down, so the camera is still there when the
    // dock stores its choices on destruction.
    void TearDown() override
    {
        dock.reset();
        SerializerCameraFixture::TearDown();
    }

    // Each accessor returns null when the dock currently shows the other kind of widget.
    FeatureTreeWidget* tree() const { return qobject_cast<FeatureTreeWidget*>(dock->widget()); }
    QLabel* hint() const { return qobject_cast<QLabel*>(dock->widget()); }

    std::unique_ptr<FeatureTreeDock> dock;
};

TEST_F(FeatureTreeDockTest, WithoutCameraShowsTheHintAndDoesNothing)
{
    ASSERT_NE(hint(), nullptr);
    EXPECT_EQ(hint()->text(), "<i>Open a camera to display its features.</i>");
    // The size hint is a fixed value here, before any camera gives the dock content.
    EXPECT_EQ(dock->sizeHint(), QSize(350, 10000));
    // The clipboard is preset so that a copyToClipboard without camera can be seen to leave it
    // alone.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    QSignalSpy current(dock.get(), &FeatureTreeDock::currentNodeChanged);

    EXPECT_FALSE(dock->Refresh());
    dock->copyToClipboard();
    dock->nodeMapRefresh();
    dock->enableNodeCallbacks();
    dock->disableNodeCallbacks();
    dock->removeCamera();
    dock->setCamera(nullptr);

    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    EXPECT_EQ(current.count(), 0);
    EXPECT_EQ(dock->windowTitle(), "Camera Features");
    EXPECT_NE(hint(), nullptr);
    // removeCamera without a camera writes no settings, so the key is still absent.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("UserLevel")));
}

TEST_F(FeatureTreeDockTest, CameraChoicesOfLevelAndPollingPassToTheNextCamera)
{
    openCamera(device);
    dock->setCamera(camera());
    FeatureTreeWidget* first = tree();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Features [%1]").arg(camera()->getDisplayName()));
    EXPECT_EQ(topLevelRows(*first), (QStringList{"Favorites", "Camera", "Device Module", "Data Stream"}));
    // With no stored setting, polling starts on.
    EXPECT_TRUE(first->isPolling()) << "first run";
    // With no stored setting, the user level starts at 1.
    EXPECT_EQ(first->featureTreeView()->userLevel(), 1);
    EXPECT_TRUE(dock->Refresh());

    // The user's clicks: the dock applies them.
    QMetaObject::invokeMethod(first->levelComboBox(), "activated", Q_ARG(int, 2));
    // Clicking the check box turns polling from its default on to off, as a user would.
    first->findChild<QCheckBox*>(QStringLiteral("checkBoxPolling"))->click();
    EXPECT_FALSE(first->isPolling());

    IFeatureTreeModelExtension* model = first->extension();
    QSignalSpy current(dock.get(), &FeatureTreeDock::currentNodeChanged);
    // Selecting a row relays the node behind it, here the one named Width, through exactly one
    // currentNodeChanged.
    first->featureTreeView()->setCurrentIndex(model->indexFromName(QStringLiteral("Device*Width"), nullptr, 0));
    ASSERT_EQ(current.count(), 1);
    INode* width = current.last().first().value<INode*>();
    ASSERT_NE(width, nullptr);
    EXPECT_STREQ(width->GetName().c_str(), "Width");

    // Removing the camera relays a null node as the second emission. It also stores the level and
    // polling state shown at that moment.
    dock->removeCamera();
    ASSERT_EQ(current.count(), 2);
    EXPECT_EQ(current.last().first().value<INode*>(), nullptr);
    EXPECT_EQ(dock->windowTitle(), "Features");
    ASSERT_NE(hint(), nullptr);
    EXPECT_FALSE(hint()->isHidden());
    EXPECT_EQ(QSettings().value(QStringLiteral("UserLevel")), QVariant(2));
    EXPECT_EQ(QSettings().value(QStringLiteral("FeaturePolling")), QVariant(false));

    // Setting the camera again reads both choices back from the settings. Level 2 is also selected
    // at combo index 2.
    dock->setCamera(camera());
    ASSERT_NE(tree(), nullptr);
    EXPECT_FALSE(tree()->isPolling());
    EXPECT_EQ(tree()->featureTreeView()->userLevel(), 2);
    EXPECT_EQ(tree()->levelComboBox()->currentIndex(), 2);
}

TEST_F(FeatureTreeDockTest, ClosingWithACameraStoresTheChoices)
{
    openCamera(device);
    dock->setCamera(camera());
    ASSERT_NE(tree(), nullptr);
    tree()->setPolling(false);
    tree()->setVisibility(0);
    // Destroying the dock while a camera is set stores the tree's current choices.
    // setVisibility(0) is seen here as UserLevel 0.
    dock.reset();
    EXPECT_EQ(QSettings().value(QStringLiteral("UserLevel")), QVariant(0));
    EXPECT_EQ(QSettings().value(QStringLiteral("FeaturePolling")), QVariant(false));
}

// Each map holds one integer feature under a category named Root. Giving every map a different
// feature keeps the three maps apart.
std::unique_ptr<GenApi::CNodeMapImpl> mapWith(const char* feature)
{
    GenApi::CNodeMapBuilder b;
    b.Integer(feature, 1);
    b.Category("Root", {feature});
    return b.Build();
}

// The Camera root follows the device map. When the device map is null, nothing is added and the
// call returns false, even though the other two maps exist. Favorites is there in every case.
TEST(CameraNodeMapsTest, RootsFollowTheNodeMapsTheCameraHas)
{
    const auto deviceMap = mapWith("Width");
    const auto moduleMap = mapWith("DeviceID");
    const auto streamMap = mapWith("StreamID");
    const struct {
        GenApi::INodeMap* device;
        GenApi::INodeMap* deviceModule;
        GenApi::INodeMap* dataStream;
        bool added;
        QStringList roots;
    } cases[] = {
        {deviceMap.get(), moduleMap.get(), streamMap.get(), true,
         {"Favorites", "Camera", "Device Module", "Data Stream"}},
        {deviceMap.get(), moduleMap.get(), nullptr, true, {"Favorites", "Camera", "Device Module"}},
        {deviceMap.get(), nullptr, streamMap.get(), true, {"Favorites", "Camera", "Data Stream"}},
        {nullptr, moduleMap.get(), streamMap.get(), false, {"Favorites"}},
    };
    for (const auto& c : cases) {
        // A fresh tree per case, so roots added in one case do not show up in the next.
        FeatureTreeWidget tree(QStringLiteral("Favorites"), nullptr, 1, false);
        EXPECT_EQ(addCameraNodeMaps(tree, c.device, c.deviceModule, c.dataStream), c.added);
        EXPECT_EQ(topLevelRows(tree), c.roots);
    }
}

}  // namespace
