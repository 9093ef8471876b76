// Filling the feature tree from node maps: the top-level rows, a node map's root row and
// the feature rows below categories, made the first time a view counts them.
#include "FeatureTreePopulationFixture.h"
#include "WarningCapture.h"

#include <QSignalSpy>

#include <stdexcept>
#include <utility>
#include <vector>

namespace feature_tree_test {
namespace {

using FeatureTreePopulation = PopulationTest;

// A category whose feature list cannot be read.
class FailingCategory : public CCategoryNode {
public:
    using CCategoryNode::CCategoryNode;
    // Always throws, so any attempt to list this category's features fails with the text the last
    // case looks for in the warnings.
    void GetFeatures(FeatureList_t&) override { throw std::runtime_error("feature list lost"); }
};

TEST_F(FeatureTreePopulation, TopLevelRowsAndANodeMapRootCarryTheirNamesTextsAndFlags)
{
    // The Search and Favorites rows are created before the node map's row, which makes them rows 0
    // and 1.
    model->createTopLevelItems();
    model->createTopLevelItems();  // once is enough: nothing is added twice
    // The final argument is the utf8 flag, set to true here: the root row still writes nothing,
    // while its feature rows take the flag.
    model->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), true);

    // Expected values for one top-level row, compared field by field in the loop below.
    struct Expected {
        const char* name;
        QString text;
        const char* prefix;
        bool spanned;
        bool richText;
        int visibility;
    };
    // Search is Invisible and holds the summary in HTML with X and Y as placeholders; the node
    // map's row shows its root name "Camera" under the name "Device*Root".
    const Expected rows[] = {
        {"Search", QStringLiteral("<HTML><B>X search results found (Y of them visible at higher user level)</B>"),
         "Search", true, true, Invisible},
        {"FavoritesTopLevel", QStringLiteral("Favorites"), "Favorites", true, true, Beginner},
        {"Device*Root", QStringLiteral("Camera"), "Root", true, false, Beginner},
    };
    // There are exactly three rows, because the second createTopLevelItems call added nothing.
    ASSERT_EQ(model->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(rows[row].name);
        FeatureTreeItem* top = item(model->index(row, 0));
        EXPECT_EQ(top->name(), rows[row].name);
        EXPECT_EQ(top->text(), rows[row].text);
        EXPECT_EQ(top->prefix(), rows[row].prefix);
        EXPECT_FALSE(top->isPrefixed());
        EXPECT_FALSE(top->isElsewhere());
        EXPECT_EQ(top->isSpanned(), rows[row].spanned);
        EXPECT_EQ(top->isRichText(), rows[row].richText);
        EXPECT_EQ(top->visibility(), rows[row].visibility);
    }
    EXPECT_EQ(model->searchItem(), item(model->index(0, 0)));
    EXPECT_EQ(model->favoritesIndex(), model->index(1, 0));
    EXPECT_FALSE(dynamic_cast<FeatureTreeINodeItem*>(item(model->index(2, 0)))->writesUtf8())
        << "a node map's root row writes nothing";

    // Root's rows are the five categories of the fixture map, in the map's order.
    const QModelIndex root = model->index(2, 0);
    EXPECT_EQ(rowNames(root), (QStringList{"Device*ImageFormat", "Device*Acquisition", "Device*Special",
                                           "Device*Limits", "Device*Polled"}));
    const QModelIndex imageFormat = child(root, QStringLiteral("Device*ImageFormat"));
    EXPECT_EQ(rowNames(imageFormat).first(), QStringLiteral("Device*Width"));
    auto* width = dynamic_cast<FeatureTreeINodeItem*>(item(model->index(0, 0, imageFormat)));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->text(), QStringLiteral("Image Width"));
    EXPECT_EQ(width->prefix(), QStringLiteral("<pFeature>"));
    EXPECT_FALSE(width->isPrefixed());
    EXPECT_FALSE(width->isElsewhere());
    EXPECT_FALSE(width->isSpanned());
    EXPECT_TRUE(width->writesUtf8()) << "feature rows take the flag of the last node map added";
    // The display text adds the unit in brackets after the display name: "Image Width" with px
    // gives "Image Width [px]".
    EXPECT_EQ(model->data(model->index(0, 0, imageFormat)).toString(), QStringLiteral("Image Width [px]"));
}

TEST_F(FeatureTreePopulation, OnlyReadableCategoriesHaveRowsAndOnlyFeaturesGetOne)
{
    model->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    const QModelIndex special = child(model->index(0, 0), QStringLiteral("Device*Special"));
    const QStringList names = rowNames(special);
    EXPECT_FALSE(names.contains(QStringLiteral("Device*Hidden"))) << "IsFeature is false";
    EXPECT_TRUE(names.contains(QStringLiteral("Device*GuruFeature")));

    // For both NA and NI access the closed category still has a row of its own, but no rows below
    // it.
    for (EAccessMode mode : {NA, NI}) {
        SCOPED_TRACE(mode);
        CNodeMapBuilder b;
        b.Integer("Width");
        b.Category("Closed", {"Width"}).SetAccessMode(mode);
        b.Category("Root", {"Closed"});
        auto closed = b.Build();
        FeatureTreeModel own;
        // Each mode gets its own model and its own fatal tester, so the fixture's model is left
        // untouched.
        QAbstractItemModelTester ownTester(&own, QAbstractItemModelTester::FailureReportingMode::Fatal);
        own.addNodeMap(closed.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
        const QModelIndex category = own.index(0, 0, own.index(0, 0));
        ASSERT_EQ(own.itemFromIndex(category)->name(), QStringLiteral("Device*Closed"));
        // An unreadable category answers 0 instead of failing, and the second count checks that
        // this answer is kept.
        EXPECT_EQ(own.rowCount(category), 0);
        EXPECT_EQ(own.rowCount(category), 0) << "and it is not asked again";
    }
}

TEST_F(FeatureTreePopulation, AddingANodeMapAnnouncesItsRowAndRefreshesEveryNode)
{
    int layouts = 0;
    QObject::connect(model.get(), &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
    std::vector<std::pair<QPersistentModelIndex, int>> inserted;  // below the node map's row
    // Only insertions directly below a top-level row are recorded: the parent is valid, and its
    // own parent is the invisible root.
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex& parent, int first, int last) {
                         if (parent.isValid() && !parent.parent().isValid()) {
                             inserted.emplace_back(parent, last - first + 1);
                         }
                     });
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    model->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    // The whole addNodeMap call gives a single layoutChanged.
    EXPECT_EQ(layouts, 1);
    // The root row's own rows are made at once: announced, unless a view (here Qt's model
    // tester) counted them first as the root row appeared, which is the count's answer.
    EXPECT_LE(inserted.size(), 1u);
    if (!inserted.empty()) {
        EXPECT_EQ(inserted.front().first, model->index(0, 0));
        // The five rows are the map's five categories.
        EXPECT_EQ(inserted.front().second, 5);
    }
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 5);
    // Each category row reports its node (two cells each) when the node map is invalidated.
    EXPECT_GE(changed.count(), 10);

    // Adding the same map a second time, under the text "Again", gives a second top-level row; the
    // role name lookup still answers "Device".
    model->addNodeMap(map.get(), QStringLiteral("Again"), QStringLiteral("Device"), false);
    EXPECT_EQ(rowNames(), (QStringList{"Device*Root", "Device*Root"})) << "the same node map twice: two rows";
    EXPECT_EQ(item(model->index(1, 0))->text(), QStringLiteral("Again"));
    EXPECT_EQ(model->roleNameOfNodeMap(map.get()), QStringLiteral("Device"));
}

TEST_F(FeatureTreePopulation, ANodeMapWithoutRootGetsARowWithoutNodeAndNoMapIsWarnedAbout)
{
    CNodeMapBuilder b;
    b.Integer("Width");
    auto rootless = b.Build();
    // A map without a Root node still gets a top-level row, with a null node and no rows below it.
    model->addNodeMap(rootless.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    ASSERT_EQ(model->rowCount(), 1);
    auto* row = dynamic_cast<FeatureTreeINodeItem*>(item(model->index(0, 0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->node(), nullptr);
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);

    WarningCapture warnings;
    // A null map adds no row and gives exactly one warning.
    model->addNodeMap(nullptr, QStringLiteral("Nothing"), QStringLiteral("Device"), false);
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(warnings.warnings().size(), 1);
}

TEST_F(FeatureTreePopulation, RowsAreMadeOnceAndStayWhenTheNodeMapChangesLater)
{
    model->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    const QModelIndex special = child(model->index(0, 0), QStringLiteral("Device*Special"));
    const QStringList before = rowNames(special);
    // Hidden becomes a feature only after Special's rows were made, so the list stays as it was:
    // rows are not rebuilt when the map changes.
    node("Hidden").SetFeature(true);
    EXPECT_EQ(rowNames(special), before);
}

TEST_F(FeatureTreePopulation, ACategoryThatFailsToListItsFeaturesHasNoRowsAndAWarning)
{
    CNodeMapBuilder b;
    b.Integer("Width");
    // The failing category is added by hand and made readable (RO), so the model does try to list
    // its features and runs into the throw.
    auto& failing = b.Map().Add(std::make_unique<FailingCategory>(b.Map(), "Broken"));
    failing.SetAccessMode(RO);
    b.Category("Root", {"Broken", "Width"});
    auto camera = b.Build();
    WarningCapture warnings;
    model->addNodeMap(camera.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    const QModelIndex root = model->index(0, 0);
    EXPECT_EQ(rowNames(root), (QStringList{"Device*Broken", "Device*Width"}));
    // Broken, the first row under Root, keeps its row but has no rows below it.
    EXPECT_EQ(model->rowCount(model->index(0, 0, root)), 0);
    EXPECT_TRUE(warnings.texts().join(QLatin1Char('\n')).contains(QStringLiteral("feature list lost")))
        << warnings.texts().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace feature_tree_test
