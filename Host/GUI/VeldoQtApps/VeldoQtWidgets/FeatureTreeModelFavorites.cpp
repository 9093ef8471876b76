// The Search and Favorites rows, the favourite operations and drag and drop.
//
// The Favorites row's children follow the favourites store one to one: a plain placeholder
// per favourite, replaced by a row of the node once a node map added under the favourite's
// role has it; a hint row while there is no favourite.
//
// A drag carries the addresses of its rows ("application/x-fti"). Any program can offer
// data of that type, so a drop compares each address with the rows of this model before it
// follows one, and refuses the whole drop when one is not among them.
#include "FeatureTreeModel.h"

#include "ExceptionReport.h"
#include "FavoritesData.h"
#include "FeatureTreeFavoritesItem.h"
#include "FeatureTreeINodeItem.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QStringList>

#include <unordered_set>

using namespace GenApi;

namespace {

const QString dragFormat = QStringLiteral("application/x-fti");
const QString hintName = QStringLiteral("Dummy");
const QString favoritePrefix = QStringLiteral("Fav");

QString fromGenApi(const GenICam::gcstring& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}

QString favoriteRowName(const FavoriteEntry& entry)
{
    return QStringLiteral("%1*%2*%3").arg(favoritePrefix, entry.roleName, fromGenApi(entry.featureName));
}

// Interface types a user cannot make a favourite of: they have no value of their own.
bool canBeFavorite(EInterfaceType type)
{
    switch (type) {
    case intfIValue:
    case intfIBase:
    case intfIRegister:
    case intfICategory:
    case intfIEnumEntry:
    case intfIPort:
        return false;
    default:
        return true;
    }
}

}  // namespace

void FeatureTreeModel::createTopLevelItems()
{
    if (!favoritesItem_) {
        createFavoritesItem();
    }
    if (!searchItem_) {
        createSearchItem();
    }
}

void FeatureTreeModel::createFavoritesItem()
{
    emit layoutAboutToBeChanged();
    auto* favorites = new FeatureTreeFavoritesItem(tr("Favorites"), this, QStringLiteral("Favorites"), rootItem_.get());
    favorites->setDescription(
        tr("<h3>Favorites</h3><b>This node contains a list of features selected by the user</b><br><br>To add a "
           "feature, right-click the feature and choose 'Add to Favorites' from the context menu. You can also use "
           "drag and drop to add features to your favorites.<br>Favorites can be moved up and down within the list as "
           "well as removed from the list by right-clicking an item and choosing the appropriate option from the "
           "context menu."));
    favorites->setVisibility(Beginner);
    favorites->setSpanned(true);
    favorites->setRichText(true);
    rootItem_->insertChild(favorites, 0);
    favoritesItem_ = favorites;
    // The rows that were there moved down by one.
    updatePersistentRows();
    emit layoutChanged();
    const QModelIndex index = createIndex(0, 0, favorites);
    emit dataChanged(index, index);
}

void FeatureTreeModel::createSearchItem()
{
    beginInsertRows(QModelIndex(), 0, 0);
    auto* search = new FeatureTreeItem(
        QStringLiteral("<HTML><B>X search results found (Y of them visible at higher user level)</B>"), this, false,
        QStringLiteral("Search"), QStringLiteral("Search"), rootItem_.get(), false);
    search->setVisibility(Invisible);
    search->setSpanned(true);
    search->setRichText(true);
    rootItem_->insertChild(search, 0);
    searchItem_ = search;
    endInsertRows();
    // Announced once the views know the row.
    const QModelIndex index = createIndex(0, 0, search);
    emit dataChanged(index, index);
}

void FeatureTreeModel::resetFavorites()
{
    createTopLevelItems();
    const QModelIndex favoritesRow = favoritesIndex();
    const int old = favoritesItem_->FeatureTreeItem::childCount();
    if (old > 0) {
        beginRemoveRows(favoritesRow, 0, old - 1);
        favoritesItem_->deleteChildren();
        endRemoveRows();
    }

    FavoritesData& favorites = FavoritesData::instance();
    const int level = favorites.viewAll() ? Beginner : Invisible;
    std::vector<std::unique_ptr<FeatureTreeItem>> placeholders;
    for (int i = 0; i < favorites.count(); ++i) {
        const FavoriteEntry* entry = favorites.entryAt(i);
        if (!entry || entry->featureName.empty()) {
            continue;
        }
        auto placeholder = std::make_unique<FeatureTreeItem>(entry->displayName, this, false, QStringLiteral("NAFav"),
                                                             favoriteRowName(*entry), favoritesItem_, false);
        placeholder->setVisibility(level);
        placeholders.push_back(std::move(placeholder));
    }

    if (placeholders.empty()) {
        beginInsertRows(favoritesRow, 0, 0);
        auto* hint = new FeatureTreeItem(tr("Add favorites by right-clicking a feature below."), this, false, hintName,
                                         hintName, favoritesItem_, true);
        hint->setDescription(
            tr("To add a feature, right-click the feature and choose 'Add to Favorites' from the context menu. You can "
               "also use drag and drop to add features to your favorites."));
        hint->setVisibility(Beginner);
        hint->setSpanned(true);
        hint->setRichText(true);
        favoritesItem_->appendChild(hint);
        endInsertRows();
        const QModelIndex index = createIndex(0, 0, hint);
        emit dataChanged(index, index);
    } else {
        beginInsertRows(favoritesRow, 0, static_cast<int>(placeholders.size()) - 1);
        for (auto& placeholder : placeholders) {
            favoritesItem_->appendChild(placeholder.release());
        }
        endInsertRows();
    }

    for (size_t i = 0; i < nodeMaps_.size(); ++i) {
        GenApi::INodeMap* nodeMap = nodeMaps_[i]->nodeMap.get();
        if (nodeMap && !nodeMaps_[i]->roleName.isEmpty()) {
            updateFavorites(nodeMap, nodeMaps_[i]->roleName);
        }
    }
    updateFlaggedItems();
}

void FeatureTreeModel::updateFavorites(INodeMap* nodeMap, const QString& roleName)
{
    if (!nodeMap || !favoritesItem_) {
        return;
    }
    FavoritesData& favorites = FavoritesData::instance();
    for (int position = 0; position < favorites.count(); ++position) {
        const FavoriteEntry* entry = favorites.entryAt(position);
        FeatureTreeItem* child = favoritesItem_->child(position);
        // The rows follow the list only once the view has rebuilt them after a change of
        // the list; until then a row is replaced only where it still stands for the entry.
        if (!entry || !child || entry->roleName != roleName || child->name() != favoriteRowName(*entry)) {
            continue;
        }
        INode* node = nullptr;
        warnOnException(
            "updateFavorites", [&] { node = nodeMap->GetNode(entry->featureName); },
            [entry] { return QStringLiteral("Failed to look up the favorite '%1'").arg(entry->displayName); });
        if (!node) {
            continue;
        }
        if (dynamic_cast<FeatureTreeINodeItem*>(child)) {
            child->setSpanned(false);
            child->setRichText(false);
        } else {
            replacePlaceholder(position, node);
        }
    }
    updateFavoritesToolTip();
    updateFlaggedItems();
}

void FeatureTreeModel::replacePlaceholder(int position, INode* node)
{
    FeatureTreeItem* placeholder = favoritesItem_->child(position);
    auto row = std::make_unique<FeatureTreeINodeItem>(node, this, false, QStringLiteral("pFeature"),
                                                      placeholder->name(), favoritesItem_, false, utf8_);
    adoptNodeItem(row.get());
    row->setSpanned(false);
    row->setRichText(false);
    const QModelIndex favoritesRow = favoritesIndex();
    beginRemoveRows(favoritesRow, position, position);
    std::unique_ptr<FeatureTreeItem> taken = favoritesItem_->takeChild(position);
    endRemoveRows();
    taken.reset();
    beginInsertRows(favoritesRow, position, position);
    favoritesItem_->insertChild(row.release(), position);
    endInsertRows();
    // The view applies the spanning of the Favorites row's rows again.
    const QModelIndex first = index(0, 0, favoritesRow);
    emit dataChanged(first, first, {});
}

void FeatureTreeModel::updateFavoritesToolTip()
{
    int unavailable = 0;
    for (int i = 0; i < favoritesItem_->FeatureTreeItem::childCount(); ++i) {
        FeatureTreeItem* child = favoritesItem_->child(i);
        if (!dynamic_cast<FeatureTreeINodeItem*>(child) && child->name() != hintName) {
            ++unavailable;
        }
    }
    const int total = FavoritesData::instance().count();
    if (unavailable > 0) {
        const QString text = unavailable == 1 ? tr("%1 %2 (%3 is unavailable for the current camera)")
                                               : tr("%1 %2 (%3 are unavailable for the current camera)");
        favoritesItem_->setToolTip(
            text.arg(total).arg(total < 2 ? tr("Favorite") : tr("Favorites")).arg(unavailable));
    } else if (total > 0) {
        favoritesItem_->setToolTip(QStringLiteral("%1 %2").arg(total).arg(total == 1 ? tr("Favorite") : tr("Favorites")));
    }
}

bool FeatureTreeModel::addFavorite(INode* node, int position)
{
    if (!node || position < 0) {
        return false;
    }
    bool added = false;
    warnOnException(
        "addFavorite",
        [&] {
            INodeMap* nodeMap = node->GetNodeMap();
            if (!nodeMap) {
                return;
            }
            const FavoriteEntry entry{node->GetName(), fromGenApi(node->GetDisplayName()), roleNameOfNodeMap(nodeMap)};
            FavoritesData& favorites = FavoritesData::instance();
            added = position < favorites.count() ? favorites.insert(position, entry) : favorites.append(entry);
        },
        [] { return QStringLiteral("Failed to add a favorite"); });
    return added;
}

bool FeatureTreeModel::removeFavorite(const QModelIndex& index)
{
    const int position = favoriteIndexOf(index);
    return position >= 0 && FavoritesData::instance().remove(position);
}

bool FeatureTreeModel::moveFavorite(bool up, const QModelIndex& index)
{
    const int position = favoriteIndexOf(index);
    if (position < 0) {
        return false;
    }
    // The store places the entry before the one at the target, counted before the move.
    return FavoritesData::instance().move(position, up ? position - 1 : position + 2);
}

bool FeatureTreeModel::canMoveFavorite(bool up, const QModelIndex& index) const
{
    const int position = favoriteIndexOf(index);
    if (position < 0) {
        return false;
    }
    return up ? position >= 1 : position < FavoritesData::instance().count() - 1;
}

bool FeatureTreeModel::canAddToFavorites(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return false;
    }
    auto* item = dynamic_cast<FeatureTreeINodeItem*>(itemFromIndex(index));
    if (!item || item->isElsewhere() || item->isPrefixed() || !item->node()) {
        return false;
    }
    bool possible = false;
    warnOnException(
        "canAddToFavorites", [&] { possible = canBeFavorite(item->node()->GetPrincipalInterfaceType()); },
        [] { return QStringLiteral("Failed to read the type of a feature"); });
    return possible && favoriteIndexOf(index) < 0;
}

int FeatureTreeModel::favoriteIndexOf(const FeatureTreeItem* item) const
{
    if (!item) {
        return -1;
    }
    // A feature row is named role*feature, its favourite row Fav*role*feature.
    const QStringList parts = item->name().split(QLatin1Char('*'));
    FavoriteEntry entry;
    if (parts.size() == 2) {
        entry.roleName = parts[0];
        entry.featureName = parts[1].toUtf8().constData();
    } else if (parts.size() > 2) {
        const int first = parts[0] == favoritePrefix ? 1 : 0;
        entry.roleName = parts[first];
        entry.featureName = parts[first + 1].toUtf8().constData();
    }
    return FavoritesData::instance().indexOf(entry);
}

QMimeData* FeatureTreeModel::mimeData(const QModelIndexList& indexes) const
{
    QMimeData* data = QAbstractItemModel::mimeData(indexes);
    if (!data) {
        data = new QMimeData;
    }
    QByteArray addresses;
    QDataStream stream(&addresses, QIODevice::WriteOnly);
    for (const QModelIndex& index : indexes) {
        if (index.isValid()) {
            stream << static_cast<quint64>(reinterpret_cast<quintptr>(itemFromIndex(index)));
        }
    }
    data->setData(dragFormat, addresses);
    return data;
}

Qt::DropActions FeatureTreeModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

int FeatureTreeModel::dropPosition(int row, const QModelIndex& parent) const
{
    if (row >= 0) {
        return row;
    }
    // Dropped onto a row: onto a favourite, the items go to its place; onto any other row
    // (the Favorites row itself, say), to the end of the list.
    if (parent.isValid() && parent.model() == this && isFavorite(itemFromIndex(parent))) {
        const int position = favoriteIndexOf(parent);
        if (position >= 0) {
            return position;
        }
    }
    return FavoritesData::instance().count();
}

std::optional<std::vector<FeatureTreeItem*>> FeatureTreeModel::droppedItems(const QByteArray& payload) const
{
    // Every row of this model that exists now; no address of the payload is followed before
    // it is found among them.
    std::unordered_set<const void*> known;
    std::vector<FeatureTreeItem*> pending{rootItem_.get()};
    while (!pending.empty()) {
        FeatureTreeItem* item = pending.back();
        pending.pop_back();
        for (int i = 0; i < item->FeatureTreeItem::childCount(); ++i) {
            FeatureTreeItem* child = item->child(i);
            known.insert(child);
            pending.push_back(child);
        }
    }

    QDataStream stream(payload);
    std::vector<FeatureTreeItem*> items;
    std::unordered_set<const void*> seen;
    while (!stream.atEnd()) {
        quint64 value = 0;
        stream >> value;
        if (stream.status() != QDataStream::Ok) {
            return std::nullopt;  // not a whole number of addresses
        }
        if (value == 0) {
            continue;
        }
        const void* address = reinterpret_cast<const void*>(static_cast<quintptr>(value));
        if (known.count(address) == 0) {
            return std::nullopt;
        }
        // A row dragged with both its cells counts once.
        if (seen.insert(address).second) {
            items.push_back(static_cast<FeatureTreeItem*>(const_cast<void*>(address)));
        }
    }
    return items;
}

bool FeatureTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent)
{
    if (action == Qt::IgnoreAction) {
        return true;
    }
    if (!data || !data->hasFormat(dragFormat)) {
        return false;
    }
    const std::optional<std::vector<FeatureTreeItem*>> items = droppedItems(data->data(dragFormat));
    if (!items) {
        writeWarning("dropMimeData", QStringLiteral("A drop that names rows of no feature tree here was refused"));
        return false;
    }
    FavoritesData& favorites = FavoritesData::instance();
    favorites.setUpdatesSuspended(true);
    // Last first, each before the one placed just before it: several rows dropped at one
    // place keep their dragged order, also favourites moved further down the list.
    int position = dropPosition(row, parent);
    for (auto it = items->rbegin(); it != items->rend(); ++it) {
        FeatureTreeItem* item = *it;
        bool placed = false;
        if (isFavorite(item)) {
            const int from = favoriteIndexOf(item);
            placed = from >= 0 && favorites.move(from, position);
        } else if (auto* nodeItem = dynamic_cast<FeatureTreeINodeItem*>(item)) {
            placed = addFavorite(nodeItem->node(), position);
        }
        const int now = placed ? favoriteIndexOf(item) : -1;
        if (now >= 0) {
            position = now;
        }
    }
    favorites.setUpdatesSuspended(false);
    return true;
}
