// The feature tree's filtering proxy: which rows a view shows per user level and search
// text, the match counts, and the forwarding of the model's extension operations.
#include "FeatureTreeFixture.h"
#include "FeatureTreeProxyModel.h"

#include "FavoritesData.h"
#include "SearchEdit.h"

#include <GenApi/NodeMapBuilder.h>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

namespace feature_tree_test {
namespace {

// Root > Exposure {ExposureTime, ExposureMode (Expert)}, Image {Width, GuruGain (Guru),
// SecretOffset (Invisible)}, GainControl {Height}. ExposureMode selects ExposureTime, so
// ExposureTime has links to show in node debugging.
std::unique_ptr<CNodeMapImpl> buildSearchMap()
{
    CNodeMapBuilder b;
    b.Integer("ExposureTime", 100);
    b.Integer("ExposureMode", 1).SetVisibility(Expert);
    b.Selector("ExposureMode", {"ExposureTime"});
    b.Category("Exposure", {"ExposureTime", "ExposureMode"});
    b.Integer("Width", 640);
    b.Integer("GuruGain", 2).SetVisibility(Guru);
    b.Integer("SecretOffset", 3).SetVisibility(Invisible);
    b.Category("Image", {"Width", "GuruGain", "SecretOffset"});
    b.Integer("Height", 480);
    b.Category("GainControl", {"Height"});
    b.Category("Root", {"Exposure", "Image", "GainControl"});
    return b.Build();
}

// What a view shows with every branch expanded, as paths of row names.
std::vector<std::string> shownPaths(QAbstractItemModel& proxy, const QModelIndex& parent = QModelIndex(),
                                    const std::string& path = "")
{
    std::vector<std::string> rows;
    for (int row = 0; row < proxy.rowCount(parent); ++row) {
        const QModelIndex index = proxy.index(row, 0, parent);
        const std::string here = path + index.data(FeatureTreeRole::Name).toString().toStdString();
        rows.push_back(here);
        if (proxy.hasChildren(index)) {
            for (std::string& below : shownPaths(proxy, index, here + "/")) {
                rows.push_back(std::move(below));
            }
        }
    }
    return rows;
}

// The proxy as the view configures it, over a model watched like the proxy itself.
class ProxyTest : public ::testing::Test {
protected:
    ProxyTest()
        : map(buildSearchMap()),
          model(std::make_unique<TestModel>()),
          modelTester(std::make_unique<QAbstractItemModelTester>(model.get(),
                                                                 QAbstractItemModelTester::FailureReportingMode::Fatal)),
          proxy(std::make_unique<FeatureTreeProxyModel>())
    {
        proxy->setDynamicSortFilter(false);
        proxy->setFilterKeyColumn(1);
        proxy->setSourceModel(model.get());
        proxyTester = std::make_unique<QAbstractItemModelTester>(proxy.get(),
                                                                 QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    ~ProxyTest() override
    {
        proxyTester.reset();
        proxy.reset();
        modelTester.reset();
        model.reset();
    }

    // Top level: Search, Favorites {Width, GuruGain}, the node map's Root; and a link row
    // "<pSelecting> ExposureMode" below ExposureTime.
    void buildTree(int searchVisibility)
    {
        model->hangPlain(QStringLiteral("<HTML><B>1 search results found (0 of them visible at higher user level)</B>"),
                         QStringLiteral("Search"))
            ->setVisibility(searchVisibility);
        FeatureTreeItem* favorites = model->hangFavorites();
        model->hang(*map, "Width", favorites);
        model->hang(*map, "GuruGain", favorites);
        FeatureTreeItem* root = model->hangNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"));
        for (int i = 0; i < root->childCount(); ++i) {
            root->child(i)->childCount();
        }
        FeatureTreeItem* exposureTime = root->findByName(QStringLiteral("Device*ExposureTime"));
        ASSERT_NE(exposureTime, nullptr);
        TestModel::Row link;
        link.prefixed = true;
        link.prefix = QStringLiteral("<pSelecting>");
        model->hang(*map, "ExposureMode", exposureTime, link);
    }

    std::vector<std::string> shownRows() { return shownPaths(*proxy); }

    std::unique_ptr<CNodeMapImpl> map;
    std::unique_ptr<TestModel> model;
    std::unique_ptr<QAbstractItemModelTester> modelTester;
    std::unique_ptr<FeatureTreeProxyModel> proxy;
    std::unique_ptr<QAbstractItemModelTester> proxyTester;
};

struct FilterCase {
    const char* name;
    int level;
    const char* search;
    int searchRowVisibility;
    std::vector<std::string> shown;
    int visibleMatches;
    int higherLevelMatches;
};

std::ostream& operator<<(std::ostream& out, const FilterCase& c)
{
    return out << c.name;
}

const FilterCase filterCases[] = {
    {"GuruFeatureAtExpertIsHiddenAndCountedHigher",
     Expert,
     "gain",
     Beginner,
     {"Search"},
     0,
     1},
    // Shown under Favorites and in its category, counted once; the category GainControl
    // matches by name only and stays hidden.
    {"GuruFeatureAtGuruIsShownAndCountedOnce",
     Guru,
     "gain",
     Beginner,
     {"Search", "FavoritesTopLevel", "FavoritesTopLevel/GuruGain", "Root", "Root/Image", "Root/Image/GuruGain"},
     1,
     0},
    // Without a search every feature is a match: the level decides; categories follow
    // their features, and the link rows below a shown feature are shown with it.
    {"WithoutSearchTheLevelDecides",
     Beginner,
     "",
     Beginner,
     {"Search", "FavoritesTopLevel", "FavoritesTopLevel/Width", "Root", "Root/Exposure", "Root/Exposure/ExposureTime",
      "Root/Exposure/ExposureTime/ExposureMode", "Root/Image", "Root/Image/Width", "Root/GainControl", "Root/GainControl/Height"},
     3,
     2},
    {"InvisibleFeatureIsShownAtDebug",
     Invisible,
     "offset",
     Invisible,
     {"Search", "Root", "Root/Image", "Root/Image/SecretOffset"},
     1,
     0},
    // Its visibility test fails below Debug: neither shown nor counted; Root shows nothing.
    {"InvisibleFeatureIsNeitherShownNorCountedAtGuru", Guru, "offset", Invisible, {}, 0, 0},
    // The link row "<pSelecting> ExposureMode" matches by text but hides while searching;
    // so ExposureTime, which has nothing else below it, hides too.
    {"LinkRowsHideWhileSearching",
     Invisible,
     "mode",
     Beginner,
     {"Search", "Root", "Root/Exposure", "Root/Exposure/ExposureMode"},
     1,
     0},
    // Below a matching row every row is shown, links too.
    {"LinkRowsBelowAMatchAreShown",
     Invisible,
     "exposuretime",
     Beginner,
     {"Search", "Root", "Root/Exposure", "Root/Exposure/ExposureTime", "Root/Exposure/ExposureTime/ExposureMode"},
     1,
     0},
    {"LinkRowsFollowTheLevelWithoutSearch",
     Invisible,
     "",
     Invisible,
     {"Search", "FavoritesTopLevel", "FavoritesTopLevel/Width", "FavoritesTopLevel/GuruGain", "Root", "Root/Exposure",
      "Root/Exposure/ExposureTime", "Root/Exposure/ExposureTime/ExposureMode", "Root/Exposure/ExposureMode",
      "Root/Image", "Root/Image/Width", "Root/Image/GuruGain", "Root/Image/SecretOffset", "Root/GainControl",
      "Root/GainControl/Height"},
     6,
     0},
    // The Search row shows from the level it is given, matching or not.
    {"SearchRowAtBeginnerShowsDuringASearch", Beginner, "height", Beginner,
     {"Search", "Root", "Root/GainControl", "Root/GainControl/Height"}, 1, 0},
    // The summary in the Search row is no result of the search, whatever it reads.
    {"SearchRowIsNoResult", Invisible, "search results", Beginner, {"Search"}, 0, 0},
    {"SearchRowAtDebugIsHiddenAtGuru", Guru, "height", Invisible,
     {"Root", "Root/GainControl", "Root/GainControl/Height"}, 1, 0},
};

class FilterRows : public ProxyTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterRows, ShowsAndCountsTheMatchesOfTheLevel)
{
    const FilterCase& c = GetParam();
    proxy->setVisibility(c.level);
    buildTree(c.searchRowVisibility);
    proxy->setFilterFixedString(QString::fromLatin1(c.search));
    proxy->invalidate();

    EXPECT_EQ(shownRows(), c.shown);
    EXPECT_EQ(proxy->visibleMatchCount(), c.visibleMatches);
    EXPECT_EQ(proxy->higherLevelMatchCount(), c.higherLevelMatches);
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterRows, ::testing::ValuesIn(filterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// The counts follow the current search: a new search counts afresh.
TEST_F(ProxyTest, EachFilteringPassCountsAfresh)
{
    proxy->setVisibility(Expert);
    buildTree(Beginner);
    proxy->setFilterFixedString(QStringLiteral("gain"));
    proxy->invalidate();
    shownRows();
    ASSERT_EQ(proxy->higherLevelMatchCount(), 1);

    proxy->setFilterFixedString(QStringLiteral("width"));
    proxy->invalidate();
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Search", "FavoritesTopLevel", "FavoritesTopLevel/Width", "Root",
                                                     "Root/Image", "Root/Image/Width"}));
    EXPECT_EQ(proxy->visibleMatchCount(), 1);
    EXPECT_EQ(proxy->higherLevelMatchCount(), 0);
}

// What a user sees: the search field above a tree that shows the search's matches at Guru.
TEST_F(ProxyTest, Screenshot)
{
    proxy->setVisibility(Guru);
    buildTree(Beginner);
    // The tree's delegate renders the summary's mark-up; a plain view shows the line alone.
    model->rootItem()->child(0)->setText(QStringLiteral("1 search results found (0 of them visible at higher user level)"));
    proxy->invalidate();  // as the widget does after rows came in
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* search = new SearchEdit(&window);
    search->setHintText(QStringLiteral("Search (Ctrl+F)"));
    auto* view = new QTreeView(&window);
    view->setModel(proxy.get());
    QObject::connect(search, &QLineEdit::textChanged, [&](const QString& text) {
        proxy->setFilterFixedString(text);
        view->expandAll();
    });
    layout->addWidget(search);
    layout->addWidget(view);
    search->setText(QStringLiteral("gain"));
    view->setColumnWidth(0, 220);
    window.resize(420, 260);
    window.show();
    QCoreApplication::processEvents();
    view->expandAll();
    QCoreApplication::processEvents();

    EXPECT_EQ(proxy->visibleMatchCount(), 1);
    const QPixmap shot = window.grab();
    ASSERT_FALSE(shot.isNull());
    const QByteArray folder = qgetenv("NIVRA_ARTIFACT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        EXPECT_TRUE(shot.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("FeatureTreeSearch.png"))));
    }
}

// A model that records the source index each index-taking operation receives, and adds two
// rows of its own beside a node map's rows on addNodeMap.
class RecordingModel : public TestModel {
public:
    bool removeFavorite(const QModelIndex& index) override { return record(index); }
    bool moveFavorite(bool, const QModelIndex& index) override { return record(index); }
    bool canMoveFavorite(bool, const QModelIndex& index) const override { return record(index); }
    bool canAddToFavorites(const QModelIndex& index) const override { return record(index); }
    int favoriteIndexOf(const QModelIndex& index) const override { return record(index) ? 5 : -1; }
    int favoriteIndexOf(const FeatureTreeItem* item) const override { return item ? 4 : -1; }

    void addNodeMap(INodeMap* nodeMap, const QString& rootName, const QString& roleName, bool utf8) override
    {
        FeatureTreeModel::addNodeMap(nodeMap, rootName, roleName, utf8);
        hang(*nodeMap, "GuruGain");
        hang(*nodeMap, "SecretOffset");
    }

    mutable std::vector<QModelIndex> received;

private:
    bool record(const QModelIndex& index) const
    {
        received.push_back(index);
        return true;
    }
};

class ProxyForwarding : public ::testing::Test {
protected:
    ProxyForwarding()
        : map(buildSearchMap()),
          model(std::make_unique<RecordingModel>()),
          modelTester(std::make_unique<QAbstractItemModelTester>(model.get(),
                                                                 QAbstractItemModelTester::FailureReportingMode::Fatal)),
          proxy(std::make_unique<FeatureTreeProxyModel>())
    {
        proxy->setDynamicSortFilter(false);
        proxy->setSourceModel(model.get());
        tester = std::make_unique<QAbstractItemModelTester>(proxy.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    ~ProxyForwarding() override
    {
        tester.reset();
        proxy.reset();
        modelTester.reset();
        model.reset();
    }

    std::unique_ptr<CNodeMapImpl> map;
    std::unique_ptr<RecordingModel> model;
    std::unique_ptr<QAbstractItemModelTester> modelTester;
    std::unique_ptr<FeatureTreeProxyModel> proxy;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Indexes go out in the proxy's rows and come back in the model's: the hidden first row
// makes the two differ.
TEST_F(ProxyForwarding, IndexesAreMappedBothWays)
{
    proxy->setVisibility(Beginner);
    model->hang(*map, "GuruGain");
    FeatureTreeItem* width = model->hang(*map, "Width");
    proxy->invalidate();
    ASSERT_EQ(proxy->rowCount(), 1);

    const QModelIndex shown = proxy->createIndex(width, 1);
    EXPECT_EQ(shown, proxy->index(0, 1));
    EXPECT_EQ(proxy->mapToSource(shown), model->createIndex(width, 1));
    EXPECT_EQ(proxy->itemFromIndex(shown), width);
    EXPECT_EQ(proxy->indexFromItem(width, nullptr, 0), proxy->index(0, 0));
    EXPECT_EQ(proxy->indexFromName(QStringLiteral("Device*Width"), nullptr, 0), proxy->index(0, 0));
    EXPECT_EQ(proxy->indexFromData(FeatureTreeRole::Name, QStringLiteral("Width"), nullptr, 1), proxy->index(0, 1));
    // A row the proxy hides has no index of the proxy.
    EXPECT_FALSE(proxy->indexFromName(QStringLiteral("Device*GuruGain"), nullptr, 0).isValid());
    EXPECT_FALSE(proxy->favoritesIndex().isValid());

    const QModelIndex source = model->createIndex(width, 0);
    const QModelIndex row = proxy->index(0, 0);
    EXPECT_TRUE(proxy->removeFavorite(row));
    EXPECT_TRUE(proxy->moveFavorite(true, row));
    EXPECT_TRUE(proxy->canMoveFavorite(false, row));
    EXPECT_TRUE(proxy->canAddToFavorites(row));
    EXPECT_EQ(proxy->favoriteIndexOf(row), 5);
    EXPECT_EQ(proxy->favoriteIndexOf(width), 4);
    EXPECT_EQ(model->received, std::vector<QModelIndex>(5, source));
}

TEST_F(ProxyForwarding, SwitchesAndLookUpsReachTheModel)
{
    proxy->setVisibility(Expert);
    EXPECT_EQ(model->visibility(), Expert);
    EXPECT_EQ(proxy->visibility(), Expert);
    proxy->setPolling(true);
    EXPECT_TRUE(model->isPolling());
    EXPECT_TRUE(proxy->isPolling());
    proxy->setPolling(false);
    proxy->setMonitorMode(true);
    EXPECT_TRUE(model->isMonitorMode());
    proxy->setNodeAccessEnabled(false);
    EXPECT_FALSE(model->isNodeAccessEnabled());
    proxy->setNodeCallbacksEnabled(false);
    EXPECT_FALSE(model->nodeCallbacksEnabled());
    EXPECT_FALSE(proxy->nodeCallbacksEnabled());
    EXPECT_EQ(proxy->favoritesData(), model->favoritesData());
    EXPECT_EQ(proxy->searchItem(), model->searchItem());

    model->hangNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Remote"));
    EXPECT_EQ(proxy->roleNameOfNodeMap(map.get()), QStringLiteral("Remote"));
    proxy->clear();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(proxy->rowCount(), 0);
}

// The rows the model inserts while adding a node map are all accepted, whatever the
// level; the next insertion is filtered again.
TEST_F(ProxyForwarding, AddingANodeMapAcceptsEveryRowTheModelInserts)
{
    proxy->setVisibility(Beginner);
    proxy->rowCount();  // as a view does: the top level is mapped before rows arrive

    proxy->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(proxy->rowCount(), 3);
    EXPECT_EQ(proxy->roleNameOfNodeMap(map.get()), QStringLiteral("Device"));

    model->hang(*map, "ExposureMode");
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(proxy->rowCount(), 3);

    proxy->invalidate();
    EXPECT_EQ(shownPaths(*proxy), (std::vector<std::string>{"Root", "Root/Exposure", "Root/Exposure/ExposureTime",
                                                             "Root/Image", "Root/Image/Width", "Root/GainControl",
                                                             "Root/GainControl/Height"}));
}

// As the widget does it: the node map comes in through the proxy, the filter runs again, then
// the user searches; the rows the population made show the match and its branch.
TEST_F(ProxyForwarding, ASearchAfterTheNodeMapCameThroughTheProxyShowsItsMatch)
{
    proxy->setVisibility(Guru);
    proxy->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    proxy->invalidate();
    proxy->rowCount();

    proxy->setFilterFixedString(QStringLiteral("gain"));
    EXPECT_EQ(shownPaths(*proxy),
              (std::vector<std::string>{"Root", "Root/Image", "Root/Image/GuruGain", "GuruGain"}));
    EXPECT_EQ(proxy->visibleMatchCount(), 1);
}

// Without a feature tree model (none, or one of another class) every operation answers its
// default, and favourites go to a store of the proxy's own.
void expectDefaults(FeatureTreeProxyModel& proxy, INodeMap* map)
{
    FeatureTreeItem* item = nullptr;
    const QModelIndex index;
    EXPECT_FALSE(proxy.isFavorite(item));
    EXPECT_FALSE(proxy.isFavoritesItem(item));
    EXPECT_FALSE(proxy.createIndex(item, 0).isValid());
    EXPECT_FALSE(proxy.favoritesIndex().isValid());
    proxy.setPolling(true);
    EXPECT_FALSE(proxy.isPolling());
    proxy.setViewAllFavorites(true);
    EXPECT_FALSE(proxy.viewAllFavorites());
    proxy.setNodeAccessEnabled(false);
    EXPECT_FALSE(proxy.indexFromItem(item, nullptr, 0).isValid());
    EXPECT_FALSE(proxy.indexFromName(QStringLiteral("Width"), nullptr, 0).isValid());
    EXPECT_FALSE(proxy.indexFromData(FeatureTreeRole::Name, QStringLiteral("Width"), nullptr, 0).isValid());
    proxy.addNodeMap(map, QStringLiteral("Camera"), QStringLiteral("Device"), false);
    proxy.resetFavorites();
    proxy.createTopLevelItems();
    EXPECT_FALSE(proxy.removeFavorite(index));
    EXPECT_FALSE(proxy.addFavorite(map->GetNode("Width"), 0));
    FavoritesData* own = proxy.favoritesData();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &FavoritesData::instance());
    EXPECT_EQ(proxy.favoritesData(), own);
    EXPECT_FALSE(proxy.moveFavorite(true, index));
    EXPECT_FALSE(proxy.canMoveFavorite(true, index));
    EXPECT_FALSE(proxy.canAddToFavorites(index));
    proxy.refresh();
    proxy.fetchChildren(item, false);
    proxy.setVisibility(Guru);
    EXPECT_EQ(proxy.visibility(), 0);
    proxy.setMonitorMode(true);
    proxy.setNodeCallbacksEnabled(true);
    EXPECT_FALSE(proxy.nodeCallbacksEnabled());
    EXPECT_EQ(proxy.itemFromIndex(index), nullptr);
    proxy.setHighlightText(nullptr);
    EXPECT_EQ(proxy.searchItem(), nullptr);
    proxy.updateFlaggedItems();
    proxy.clear();
    proxy.onNodeUpdated(0, nullptr);
    proxy.onTimerPoll();
    EXPECT_EQ(proxy.roleNameOfNodeMap(map), QString());
    proxy.updateFavorites(map, QStringLiteral("Device"));
    EXPECT_EQ(proxy.favoriteIndexOf(item), -1);
    EXPECT_EQ(proxy.favoriteIndexOf(index), -1);
}

TEST(ProxyWithoutFeatureTreeModel, EveryOperationAnswersItsDefault)
{
    auto map = buildSearchMap();
    {
        SCOPED_TRACE("no source model");
        FeatureTreeProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
        expectDefaults(proxy, map.get());
        EXPECT_EQ(proxy.rowCount(), 0);
    }
    {
        SCOPED_TRACE("a model of another class");
        QStandardItemModel other;
        other.appendRow(new QStandardItem(QStringLiteral("Width")));
        FeatureTreeProxyModel proxy;
        proxy.setSourceModel(&other);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
        expectDefaults(proxy, map.get());
        EXPECT_EQ(other.rowCount(), 1);
    }
}

}  // namespace
}  // namespace feature_tree_test
