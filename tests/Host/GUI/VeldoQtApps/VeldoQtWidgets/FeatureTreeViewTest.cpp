// The feature tree view: rows hidden and shown by level, persistent editors by kind, level
// and access, the Favorites branch in step with the store, rebuilds that keep the selection,
// rows drawn without selection highlight, the notice of an empty search and the traces.
#include "FeatureTreeViewFixture.h"
#include "support/QtWait.h"

#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest/QTest>

#include <set>

namespace feature_tree_test {
namespace {

using FeatureTreeViewTest = ViewTest;

// Fixed folder for the screenshots this file saves; saveScreenshot creates it before each write.
const QString artifacts = QStringLiteral("/work/artifacts/tree-view");

// Grabs the whole widget, header included, rather than only the viewport as viewportImage does.
// The return value of save is not checked, so writing the file has no bearing on the test's
// outcome.
void saveScreenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(artifacts);
    widget.grab().save(artifacts + QLatin1Char('/') + name);
}

// Favorites rows obey the level like any other row. At Beginner, the current ExpertFeature
// favourite is hidden and the view reports an invalid current index. Back at Expert, the row is
// shown again and its persistent editor is reopened.
TEST_F(FeatureTreeViewTest, ALevelBelowAFavoritesVisibilityHidesItAndDropsItAsCurrentRow)
{
    fill({"ExpertFeature", "Width"});
    view->expand(model->favoritesIndex());
    ASSERT_TRUE(hasEditor(favorite("ExpertFeature")));
    view->setCurrentIndex(favorite("ExpertFeature"));
    // The spy is created after the current row is set, so it only counts changes caused by the
    // level switch.
    QSignalSpy current(view.get(), &FeatureTreeView::onCurrentChanged);

    view->setVisibility(Beginner);
    EXPECT_TRUE(hidden(favorite("ExpertFeature")));
    EXPECT_FALSE(hidden(favorite("Width")));
    ASSERT_GE(current.count(), 1);
    // The first argument of onCurrentChanged is the new current index. After the switch it must be
    // invalid rather than point at the hidden row.
    EXPECT_FALSE(current.last().first().value<QModelIndex>().isValid()) << "listeners drop the hidden feature";

    view->setVisibility(Expert);
    EXPECT_FALSE(hidden(favorite("ExpertFeature")));
    EXPECT_TRUE(hasEditor(favorite("ExpertFeature")));
}

// Sorts rows by whether the view opens a persistent editor. Every name in the first loop, and the
// category, must have none. Every name in the second loop must have one. Both NA and above-level
// rows must also have none.
TEST_F(FeatureTreeViewTest, IntegerFieldsStringsAndPlainRowsNeverGetAPersistentEditor)
{
    fill();
    expand({"Device*Root", "Device*ImageFormat", "Device*Acquisition", "Device*Special"});
    for (const char* name : {"Count", "Mask", "DeviceUserID", "LUT", "ReadOnly", "WriteOnly"}) {
        EXPECT_FALSE(hasEditor(feature(name))) << name;
    }
    EXPECT_FALSE(hasEditor(feature("ImageFormat"))) << "a category";
    for (const char* name : {"Width", "Gain", "ExposureTime", "Ratio", "AliasFloat", "PixelFormat", "Enable", "Start",
                             "ReadOnlyLinear"}) {
        EXPECT_TRUE(hasEditor(feature(name))) << name;
    }
    EXPECT_FALSE(hasEditor(feature("Unavailable"))) << "NA";
    // GuruFeature lies above the fixture's level, so its row is hidden and no editor is opened for
    // it.
    EXPECT_TRUE(hidden(feature("GuruFeature"))) << "above the level";
    EXPECT_FALSE(hasEditor(feature("GuruFeature")));
}

// Any change of level rebuilds the favourites branch, which shows up as rowsRemoved on the view's
// model. Setting the level that is already active must not rebuild it.
TEST_F(FeatureTreeViewTest, TheSameLevelTwiceDoesNotRebuildTheFavorites)
{
    fill({"Width"});
    QSignalSpy removed(view->model(), &QAbstractItemModel::rowsRemoved);
    view->setVisibility(Beginner);
    // At least one removal is required, since a rebuild may remove rows in more than one batch.
    EXPECT_GE(removed.count(), 1);
    removed.clear();
    view->setVisibility(Beginner);
    EXPECT_EQ(removed.count(), 0);
    view->setVisibility(Expert);
    EXPECT_GE(removed.count(), 1);
}

// The access mode decides whether the row has an editor. NA closes it while the row stays visible,
// and RO brings it back. The view only reacts once model->refresh() has run after each change.
TEST_F(FeatureTreeViewTest, AnEditorClosesWhileItsFeatureIsUnavailableAndComesBack)
{
    fill();
    expand({"Device*Root", "Device*Acquisition"});
    auto& ratio = node<CFloatNode>("Ratio");
    ASSERT_TRUE(hasEditor(feature("Ratio")));

    ratio.SetAccessMode(NA);
    model->refresh();
    EXPECT_FALSE(hasEditor(feature("Ratio")));
    EXPECT_FALSE(hidden(feature("Ratio"))) << "the row stays, without editor";

    ratio.SetAccessMode(RO);
    model->refresh();
    EXPECT_TRUE(hasEditor(feature("Ratio")));
}

// The view's expansion of the Favorites row and FavoritesData::isExpanded are kept in step in both
// directions.
TEST_F(FeatureTreeViewTest, TheFavoritesBranchAndTheStoresExpandedFlagFollowEachOther)
{
    fill({"Width"});
    FavoritesData& store = *model->favoritesData();
    const QModelIndex favorites = model->favoritesIndex();
    view->expand(favorites);
    ASSERT_TRUE(store.isExpanded());
    QSignalSpy stored(&store, &FavoritesData::expanded);
    QSignalSpy expanded(view.get(), &QTreeView::expanded);
    QSignalSpy collapsed(view.get(), &QTreeView::collapsed);

    view->collapse(favorites);
    EXPECT_FALSE(store.isExpanded());
    store.setExpanded(true);
    EXPECT_TRUE(view->isExpanded(favorites));
    store.setExpanded(false);
    EXPECT_FALSE(view->isExpanded(favorites));

    // Trace of the counts. The view's collapse stores false (stored 1, collapsed 1). The store's
    // true expands the view (stored 2, expanded 1). The store's false collapses the view (stored
    // 3, collapsed 2). The view reacting to the store never writes the store back, so stored does
    // not grow with each echo.
    EXPECT_EQ(stored.count(), 3) << "each change is stored once, and echoes stop at the store";
    EXPECT_EQ(expanded.count(), 1);
    EXPECT_EQ(collapsed.count(), 2);
}

TEST_F(FeatureTreeViewTest, ARebuildOfTheFavoritesKeepsTheCurrentAndTheSelectedRows)
{
    fill({"Width", "ExposureTime"});
    view->expand(model->favoritesIndex());
    expand({"Device*Root", "Device*ImageFormat"});
    QItemSelectionModel& selection = *view->selectionModel();
    selection.select(favorite("Width"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(feature("Height"), QItemSelectionModel::Select);
    // ExposureTime's value cell is made current with NoUpdate, so it becomes current without being
    // selected.
    selection.setCurrentIndex(favorite("ExposureTime", 1), QItemSelectionModel::NoUpdate);
    // Collects the selected cells as (item name, column) pairs, because the rebuild replaces the
    // favourite indexes and only names stay comparable. A multiset keeps duplicates, so a cell
    // selected twice would change the result.
    const auto names = [this] {
        std::multiset<std::pair<QString, int>> cells;
        for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) {
            cells.emplace(index.data(FeatureTreeRole::ItemName).toString(), index.column());
        }
        return cells;
    };
    const auto before = names();
    // Selecting Width's whole row adds only its name cell, and Height adds one cell, so two cells
    // in total.
    ASSERT_EQ(before.size(), 2u) << "value cells cannot be selected";
    QSignalSpy removed(view->model(), &QAbstractItemModel::rowsRemoved);

    // notifyDataUpdated on the singleton store is what makes the model rebuild the favourites
    // branch.
    FavoritesData::instance().notifyDataUpdated();
    ASSERT_GE(removed.count(), 1) << "the branch was rebuilt";
    EXPECT_EQ(names(), before);
    // favorite() looks the row up again, so the comparison is against the rebuilt row's index.
    EXPECT_EQ(view->currentIndex(), favorite("ExposureTime", 1));
    EXPECT_TRUE(hasEditor(favorite("Width"))) << "the new rows have their editors";
}

// Grabs only the viewport, so the header is left out of every picture comparison.
QImage viewportImage(FeatureTreeView& view)
{
    return view.viewport()->grab().toImage();
}

// Selection is kept in the model but never drawn. Selecting a row must leave the viewport's pixels
// unchanged.
TEST_F(FeatureTreeViewTest, ASelectedRowLooksUnselectedYetStaysSelected)
{
    fill({"Width"});
    view->expand(model->favoritesIndex());
    expand({"Device*Root", "Device*ImageFormat"});
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->setFocus();
    // A fixed first column and a highlight text make both pictures alike in layout. They also put
    // highlighted text in both pictures.
    view->header()->resizeSection(0, 180);
    view->highlighter().setText(QStringLiteral("ma"));
    const QModelIndex height = feature("Height");
    // The row is made current without selecting it. The first picture then already contains any
    // current-row drawing, and only the selection differs between the two.
    view->selectionModel()->setCurrentIndex(height, QItemSelectionModel::NoUpdate);
    const QImage unselected = viewportImage(*view);

    QSignalSpy changes(view->selectionModel(), &QItemSelectionModel::selectionChanged);
    view->selectionModel()->select(height, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(viewportImage(*view), unselected);
    // Grabbing the viewport paints it, and painting must not emit another selectionChanged.
    EXPECT_EQ(changes.count(), 1) << "drawing announces nothing";
    EXPECT_EQ(view->selectionModel()->selectedIndexes(), QModelIndexList{height});
    EXPECT_TRUE(view->selectionModel()->isRowSelected(height.row(), height.parent()));
    saveScreenshot(*view, QStringLiteral("feature-tree-view.png"));
}

// A camera that stops answering: the row's editor shows that there is no value, and the
// cell's error text does not show beside the narrow check box. The picture is saved as
// unreadable-feature-tree.png in $NIVRA_SCREENSHOT_DIR when set.
TEST_F(FeatureTreeViewTest, AnUnreadableFeatureShowsNoValueAndNoTextBesideItsEditor)
{
    // The nodes are set failing before fill, so the editors are created against nodes whose reads
    // fail.
    for (const char* name : {"Enable", "PixelFormat", "ExposureTime", "Ratio"}) {
        node(name).SetFailing(true);
    }
    fill();
    expand({"Device*Root", "Device*Acquisition"});
    view->header()->resizeSection(0, 200);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ASSERT_EQ(feature("Enable", 1).data().toString(), QStringLiteral("<error!>")) << "what the cell itself says";

    auto* box = qobject_cast<QCheckBox*>(view->indexWidget(feature("Enable", 1)));
    ASSERT_NE(box, nullptr);
    // Each editor shows "no value" in its own way. The check box is partially checked, the combo
    // box has no entry selected, and the spin box shows empty text.
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    auto* combo = qobject_cast<QComboBox*>(view->indexWidget(feature("PixelFormat", 1)));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(view->indexWidget(feature("ExposureTime", 1))->findChild<QAbstractSpinBox*>()->text(), QString());

    // Right of the check box's indicator the cell holds nothing but the row's background.
    const QImage image = viewportImage(*view);
    QStyleOptionButton option;
    option.initFrom(box);
    // Rectangle of the check box's indicator, relative to the box, in the current style.
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QRect cell = view->visualRect(feature("Enable", 1));
    // The strip starts 4 px right of the indicator and ends 4 px before the cell's right edge,
    // inset 2 px at top and bottom. For a box at x 200 with its indicator's right edge at 15, the
    // strip starts at x 219.
    const QRect beside(box->geometry().left() + indicator.right() + 4, cell.top() + 2,
                       cell.right() - box->geometry().left() - indicator.right() - 8, cell.height() - 4);
    // The strip must be wide enough to hold text; otherwise finding no ink would prove nothing.
    ASSERT_GT(beside.width(), 40);
    // The strip's top-left pixel is taken as the background colour, and any other colour counts as
    // ink.
    const QRgb background = image.pixel(beside.topLeft());
    int inked = 0;
    for (int y = beside.top(); y <= beside.bottom(); ++y) {
        for (int x = beside.left(); x <= beside.right(); ++x) {
            inked += image.pixel(x, y) != background ? 1 : 0;
        }
    }
    EXPECT_EQ(inked, 0);

    const QByteArray folder = qgetenv("NIVRA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(folder)));
        EXPECT_TRUE(view->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(
            QStringLiteral("unreadable-feature-tree.png"))));
    }
}

TEST_F(FeatureTreeViewTest, ASearchWithoutRowsSaysSoInTheMiddle)
{
    fill({"Width"});
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // The palette's active Base colour is taken as the background; any pixel of another colour
    // counts as painted.
    const QColor base = view->palette().color(QPalette::Active, QPalette::Base);
    // Painted pixels in rows of the viewport, by height.
    const auto inked = [&](int top, int bottom) {
        const QImage image = viewportImage(*view);
        int count = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += QColor(image.pixel(x, y)) != base ? 1 : 0;
            }
        }
        return count;
    };
    // The notice is centred in a rectangle of the view's size at the viewport's origin.
    const int middle = view->height() / 2;
    ASSERT_EQ(inked(middle - 12, middle + 12), 0) << "rows only at the top";

    auto* proxy = dynamic_cast<QSortFilterProxyModel*>(view->model());
    // No feature name contains this string, so the proxy keeps no top-level row.
    proxy->setFilterFixedString(QStringLiteral("no feature is called so"));
    ASSERT_EQ(proxy->rowCount(), 0);
    // The notice must give more than 20 painted pixels in the middle band. Everything above middle
    // − 24 must stay blank, which shows the rows are gone and the notice is only in the middle.
    EXPECT_GT(inked(middle - 12, middle + 12), 20);
    EXPECT_EQ(inked(0, middle - 24), 0);
    saveScreenshot(*view, QStringLiteral("feature-tree-no-results.png"));

    proxy->setFilterFixedString(QString());
    // Clearing the filter removes the notice again, and rows return only at the top.
    EXPECT_EQ(inked(middle - 12, middle + 12), 0);
}

TEST_F(FeatureTreeViewTest, ConstructionAndDestructionAreTraced)
{
    // The tester watches the view's model, so it is dropped before the view. The fixture's view is
    // destroyed before the appender is attached, so its destruction is not traced.
    tester.reset();
    view.reset();
    log4cpp::Category& sequence = log4cpp::Category::getInstance("VeldoViewer.Sequence");
    // DEBUG priority keeps the category from filtering out the debug-level trace messages.
    sequence.setPriority(log4cpp::Priority::DEBUG);
    log4cpp::StringQueueAppender trace("trace");
    sequence.addAppender(trace);
    view = std::make_unique<FeatureTreeView>();
    view.reset();
    // The appender lives on the stack, so it is detached from the category before it leaves scope.
    sequence.removeAppender(&trace);
    // Exactly two messages: one from the constructor and one from the destructor. popMessage
    // returns the oldest first.
    ASSERT_EQ(trace.queueSize(), 2u);
    EXPECT_NE(trace.popMessage().find("FeatureTreeView::FeatureTreeView()"), std::string::npos);
    EXPECT_NE(trace.popMessage().find("FeatureTreeView::~FeatureTreeView()"), std::string::npos);
}

}  // namespace
}  // namespace feature_tree_test
