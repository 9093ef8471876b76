// What the feature tree's view, delegate, widget and items ask of the feature tree model
// beyond Qt's item-model interface. The proxy model implements it too and forwards every
// operation to the model, mapping indexes on the way, so callers take it from whichever
// model their view shows. GUI thread only, except nodeCallbacksEnabled and visibility,
// which node callbacks read on the thread that changed a node.
//
// Items are the model's own (FeatureTreeItem and its kinds); indexes are those of the model
// that is asked.
#pragma once

#include <QModelIndex>
#include <QString>
#include <QVariant>

class FavoritesData;
class FeatureTreeINodeItem;
class FeatureTreeItem;
class SearchHighlighter;

namespace GenApi {
class INode;
class INodeMap;
}  // namespace GenApi

class IFeatureTreeModelExtension {
public:
    // The item is a child of the Favorites row. False for null.
    virtual bool isFavorite(const FeatureTreeItem* item) const = 0;
    // The item is the Favorites row itself. False for null.
    virtual bool isFavoritesItem(const FeatureTreeItem* item) const = 0;
    // The index of the item in the given column; invalid for null.
    virtual QModelIndex createIndex(FeatureTreeItem* item, int column) const = 0;
    // Column 0 of the Favorites row; invalid while there is none.
    virtual QModelIndex favoritesIndex() const = 0;

    // Polls every node map 300 ms after the end of the previous poll while on.
    virtual void setPolling(bool on) = 0;
    virtual bool isPolling() const = 0;
    // Whether favourites missing from the camera are shown at every user level.
    virtual void setViewAllFavorites(bool viewAll) = 0;
    virtual bool viewAllFavorites() const = 0;
    // While off, nothing is written to nodes, node changes reach no view and polling stops.
    virtual void setNodeAccessEnabled(bool enabled) = 0;

    // Searches below `parent` (the invisible root when null); invalid when nothing matches.
    virtual QModelIndex indexFromItem(FeatureTreeItem* item, FeatureTreeItem* parent, int column) const = 0;
    virtual QModelIndex indexFromName(const QString& name, FeatureTreeItem* parent, int column) const = 0;
    virtual QModelIndex indexFromData(int role, const QVariant& value, FeatureTreeItem* parent,
                                      int column) const = 0;

    // Adds a node map as a top-level row named `rootName`; its rows are named after
    // `roleName`. Texts are written to its nodes as UTF-8 when `utf8` is set, else as Latin-1.
    virtual void addNodeMap(GenApi::INodeMap* nodeMap, const QString& rootName, const QString& roleName,
                            bool utf8) = 0;

    // Favourites.
    virtual void resetFavorites() = 0;
    virtual void createTopLevelItems() = 0;
    virtual bool removeFavorite(const QModelIndex& index) = 0;
    virtual bool addFavorite(GenApi::INode* node, int position) = 0;
    virtual FavoritesData* favoritesData() const = 0;
    virtual bool moveFavorite(bool up, const QModelIndex& index) = 0;
    virtual bool canMoveFavorite(bool up, const QModelIndex& index) const = 0;
    virtual bool canAddToFavorites(const QModelIndex& index) const = 0;

    // Every node of every node map reports its current state again.
    virtual void refresh() = 0;
    // Creates the children of a node row; called by the row the first time its children
    // are counted.
    virtual void fetchChildren(FeatureTreeItem* item, bool isValueFeature) = 0;

    // The user level (GenApi EVisibility; 3 shows the links between nodes as well). Setting
    // it changes no row: the proxy and the view filter again.
    virtual void setVisibility(int level) = 0;
    virtual int visibility() const = 0;
    // In monitor mode a poll makes every node report instead of those due.
    virtual void setMonitorMode(bool on) = 0;
    // While off, node items neither correct values into range nor report node changes.
    virtual void setNodeCallbacksEnabled(bool enabled) = 0;
    virtual bool nodeCallbacksEnabled() const = 0;

    // The item behind an index, unchecked.
    virtual FeatureTreeItem* itemFromIndex(const QModelIndex& index) const = 0;
    // Marks search matches in the tool tips of node rows created from now on. Not owned.
    virtual void setHighlightText(SearchHighlighter* highlighter) = 0;
    // The Search row; null while there is none.
    virtual FeatureTreeItem* searchItem() const = 0;
    // Announces again the rows of the first three levels whose name column spans both
    // columns, so a view applies the spanning.
    virtual void updateFlaggedItems() = 0;
    // Removes every row; the node maps stay known.
    virtual void clear() = 0;
    // A node row's node changed.
    virtual void onNodeUpdated(int row, FeatureTreeINodeItem* item) = 0;
    // One poll of every node map.
    virtual void onTimerPoll() = 0;

    // The role a node map was added under; empty when it was not added.
    virtual QString roleNameOfNodeMap(GenApi::INodeMap* nodeMap) const = 0;
    // Turns the favourites of this role that the node map has into node rows.
    virtual void updateFavorites(GenApi::INodeMap* nodeMap, const QString& roleName) = 0;
    // The position of the row's feature in the favourites, -1 when it is none.
    virtual int favoriteIndexOf(const FeatureTreeItem* item) const = 0;
    virtual int favoriteIndexOf(const QModelIndex& index) const = 0;

protected:
    // Never deleted through this interface.
    ~IFeatureTreeModelExtension() = default;
};
