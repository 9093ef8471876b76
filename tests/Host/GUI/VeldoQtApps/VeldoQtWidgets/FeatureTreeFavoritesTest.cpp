// The Favorites row of the feature tree: placeholders that become rows of their nodes, the
// tool tip that counts the missing ones, the favourite operations, and drag and drop, which
// takes only rows of the model it is dropped on.
#include "FeatureTreePictures.h"
#include "FeatureTreePopulationFixture.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QSignalSpy>

#include <random>

namespace feature_tree_test {
namespace {

// MIME type of the model's own drag payload, a QDataStream of quint64 row item addresses.
const QString dragFormat = QStringLiteral("application/x-fti");

// A favourite entry for the Device role; the shown name defaults to the feature name.
FavoriteEntry device(const char* feature, const char* shown = nullptr)
{
    return FavoriteEntry{feature, QString::fromUtf8(shown ? shown : feature), QStringLiteral("Device")};
}

// The view rebuilds the Favorites row whenever the list changes; so does this fixture.
class FeatureTreeFavorites : public PopulationTest {
protected:
    // A test that cuts this connection sees the rows stay as they were until resetFavorites runs.
    FeatureTreeFavorites()
    {
        QObject::connect(&FavoritesData::instance(), &FavoritesData::dataUpdated, model.get(),
                         &FeatureTreeModel::resetFavorites);
    }

    QModelIndex favorite(int position) const { return model->index(position, 0, model->favoritesIndex()); }
    QStringList favoriteRows() const { return rowNames(model->favoritesIndex()); }
    // Feature names of the shared favourites list, in its order.
    static QStringList listed()
    {
        QStringList names;
        FavoritesData& favorites = FavoritesData::instance();
        for (int i = 0; i < favorites.count(); ++i) {
            names << QString::fromUtf8(favorites.entryAt(i)->featureName.c_str());
        }
        return names;
    }
    // The rows of the Device map's category, made as a view would.
    QModelIndex feature(const char* category, const char* name) const
    {
        // Finds a feature two levels below Device*Root, under its category row.
        const QModelIndex root = topLevel(QStringLiteral("Device*Root"));
        return child(child(root, QStringLiteral("Device*%1").arg(category)), QStringLiteral("Device*%1").arg(name));
    }
    // Makes the top-level rows, then the Favorites row from the current list, then the camera's
    // map, whose nodes the favourite rows then take.
    void showCamera()
    {
        model->createTopLevelItems();
        model->resetFavorites();
        model->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    }
    // Packs the dragged rows as the model does for a drag, then drops them as a move at row under
    // parent, as a view does.
    bool drop(const QModelIndexList& dragged, int row, const QModelIndex& parent)
    {
        std::unique_ptr<QMimeData> data(model->mimeData(dragged));
        return model->dropMimeData(data.get(), Qt::MoveAction, row, 0, parent);
    }
    // Builds a payload from raw numbers, to offer addresses that no drag produced.
    static std::unique_ptr<QMimeData> payload(const std::vector<quint64>& addresses)
    {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        for (quint64 address : addresses) {
            stream << address;
        }
        auto data = std::make_unique<QMimeData>();
        data->setData(dragFormat, bytes);
        return data;
    }
};

// With no favourites, only a "Dummy" hint row shows. It is spanned, has a description, has no
// flags (so it can be neither selected nor dropped on) and has no favourite index, and the
// Favorites row has no tool tip.
TEST_F(FeatureTreeFavorites, AnEmptyListShowsOnlyTheHintRowWithoutFlags)
{
    showCamera();
    ASSERT_EQ(favoriteRows(), QStringList{"Dummy"});
    FeatureTreeItem* hint = item(favorite(0));
    EXPECT_EQ(hint->text(), QStringLiteral("Add favorites by right-clicking a feature below."));
    EXPECT_TRUE(hint->hasDescription());
    EXPECT_TRUE(hint->isSpanned());
    EXPECT_TRUE(hint->isElsewhere());
    EXPECT_EQ(model->flags(favorite(0)), Qt::NoItemFlags);
    EXPECT_EQ(model->favoriteIndexOf(favorite(0)), -1);
    EXPECT_TRUE(item(model->favoritesIndex())->toolTip().isEmpty());
}

// Before any map, each favourite is a placeholder row named Fav*Device*<feature>. Adding the
// Device map turns Width and ExposureTime into node rows with prefix pFeature. Missing stays a
// placeholder under its shown name and is counted in the tool tip.
TEST_F(FeatureTreeFavorites, PlaceholdersBecomeRowsOfTheirNodesAndTheMissingAreCounted)
{
    addFavorites({device("Width"), device("Missing", "Gone Feature"), device("ExposureTime")});
    model->createTopLevelItems();
    model->resetFavorites();
    ASSERT_EQ(favoriteRows(), (QStringList{"Fav*Device*Width", "Fav*Device*Missing", "Fav*Device*ExposureTime"}));
    EXPECT_EQ(item(favorite(1))->prefix(), QStringLiteral("NAFav"));
    EXPECT_EQ(item(favorite(1))->visibility(), Beginner) << "view-all is on by default";

    model->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    ASSERT_EQ(favoriteRows(), (QStringList{"Fav*Device*Width", "Fav*Device*Missing", "Fav*Device*ExposureTime"}));
    auto* width = dynamic_cast<FeatureTreeINodeItem*>(item(favorite(0)));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->node(), map->GetNode("Width"));
    EXPECT_EQ(width->prefix(), QStringLiteral("pFeature"));
    EXPECT_EQ(dynamic_cast<FeatureTreeINodeItem*>(item(favorite(1))), nullptr);
    EXPECT_EQ(item(favorite(1))->text(), QStringLiteral("Gone Feature"));
    EXPECT_NE(dynamic_cast<FeatureTreeINodeItem*>(item(favorite(2))), nullptr);
    EXPECT_EQ(model->data(model->favoritesIndex(), Qt::ToolTipRole).toString(),
              QStringLiteral("3 Favorites (1 is unavailable for the current camera)"));

    // With view-all off, the missing placeholder drops to Invisible; after two removals the tool
    // tip counts 1, in the singular.
    FavoritesData::instance().setViewAll(false);
    ASSERT_TRUE(model->removeFavorite(favorite(2)));
    ASSERT_TRUE(model->removeFavorite(favorite(0)));
    EXPECT_EQ(item(favorite(0))->visibility(), Invisible) << "missing favourites only at the debug level";
    EXPECT_EQ(item(model->favoritesIndex())->toolTip(),
              QStringLiteral("1 Favorite (1 is unavailable for the current camera)"));
    ASSERT_TRUE(model->removeFavorite(favorite(0)));
    // Once the missing entry is gone too, the tool tip loses its unavailable part.
    ASSERT_TRUE(model->addFavorite(map->GetNode("Height"), 0));
    EXPECT_EQ(item(model->favoritesIndex())->toolTip(), QStringLiteral("1 Favorite"));
}

// A map added under the DeviceModule role leaves the Device favourite a placeholder even though
// that map has a Width; only the Device map replaces it.
TEST_F(FeatureTreeFavorites, AFavoriteIsReplacedOnlyByTheNodeMapOfItsRole)
{
    addFavorites({device("Width")});
    model->createTopLevelItems();
    model->resetFavorites();
    CNodeMapBuilder b;
    b.Integer("Width");
    b.Category("Root", {"Width"});
    auto module = b.Build();
    model->addNodeMap(module.get(), QStringLiteral("Device Module"), QStringLiteral("DeviceModule"), false);
    EXPECT_EQ(dynamic_cast<FeatureTreeINodeItem*>(item(favorite(0))), nullptr);

    model->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    auto* width = dynamic_cast<FeatureTreeINodeItem*>(item(favorite(0)));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->node(), map->GetNode("Width"));
}

// With the rebuild connection cut, a favourite added after resetFavorites shows only when
// resetFavorites runs again. It then already takes its node from the map added in between.
TEST_F(FeatureTreeFavorites, RowsNotYetRebuiltAfterAChangeOfTheListAreLeftAlone)
{
    QObject::disconnect(&FavoritesData::instance(), nullptr, model.get(), nullptr);
    model->createTopLevelItems();
    model->resetFavorites();
    addFavorites({device("Width")});
    model->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    EXPECT_EQ(favoriteRows(), QStringList{"Dummy"}) << "the hint stays until the rows are rebuilt";

    model->resetFavorites();
    auto* width = dynamic_cast<FeatureTreeINodeItem*>(item(favorite(0)));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->node(), map->GetNode("Width"));
}

// addFavorite refuses a null node, a negative position and a duplicate, and appends past the end.
// E.g. Width at 0, Height at 99 and Gain at 1 give Width, Gain, Height. The entry's displayName
// comes from the node, "Image Width".
TEST_F(FeatureTreeFavorites, AddMoveAndRemoveKeepTheListAndTheRowsInStep)
{
    showCamera();
    EXPECT_FALSE(model->addFavorite(nullptr, 0));
    EXPECT_FALSE(model->addFavorite(map->GetNode("Width"), -1));
    ASSERT_TRUE(model->addFavorite(map->GetNode("Width"), 0));
    ASSERT_TRUE(model->addFavorite(map->GetNode("Height"), 99)) << "past the end appends";
    ASSERT_TRUE(model->addFavorite(map->GetNode("Gain"), 1));
    EXPECT_FALSE(model->addFavorite(map->GetNode("Gain"), 0)) << "already a favourite";
    EXPECT_EQ(listed(), (QStringList{"Width", "Gain", "Height"}));
    EXPECT_EQ(favoriteRows(), (QStringList{"Fav*Device*Width", "Fav*Device*Gain", "Fav*Device*Height"}));
    EXPECT_EQ(FavoritesData::instance().entryAt(0)->displayName, QStringLiteral("Image Width"));

    // True asks for a move up: the first row can't go up, the last can't go down, and the
    // Favorites row itself can't move.
    EXPECT_FALSE(model->canMoveFavorite(true, favorite(0)));
    EXPECT_TRUE(model->canMoveFavorite(false, favorite(0)));
    EXPECT_TRUE(model->canMoveFavorite(true, favorite(2)));
    EXPECT_FALSE(model->canMoveFavorite(false, favorite(2)));
    EXPECT_FALSE(model->canMoveFavorite(true, model->favoritesIndex()));

    // Width moves down, so Width, Gain, Height becomes Gain, Width, Height; then Height moves up
    // past Width.
    ASSERT_TRUE(model->moveFavorite(false, favorite(0)));
    EXPECT_EQ(listed(), (QStringList{"Gain", "Width", "Height"}));
    ASSERT_TRUE(model->moveFavorite(true, favorite(2)));
    EXPECT_EQ(listed(), (QStringList{"Gain", "Height", "Width"}));
    EXPECT_FALSE(model->moveFavorite(true, feature("ImageFormat", "Mask"))) << "not a favourite";

    // A feature row finds the same entry as its favourite row.
    EXPECT_EQ(model->favoriteIndexOf(feature("ImageFormat", "Width")), 2);
    // Removal through the feature row works, and a second removal returns false.
    ASSERT_TRUE(model->removeFavorite(feature("ImageFormat", "Width")));
    EXPECT_EQ(listed(), (QStringList{"Gain", "Height"}));
    EXPECT_FALSE(model->removeFavorite(feature("ImageFormat", "Width")));
    EXPECT_EQ(favoriteRows(), (QStringList{"Fav*Device*Gain", "Fav*Device*Height"}));
}

// Only value features can be added; a register, a category, the Root row, the Favorites row and an
// invalid index can't. Once a feature is added, neither its feature row nor its favourite row can
// be added again.
TEST_F(FeatureTreeFavorites, OnlyValueFeaturesThatAreNoFavoriteYetCanBeAdded)
{
    showCamera();
    const QModelIndex width = feature("ImageFormat", "Width");
    EXPECT_TRUE(model->canAddToFavorites(width));
    for (const char* name : {"ExposureTime", "PixelFormat", "Enable", "Start", "DeviceUserID"}) {
        EXPECT_TRUE(model->canAddToFavorites(feature("Acquisition", name))) << name;
    }
    EXPECT_FALSE(model->canAddToFavorites(feature("Acquisition", "LUT"))) << "a register";
    EXPECT_FALSE(model->canAddToFavorites(child(topLevel("Device*Root"), "Device*Acquisition"))) << "a category";
    EXPECT_FALSE(model->canAddToFavorites(topLevel("Device*Root")));
    EXPECT_FALSE(model->canAddToFavorites(model->favoritesIndex()));
    EXPECT_FALSE(model->canAddToFavorites(QModelIndex()));

    ASSERT_TRUE(model->addFavorite(map->GetNode("Width"), 0));
    EXPECT_FALSE(model->canAddToFavorites(width)) << "the feature row";
    EXPECT_FALSE(model->canAddToFavorites(favorite(0))) << "its favourite row";
    EXPECT_EQ(model->favoriteIndexOf(favorite(0)), 0);
}

// A drag carries Qt's standard item data list and, in dragFormat, one quint64 per row: the address
// of its item.
TEST_F(FeatureTreeFavorites, DraggedRowsCarryQtsItemDataAndTheirAddresses)
{
    showCamera();
    std::unique_ptr<QMimeData> data(model->mimeData({feature("ImageFormat", "Width")}));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QStringLiteral("application/x-qabstractitemmodeldatalist")));
    QDataStream stream(data->data(dragFormat));
    quint64 address = 0;
    stream >> address;
    EXPECT_EQ(address, reinterpret_cast<quintptr>(item(feature("ImageFormat", "Width"))));
    EXPECT_TRUE(stream.atEnd());
    EXPECT_EQ(model->supportedDropActions(), Qt::MoveAction);
}

// Dropping Mask and Count at row 2 inserts each once, though both cells of each were dragged, in
// dragged order and with a single dataUpdated.
TEST_F(FeatureTreeFavorites, FeaturesDroppedBetweenFavoritesLandThereInDraggedOrder)
{
    showCamera();
    addFavorites({device("Width"), device("Height"), device("Gain")});
    QSignalSpy updates(&FavoritesData::instance(), &FavoritesData::dataUpdated);
    const QModelIndex mask = feature("ImageFormat", "Mask");
    const QModelIndex count = feature("ImageFormat", "Count");
    // Both cells of a row, as a view drags them.
    ASSERT_TRUE(drop({mask, mask.siblingAtColumn(1), count, count.siblingAtColumn(1)}, 2, model->favoritesIndex()));
    EXPECT_EQ(listed(), (QStringList{"Width", "Height", "Mask", "Count", "Gain"}));
    EXPECT_EQ(updates.count(), 1) << "one rebuild for the whole drop";
    EXPECT_EQ(favoriteRows().at(2), QStringLiteral("Fav*Device*Mask"));

    // Dropping onto the Favorites row with row -1 appends.
    EXPECT_TRUE(drop({feature("ImageFormat", "Flag")}, -1, model->favoritesIndex())) << "onto the Favorites row";
    EXPECT_EQ(listed().last(), QStringLiteral("Flag"));
    // IgnoreAction is accepted even with no data, and plain text without dragFormat is refused.
    EXPECT_TRUE(model->dropMimeData(nullptr, Qt::IgnoreAction, 0, 0, QModelIndex()));
    QMimeData plain;
    plain.setText(QStringLiteral("Width"));
    EXPECT_FALSE(model->dropMimeData(&plain, Qt::MoveAction, 0, 0, model->favoritesIndex()));
}

// Starting from Width, Height, Gain, Mask: dropped onto the Favorites row, Width goes last.
// Dropped onto Gain's row, Width lands before Gain. Height and Width dropped at row 3 land before
// Mask, in dragged order. Dropped favourites are moved, never copied.
TEST_F(FeatureTreeFavorites, FavoritesDroppedOntoARowMoveAndKeepEveryEntry)
{
    showCamera();
    addFavorites({device("Width"), device("Height"), device("Gain"), device("Mask")});

    // Onto the Favorites row: to the end.
    ASSERT_TRUE(drop({favorite(0)}, -1, model->favoritesIndex()));
    EXPECT_EQ(listed(), (QStringList{"Height", "Gain", "Mask", "Width"}));
    // Onto a favourite: to its place, before it.
    ASSERT_TRUE(drop({favorite(3)}, -1, favorite(1)));
    EXPECT_EQ(listed(), (QStringList{"Height", "Width", "Gain", "Mask"}));
    // Two favourites further down, between rows: in their dragged order.
    ASSERT_TRUE(drop({favorite(0), favorite(1)}, 3, model->favoritesIndex()));
    EXPECT_EQ(listed(), (QStringList{"Gain", "Height", "Width", "Mask"}));
    // Two favourites further up.
    ASSERT_TRUE(drop({favorite(2), favorite(3)}, 0, model->favoritesIndex()));
    EXPECT_EQ(listed(), (QStringList{"Width", "Mask", "Gain", "Height"}));
    // A favourite and a new feature together.
    ASSERT_TRUE(drop({feature("ImageFormat", "Count"), favorite(3)}, 1, model->favoritesIndex()));
    // Count is new and inserted, while Height, already listed, is moved; both land at row 1 in
    // dragged order.
    EXPECT_EQ(listed(), (QStringList{"Width", "Count", "Height", "Mask", "Gain"}));
}

// Each payload here is refused as a whole and leaves the list unchanged: unknown addresses, a
// cut-short address, rows of another model and rows freed since the drag.
TEST_F(FeatureTreeFavorites, ForgedPayloadsAreRefusedAndChangeNothing)
{
    showCamera();
    addFavorites({device("Width"), device("Height")});
    const QStringList before = listed();

    std::mt19937_64 random(61);
    std::vector<quint64> randomAddresses;
    for (int i = 0; i < 64; ++i) {
        randomAddresses.push_back(random());
    }
    // A real row among forged ones: the whole drop is refused.
    randomAddresses.push_back(reinterpret_cast<quintptr>(item(feature("ImageFormat", "Mask"))));
    // One real Mask row among 64 random numbers does not make the drop succeed in part.
    EXPECT_FALSE(model->dropMimeData(payload(randomAddresses).get(), Qt::MoveAction, 0, 0, model->favoritesIndex()));

    std::unique_ptr<QMimeData> torn = payload({reinterpret_cast<quintptr>(item(favorite(0)))});
    QByteArray bytes = torn->data(dragFormat);
    // An address takes eight bytes in the stream; cutting three leaves a partial one, which must
    // fail rather than be read as a number.
    bytes.chop(3);
    torn->setData(dragFormat, bytes);
    EXPECT_FALSE(model->dropMimeData(torn.get(), Qt::MoveAction, 0, 0, model->favoritesIndex()));

    // Rows of a second model over the same camera.
    FeatureTreeModel other;
    other.addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    const QModelIndex otherCategory = other.index(0, 0, other.index(0, 0));
    ASSERT_GT(other.rowCount(otherCategory), 0);
    std::unique_ptr<QMimeData> foreign(other.mimeData({other.index(0, 0, otherCategory)}));
    // Rows of another model refer to the same camera nodes but are not rows of this model.
    EXPECT_FALSE(model->dropMimeData(foreign.get(), Qt::MoveAction, 0, 0, model->favoritesIndex()));
    EXPECT_EQ(listed(), before);

    // Rows that were freed since they were dragged.
    std::unique_ptr<QMimeData> stale(model->mimeData({feature("ImageFormat", "Mask"), favorite(1)}));
    // clear frees the rows whose addresses the stale payload holds, and dropping it afterwards
    // must not touch them.
    model->clear();
    EXPECT_FALSE(model->dropMimeData(stale.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    EXPECT_EQ(listed(), before);
}

// Writes a picture of the tree with three favourites, one of them missing, and the camera's
// Acquisition category open.
TEST_F(FeatureTreeFavorites, PictureOfFavoritesAndACamera)
{
    addFavorites({device("Width"), device("Missing", "Gone Feature"), device("ExposureTime")});
    showCamera();
    QTreeView view;
    view.setModel(model.get());
    view.resize(560, 640);
    view.header()->resizeSection(0, 300);
    view.setRowHidden(0, QModelIndex(), true);  // the Search row, until a search
    view.expand(model->favoritesIndex());
    const QModelIndex root = topLevel(QStringLiteral("Device*Root"));
    view.expand(root);
    view.expand(child(root, QStringLiteral("Device*Acquisition")));
    applySpans(view, *model);
    savePicture(view, QStringLiteral("feature-tree-favorites.png"));
}

}  // namespace
}  // namespace feature_tree_test
