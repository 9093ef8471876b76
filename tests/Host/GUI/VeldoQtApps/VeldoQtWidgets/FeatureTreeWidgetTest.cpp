// The feature tree widget over builder node maps: the level selector, the search flow with
// its saved expansion and current row and its results row, double Escape, favourites from
// actions and context menu, the clipboard text, the header bytes and adding node maps.
#include "FeatureTreeFixture.h"

#include "FavoritesData.h"
#include "FeatureTreeProxyModel.h"
#include "FeatureTreeView.h"
#include "FeatureTreeWidget.h"
#include "IFeatureTreeModelExtension.h"
#include "SearchEdit.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDataStream>
#include <QHeaderView>
#include <QIODevice>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <memory>
#include <vector>

namespace feature_tree_test {
namespace {

// Builds one node map per test and a fresh widget over it. A QAbstractItemModelTester in Fatal
// mode aborts on any model inconsistency during the test.
class FeatureTreeWidgetTest : public ::testing::Test {
protected:
    // map is declared before the other members, so it is built before recreate runs in the body.
    explicit FeatureTreeWidgetTest(bool nodeDebug = false) : map(buildNodeMap()) { recreate(nodeDebug); }
    ~FeatureTreeWidgetTest() override
    {
        // The tester watches the widget's model, so it is dropped before the widget.
        tester.reset();
        widget.reset();
    }

    // A new widget at Expert, as the viewer's dock makes it.
    void recreate(bool nodeDebug = false, QAction* extra = nullptr)
    {
        // The old tester is dropped before the widget is replaced, so it never watches a model
        // that is going away.
        tester.reset();
        widget = std::make_unique<FeatureTreeWidget>(QStringLiteral("Favorites"), nullptr, 1, nodeDebug, extra, nullptr);
        tester = std::make_unique<QAbstractItemModelTester>(widget->treeView()->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Both pointers belong to the current widget and stay valid only until the next recreate.
        model = widget->extension();
        view = widget->featureTreeView();
        // A fixed size gives every test the same view geometry.
        widget->resize(480, 900);
    }

    // Favourites are appended to the singleton store before addNodeMap, so the branch is built
    // with them. Each entry holds the feature name, its shown text and the "Device" prefix.
    void fill(std::initializer_list<const char*> favorites = {})
    {
        for (const char* name : favorites) {
            FavoritesData::instance().append({name, QString::fromLatin1(name), QStringLiteral("Device")});
        }
        widget->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    }
    // Rows are found by qualified name: "Device*Width" for a feature and "Fav*Device*Width" for
    // its favourite.
    QModelIndex row(const QString& name) const { return model->indexFromName(name, nullptr, 0); }
    QModelIndex feature(const char* name) const { return row(QStringLiteral("Device*") + QLatin1String(name)); }
    QModelIndex favorite(const char* name) const { return row(QStringLiteral("Fav*Device*") + QLatin1String(name)); }
    void search(const char* text) { widget->searchEdit()->setText(QString::fromLatin1(text)); }
    QAction* action(const char* name) const { return widget->findChild<QAction*>(QLatin1String(name)); }

    std::unique_ptr<CNodeMapImpl> map;
    std::unique_ptr<FeatureTreeWidget> widget;
    std::unique_ptr<QAbstractItemModelTester> tester;
    IFeatureTreeModelExtension* model = nullptr;
    FeatureTreeView* view = nullptr;
};

// Passes true for nodeDebug, so the level selector also offers Debug.
class NodeDebugWidgetTest : public FeatureTreeWidgetTest {
protected:
    NodeDebugWidgetTest() : FeatureTreeWidgetTest(true) {}
};

TEST_F(FeatureTreeWidgetTest, FormHasItsNamesTextsAndShortcuts)
{
    EXPECT_EQ(widget->objectName(), "FeatureTreeWidgetClass");
    for (const char* name : {"filterEdit", "treeView", "label", "comboBox", "checkBoxViewAllFavorites",
                             "checkBoxPolling", "resetButton"}) {
        EXPECT_NE(widget->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    }
    EXPECT_EQ(widget->searchEdit()->hintText(), "Search (Ctrl+F)");
    EXPECT_EQ(widget->sizeHint(), QSize(400, 500));
    EXPECT_EQ(view->header()->sectionSize(0), 200);
    const struct {
        const char* name;
        QKeySequence key;
        bool enabled;
    } actions[] = {
        {"actionAddToFavourites", QKeySequence(QStringLiteral("Ctrl+D")), false},
        {"actionMoveFavouriteUp", QKeySequence(QStringLiteral("Ctrl+Up")), false},
        {"actionMoveFavouriteDown", QKeySequence(QStringLiteral("Ctrl+Down")), false},
        {"actionRemoveFavourite", QKeySequence(QKeySequence::Delete), false},
        {"actionTogglePolling", QKeySequence(), true},
    };
    for (const auto& expected : actions) {
        QAction* found = action(expected.name);
        ASSERT_NE(found, nullptr) << expected.name;
        EXPECT_EQ(found->shortcut(), expected.key) << expected.name;
        EXPECT_EQ(found->isEnabled(), expected.enabled) << expected.name;
    }
    // The polling toggle exists as a child action, but it is not among the widget's own actions.
    EXPECT_FALSE(widget->actions().contains(action("actionTogglePolling")));
    EXPECT_FALSE(QIcon(QStringLiteral(":/veldoqtwidgets/Resources/refresh.png")).isNull());
}

TEST_F(FeatureTreeWidgetTest, LevelSelectorWithoutNodeDebugOffersThreeLevels)
{
    QComboBox* combo = widget->levelComboBox();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), 1) << "constructed at Expert";
    std::vector<GenApi::EVisibility> changed;
    QObject::connect(widget.get(), &FeatureTreeWidget::visibilityChanged,
                     [&](GenApi::EVisibility level) { changed.push_back(level); });

    const struct {
        int level;
        int entry;
    } cases[] = {{2, 2}, {3, -1}, {-1, 0}, {7, 0}, {0, 0}, {1, 1}};
    for (const auto& c : cases) {
        widget->setVisibility(c.level);
        EXPECT_EQ(combo->currentIndex(), c.entry) << c.level;
        EXPECT_EQ(view->userLevel(), c.level) << c.level;
        EXPECT_EQ(model->visibility(), c.level) << c.level;
    }
    EXPECT_TRUE(changed.empty()) << "setVisibility announces nothing";

    // The combo's slot is invoked by name. Entry 9 does not exist, so the view stays at 1 and
    // nothing is emitted. Entry 2 applies Guru and emits it once.
    QMetaObject::invokeMethod(widget.get(), "onVisibilityChanged", Q_ARG(int, 9));
    EXPECT_EQ(view->userLevel(), 1);
    EXPECT_TRUE(changed.empty());
    QMetaObject::invokeMethod(widget.get(), "onVisibilityChanged", Q_ARG(int, 2));
    EXPECT_EQ(view->userLevel(), 2);
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(changed, std::vector<GenApi::EVisibility>{GenApi::Guru});
}

TEST_F(NodeDebugWidgetTest, LevelSelectorWithNodeDebugOffersDebug)
{
    QComboBox* combo = widget->levelComboBox();
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(3), "Debug");
    widget->setVisibility(3);
    EXPECT_EQ(combo->currentIndex(), 3);
}

TEST_F(FeatureTreeWidgetTest, EndingASearchRestoresTheExpansionAndCurrentRowOfItsStart)
{
    fill();
    view->expand(feature("Root"));
    view->expand(feature("ImageFormat"));
    view->setCurrentIndex(feature("Height"));

    search("e");
    EXPECT_TRUE(view->isExpanded(feature("Acquisition"))) << "a search shows its matches";
    view->setCurrentIndex(feature("ExposureTime"));
    // Changing the text continues the same search, so the saved state is still the one from before
    // "e".
    search("ex");
    view->collapse(feature("ImageFormat"));
    view->setCurrentIndex(feature("ExpertFeature"));
    // Emptying the text ends the search. The expansion and current row saved at its start replace
    // everything changed during it: Acquisition's expansion, ImageFormat's collapse and
    // ExpertFeature as current row.
    search("");

    EXPECT_TRUE(view->isExpanded(feature("Root")));
    EXPECT_TRUE(view->isExpanded(feature("ImageFormat")));
    EXPECT_FALSE(view->isExpanded(feature("Acquisition")));
    EXPECT_FALSE(view->isExpanded(feature("Limits")));
    EXPECT_EQ(widget->currentIndex(), feature("Height"));
    EXPECT_EQ(widget->currentNode(), map->GetNode("Height"));
}

TEST_F(FeatureTreeWidgetTest, SearchRowShowsResultsOnlyWhenAHigherLevelHidesMatches)
{
    fill();
    QSignalSpy matches(widget.get(), &FeatureTreeWidget::filterMatchesChanged);
    FeatureTreeItem* searchRow = model->searchItem();
    ASSERT_NE(searchRow, nullptr);

    search("Height");
    ASSERT_EQ(matches.count(), 1);
    // The signal's arguments are the match count and how many of those matches the current level
    // hides.
    EXPECT_EQ(matches.last(), (QList<QVariant>{1, 0}));
    EXPECT_EQ(searchRow->data(0, FeatureTreeRole::Visibility).toInt(), GenApi::Invisible);
    // When nothing is hidden, the search row's visibility is Invisible, so the proxy drops it.
    EXPECT_FALSE(row(QStringLiteral("Search")).isValid()) << "hidden while every match is visible";

    search("GuruFeature");
    const QString line = QStringLiteral("<B>1 search results (1 of them visible at higher user level)</B>");
    EXPECT_EQ(matches.last(), (QList<QVariant>{1, 1}));
    EXPECT_EQ(searchRow->text(), QStringLiteral("<HTML>") + line);
    EXPECT_EQ(searchRow->toolTip(), line);
    // With hidden matches the row becomes Beginner, so it shows at every level. Its text is the
    // tooltip line behind an "<HTML>" prefix.
    EXPECT_EQ(searchRow->data(0, FeatureTreeRole::Visibility).toInt(), GenApi::Beginner);
    EXPECT_TRUE(row(QStringLiteral("Search")).isValid());

    search("");
    EXPECT_EQ(matches.last(), (QList<QVariant>{0, 0}));
    EXPECT_TRUE(searchRow->text().isEmpty());
    EXPECT_EQ(searchRow->data(0, FeatureTreeRole::Visibility).toInt(), GenApi::Invisible);
}

TEST_F(FeatureTreeWidgetTest, TwoEscapesInARowEmptyTheSearch)
{
    fill();
    search("Width");
    // The first Escape arms the clear, and any other key disarms it. The Escape after A only arms
    // it again, so the text survives until the next Escape.
    QTest::keyClick(widget.get(), Qt::Key_Escape);
    QTest::keyClick(widget.get(), Qt::Key_A);
    QTest::keyClick(widget.get(), Qt::Key_Escape);
    EXPECT_EQ(widget->searchEdit()->text(), "Width");
    QTest::keyClick(widget.get(), Qt::Key_Escape);
    EXPECT_TRUE(widget->searchEdit()->text().isEmpty());
}

TEST_F(FeatureTreeWidgetTest, SearchAfterClearBringsBackTheTopLevelRows)
{
    fill();
    // clear removes the search row, and the next search must create it again.
    widget->clear();
    ASSERT_EQ(model->searchItem(), nullptr);
    search("Width");
    ASSERT_NE(model->searchItem(), nullptr);
    EXPECT_EQ(model->searchItem()->toolTip(), "<B>0 search results (0 of them visible at higher user level)</B>");
    search("");
    EXPECT_TRUE(model->searchItem()->toolTip().isEmpty());
}

// Opens the context menu and returns the texts of its actions ("-" for a separator); empty
// when no menu opened.
QStringList contextMenuTexts(FeatureTreeWidget& widget)
{
    QStringList texts;
    // contextualMenu is called synchronously. The timer can only fire inside the menu's own event
    // loop, so when no menu opens the texts stay empty. Closing the menu lets the call return.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) {
                texts << (action->isSeparator() ? QStringLiteral("-") : action->iconText());
            }
            menu->close();
        }
    });
    closer.start(5);
    QMetaObject::invokeMethod(&widget, "contextualMenu", Q_ARG(QPoint, QPoint(10, 10)));
    return texts;
}

TEST_F(FeatureTreeWidgetTest, MenuAndActionsFollowTheKindOfTheCurrentRow)
{
    auto extra = std::make_unique<QAction>(QStringLiteral("Extra"));
    recreate(false, extra.get());
    fill({"Width", "Height", "Gain"});
    view->expand(feature("Root"));
    view->expand(feature("ImageFormat"));
    view->expand(model->favoritesIndex());
    EXPECT_TRUE(widget->actions().contains(extra.get()));
    EXPECT_TRUE(contextMenuTexts(*widget).isEmpty()) << "no current row, no menu";

    // Favourites get move, remove and the extra action; other features get add and the extra
    // action.
    const QStringList favoriteMenu{"Move Up", "Move Down", "-", "Remove", "-", "Extra"};
    const QStringList featureMenu{"Add to Favorites", "-", "Extra"};
    const struct {
        QModelIndex current;
        QStringList menu;
        bool add, up, down, remove;
    } cases[] = {
        {favorite("Width"), favoriteMenu, false, false, true, true},
        {favorite("Height"), favoriteMenu, false, true, true, true},
        {favorite("Gain"), favoriteMenu, false, true, false, true},
        {feature("Mask"), featureMenu, true, false, false, false},
        // A favourite's own row in its category moves it as well.
        {feature("Width"), featureMenu, false, false, true, false},
    };
    for (const auto& c : cases) {
        const QString name = c.current.data(FeatureTreeRole::ItemName).toString();
        view->setCurrentIndex(c.current);
        EXPECT_EQ(contextMenuTexts(*widget), c.menu) << name.toStdString();
        EXPECT_EQ(action("actionAddToFavourites")->isEnabled(), c.add) << name.toStdString();
        EXPECT_EQ(action("actionMoveFavouriteUp")->isEnabled(), c.up) << name.toStdString();
        EXPECT_EQ(action("actionMoveFavouriteDown")->isEnabled(), c.down) << name.toStdString();
        EXPECT_EQ(action("actionRemoveFavourite")->isEnabled(), c.remove) << name.toStdString();
    }
}

TEST_F(FeatureTreeWidgetTest, FavouritesAreAddedMovedAndRemovedThroughTheActions)
{
    fill({"Width", "Height"});
    view->expand(feature("Root"));
    view->expand(feature("ImageFormat"));
    view->expand(model->favoritesIndex());
    FavoritesData& favorites = FavoritesData::instance();

    view->setCurrentIndex(feature("Mask"));
    action("actionAddToFavourites")->trigger();
    ASSERT_EQ(favorites.count(), 3);
    // Adding appends at the end, index 2 after Width and Height.
    EXPECT_EQ(favorites.entryAt(2)->featureName, "Mask");

    view->setCurrentIndex(favorite("Mask"));
    action("actionMoveFavouriteUp")->trigger();
    // Moving Mask up gives Width, Mask, Height.
    EXPECT_EQ(favorites.entryAt(1)->featureName, "Mask");

    view->setCurrentIndex(favorite("Height"));
    action("actionRemoveFavourite")->trigger();
    ASSERT_EQ(favorites.count(), 2);
    // Height was last, so after its removal the row above it, Mask, becomes current.
    EXPECT_EQ(widget->currentIndex(), favorite("Mask")) << "the last favourite's neighbour above";
}

TEST_F(FeatureTreeWidgetTest, PollingBoxOnlyReportsAClick)
{
    fill();
    widget->setPolling(false);
    QSignalSpy reported(widget.get(), &FeatureTreeWidget::pollingStateChanged);
    widget->findChild<QCheckBox*>(QStringLiteral("checkBoxPolling"))->click();
    ASSERT_EQ(reported.count(), 1);
    // The click reports the box's new state, true, but isPolling stays false: the box only reports
    // the click and does not switch polling.
    EXPECT_TRUE(reported.first().first().toBool());
    EXPECT_FALSE(widget->isPolling());

    widget->setPolling(true);
    EXPECT_TRUE(widget->isPolling());
    // setPolling also checks the toggle action, and setting it this way emits nothing.
    EXPECT_TRUE(action("actionTogglePolling")->isChecked());
    EXPECT_EQ(reported.count(), 1) << "setting it reports nothing";
}

TEST_F(FeatureTreeWidgetTest, ClipboardTextEndsTheNameColumnAtForty)
{
    CNodeMapBuilder b;
    b.Integer("ExposureValue", 1000);
    const std::string longName(45, 'L');
    b.Integer(longName.c_str(), 3);
    b.Category("Root", {"ExposureValue", longName.c_str()});
    map = b.Build();
    fill({"ExposureValue"});

    widget->copyToClipboard();
    const QString longRow = QStringLiteral("  ") + QString::fromStdString(longName) + QStringLiteral("\t3\n");
    // The name column is padded with spaces to 40 characters, followed by a tab and the value.
    // Examples: "Favorites" (9) plus 31, "  ExposureValue" (15) plus 25, "Camera" (6) plus 34. The
    // long row has 2 + 45 = 47 characters, so it gets no padding. Branch rows have an empty value
    // after the tab.
    const QString expected = QStringLiteral("Favorites") + QString(31, QLatin1Char(' ')) + QStringLiteral("\t\n") +
                             QStringLiteral("  ExposureValue") + QString(25, QLatin1Char(' ')) +
                             QStringLiteral("\t1000\n") + QStringLiteral("Camera") + QString(34, QLatin1Char(' ')) +
                             QStringLiteral("\t\n") + QStringLiteral("  ExposureValue") +
                             QString(25, QLatin1Char(' ')) + QStringLiteral("\t1000\n") + longRow;
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    widget->clear();
    widget->copyToClipboard();
    // With no node map, the copied text is empty.
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
}

TEST_F(FeatureTreeWidgetTest, HeaderBytesRoundTripAndRefuseWhatDoesNotFit)
{
    view->header()->resizeSection(0, 123);
    // The argument is the version written into the bytes; restore with version 5 must accept only
    // matching state.
    const QByteArray state = widget->saveTreeHeaderState(5);
    view->header()->resizeSection(0, 50);
    ASSERT_TRUE(widget->restoreTreeHeaderState(state, 5));
    EXPECT_EQ(view->header()->sectionSize(0), 123);

    // Writes each value as a qint32 through QDataStream. This builds the layout the cases rely on:
    // version, section count, then one size per section.
    auto bytes = [](std::vector<qint32> values) {
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        for (qint32 value : values) {
            stream << value;
        }
        return out;
    };
    const struct {
        const char* what;
        QByteArray state;
    } refused[] = {
        {"empty", QByteArray()},
        {"other version", widget->saveTreeHeaderState(4)},
        {"three sections", bytes({5, 3, 10, 20, 30})},
        {"sizes cut short", bytes({5, 2, 10})},
        {"count cut short", state.left(6)},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(widget->restoreTreeHeaderState(r.state, 5)) << r.what;
        EXPECT_EQ(view->header()->sectionSize(0), 123) << r.what;
    }
}

TEST_F(FeatureTreeWidgetTest, AddingANodeMapAppliesItsFilterFirstAndTheStoredFavoritesExpansion)
{
    CNodeMapBuilder b;
    b.Command("AcquisitionStart");
    b.Integer("Width", 640);
    b.Category("Root", {"AcquisitionStart", "Width"});
    map = b.Build();
    // Each pass sets the store's flag and then builds a new widget, so the new view's favourites
    // expansion comes from the store.
    for (bool expanded : {false, true}) {
        FavoritesData::instance().setExpanded(expanded);
        recreate();
        fill();
        EXPECT_EQ(map->GetNode("AcquisitionStart")->GetVisibility(), GenApi::Invisible);
        // AcquisitionStart became Invisible, and its row does not report ShownAtGuru. So the map's
        // filter ran before the rows were built.
        EXPECT_FALSE(feature("AcquisitionStart").data(FeatureTreeRole::ShownAtGuru).toBool());
        EXPECT_EQ(view->isExpanded(model->favoritesIndex()), expanded);
    }
}

}  // namespace
}  // namespace feature_tree_test
