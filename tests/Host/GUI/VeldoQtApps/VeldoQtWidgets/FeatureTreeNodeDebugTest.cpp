// The feature tree with node debugging on: every node's rows are the nodes its pointer
// properties name. The switch is read once per process, so these cases have a program of
// their own, and each turns the switch on before anything reads it.
#include "FeatureTreePictures.h"
#include "FeatureTreePopulationFixture.h"
#include "NodeDebug.h"
#include "WarningCapture.h"
#include "genapi-memory/SparsePort.h"
#include "paths/BuildTreePath.h"

#include <GenApi/NodeMapRef.h>

#include <QFile>
#include <QSettings>

#include <cstring>

namespace feature_tree_test {
namespace {

using genapi_memory::SparsePort;

// Fixture that turns node debugging on in its constructor and sets the model's level before any
// case adds a node map; SetUp then stops the case if the switch still reads off.
class FeatureTreeNodeDebug : public PopulationTest {
protected:
    FeatureTreeNodeDebug()
    {
        // The setting is written in the constructor because SetUp and the test body run later;
        // isNodeDebugEnabled reads it only once per process, so the value must be stored before
        // that first read.
        QSettings().setValue(QStringLiteral("EnableNodeDebug"), true);
        model->setVisibility(Invisible);
    }
    // ASSERT here fails every case at once if the switch was already read as off in this process,
    // since a later write would change nothing.
    void SetUp() override { ASSERT_TRUE(isNodeDebugEnabled()); }
};

// Gain, Pair and Broken are the three features under Root, and each gets pointer properties once
// the map exists. Gain links to a register, Pair links to two nodes through one property, and
// Broken has one link to a node that is not in the map and one to Width.
std::unique_ptr<CNodeMapImpl> linkedCamera()
{
    CNodeMapBuilder b;
    b.Integer("Width", 640);
    b.Integer("Height", 480);
    b.Register("WidthReg", 0x100, 4);
    auto& gain = b.Integer("Gain", 1);
    auto& pair = b.Integer("Pair", 2);
    auto& broken = b.Integer("Broken", 3);
    b.Category("Root", {"Gain", "Pair", "Broken"});
    auto& map = b.Map();
    // Properties are added on the built map's nodes; AddChild also links the named node as a child
    // of the feature.
    gain.AddProperty("pValue", "WidthReg");
    gain.AddChild(map.FindNode("WidthReg"));
    // One pIndex property names two nodes separated by a tab and carries Offset=4; only the first
    // of its rows shows the attribute, as "<pIndex [Offset=4]>", and the second shows "<pIndex>".
    pair.AddProperty("pIndex", "Width\tHeight", "Offset=4");
    pair.AddChild(map.FindNode("Width"));
    // Nowhere is no node of the map, so of Broken's two links only the pMin link to Width can
    // become a row.
    broken.AddProperty("pValue", "Nowhere");
    broken.AddProperty("pMin", "Width");
    broken.AddChild(map.FindNode("Width"));
    return b.Build();
}

TEST_F(FeatureTreeNodeDebug, LinksAreRowsNamedAfterTheirPropertyAndAttribute)
{
    auto camera = linkedCamera();
    // Row names are the role name Device, an asterisk and the node name, e.g. "Device*Gain".
    model->addNodeMap(camera.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    const QModelIndex root = model->index(0, 0);
    EXPECT_EQ(rowNames(root), (QStringList{"Device*Gain", "Device*Pair", "Device*Broken"}));
    // A category's features carry the "<pFeature>" prefix but are neither shown prefixed nor
    // marked elsewhere.
    for (int row = 0; row < 3; ++row) {
        FeatureTreeItem* feature = item(model->index(row, 0, root));
        EXPECT_EQ(feature->prefix(), QStringLiteral("<pFeature>"));
        EXPECT_FALSE(feature->isPrefixed()) << "a category's features show as themselves";
        EXPECT_FALSE(feature->isElsewhere());
    }

    const QModelIndex gain = child(root, QStringLiteral("Device*Gain"));
    const QModelIndex reg = child(gain, QStringLiteral("Device*WidthReg"));
    ASSERT_TRUE(reg.isValid());
    EXPECT_EQ(item(reg)->prefix(), QStringLiteral("<pValue>"));
    EXPECT_TRUE(item(reg)->isPrefixed());
    EXPECT_TRUE(item(reg)->isElsewhere()) << "a link of a value feature";
    // A link row has no rows of its own, so the tree does not descend through linked nodes.
    EXPECT_EQ(model->rowCount(reg), 0);
    EXPECT_FALSE(model->hasChildren(reg));
    // A prefixed row's display text is its prefix, a space and then the node's text.
    EXPECT_TRUE(model->data(reg).toString().startsWith(QStringLiteral("<pValue> ")));

    const QModelIndex pair = child(root, QStringLiteral("Device*Pair"));
    QStringList prefixes;
    for (int row = 0; row < model->rowCount(pair); ++row) {
        prefixes << item(model->index(row, 0, pair))->prefix();
    }
    EXPECT_EQ(prefixes, (QStringList{"<pIndex [Offset=4]>", "<pIndex>"}));
    EXPECT_EQ(rowNames(pair), (QStringList{"Device*Width", "Device*Height"}));
}

TEST_F(FeatureTreeNodeDebug, ALinkToAMissingNodeIsLeftOutWithOneWarning)
{
    auto camera = linkedCamera();
    // The capture is created before addNodeMap because the model tester counts rows as they
    // appear, so rows and their warnings can be made during the call.
    WarningCapture warnings;
    model->addNodeMap(camera.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    const QModelIndex broken = child(model->index(0, 0), QStringLiteral("Device*Broken"));
    ASSERT_TRUE(broken.isValid());
    EXPECT_EQ(rowNames(broken), QStringList{"Device*Width"}) << "the pMin link stays";
    ASSERT_EQ(warnings.warnings().size(), 1) << warnings.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings.texts().first().contains(QStringLiteral("Nowhere")));
}

TEST_F(FeatureTreeNodeDebug, TheHostDeviceDocumentShowsItsCategoriesAndValueLinks)
{
    QFile file(QString::fromUtf8(testing_support::BuildTreePath(NIVRA_HOST_XML_PATH)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray document = file.readAll();
    CNodeMapRef camera;
    // The byte array's size is passed, so the whole document is loaded rather than stopping at the
    // first null byte.
    camera._LoadXMLFromString(gcstring(document.constData(), static_cast<size_t>(document.size())));
    SparsePort port;
    // The node map is connected to an in-memory port before it is added, and the case stops if
    // connecting fails.
    ASSERT_TRUE(camera._Connect(&port));
    model->addNodeMap(camera._GetNodeMap(), QStringLiteral("Camera"), QStringLiteral("Device"), false);

    // Root's categories, in the document's order, as its "pFeature" rows.
    gcstring features;
    gcstring attributes;
    // The expected list comes from the document itself: Root's pFeature value is a tab-separated
    // list of names, each given the "Device*" prefix.
    ASSERT_TRUE(camera._GetNode("Root")->GetProperty("pFeature", features, attributes));
    QStringList expected;
    for (const QString& name : QString::fromUtf8(features.c_str()).split(QLatin1Char('\t'))) {
        expected << QStringLiteral("Device*") + name;
    }
    // Requiring at least five names keeps the comparison from passing on an empty or almost empty
    // list.
    ASSERT_GE(expected.size(), 5);
    const QModelIndex root = model->index(0, 0);
    QStringList categories;
    for (int row = 0; row < model->rowCount(root); ++row) {
        FeatureTreeItem* category = item(model->index(row, 0, root));
        // Only rows with the "<pFeature>" prefix are collected, because Root can also have link
        // rows from its other pointer properties.
        if (category->prefix() == QLatin1String("<pFeature>")) {
            EXPECT_FALSE(category->isPrefixed());
            categories << category->name();
        }
    }
    EXPECT_EQ(categories, expected);

    QModelIndex exposure;
    // ExposureTime is looked for in each category in turn, and the search stops at the first
    // category that holds it.
    for (int row = 0; row < model->rowCount(root) && !exposure.isValid(); ++row) {
        exposure = child(model->index(row, 0, root), QStringLiteral("Device*ExposureTime"));
    }
    ASSERT_TRUE(exposure.isValid());
    const QModelIndex converter = child(exposure, QStringLiteral("Device*ExposureTime_Converter"));
    ASSERT_TRUE(converter.isValid());
    EXPECT_EQ(item(converter)->prefix(), QStringLiteral("<pValue>"));
    EXPECT_TRUE(item(converter)->isPrefixed());
    EXPECT_TRUE(item(converter)->isElsewhere());
    EXPECT_EQ(model->rowCount(converter), 0);

    QTreeView view;
    view.setModel(model.get());
    view.resize(640, 720);
    view.header()->resizeSection(0, 420);
    view.expand(root);
    view.expand(exposure.parent());
    view.expand(exposure);
    // Spans are applied after expanding, because applySpans only walks into rows the view has
    // already expanded.
    applySpans(view, *model);
    view.scrollTo(exposure, QAbstractItemView::PositionAtTop);
    savePicture(view, QStringLiteral("feature-tree-node-debug.png"));
}

}  // namespace
}  // namespace feature_tree_test
