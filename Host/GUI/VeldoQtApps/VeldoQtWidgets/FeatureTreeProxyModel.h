// Between the feature tree model and its view: decides which rows are shown from the user
// level and the search text, and counts the search matches shown now and those that only a
// higher user level would show. It also answers IFeatureTreeModelExtension by forwarding
// each operation to the feature tree model, mapping indexes between the two, so the view,
// the delegate and the widget reach the model through the view's model alone.
//
// A row is shown when it, one of its ancestors or one of its descendants matches. The search
// text is the proxy's fixed-string filter; the filter reads column 0 whatever the key
// column. Without a search text every row that is not a category matches, so the level
// alone decides. GUI thread only.
//
// Counting a row's children makes the model create them, so a filter pass may add rows to
// the model. Qt's proxy follows that while it filters its own rows, but not while it
// filters rows the model is inserting: rows that arrive other than through addNodeMap (which
// accepts them all without looking below them) are reliable after invalidate(), which the
// widget calls whenever the favourites or the node maps change.
#pragma once

#include "IFeatureTreeModelExtension.h"

#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>

#include <memory>

class FeatureTreeModel;

class FeatureTreeProxyModel : public QSortFilterProxyModel, public IFeatureTreeModelExtension {
    Q_OBJECT

public:
    explicit FeatureTreeProxyModel(QObject* parent = nullptr);
    ~FeatureTreeProxyModel() override;

    // Names of the matches of the last complete filtering pass: a feature that stands in its
    // category and under Favorites counts once; the Search row never counts. They cover the rows the pass examined, that is
    // the branches a view has mapped and what the search below them reached.
    int visibleMatchCount() const { return static_cast<int>(visibleMatches_.size()); }
    int higherLevelMatchCount() const { return static_cast<int>(higherLevelMatches_.size()); }

    // IFeatureTreeModelExtension: forwarded to a FeatureTreeModel source; without one each
    // returns false, 0, null, -1, an empty text or an invalid index. Indexes are this
    // proxy's.
    bool isFavorite(const FeatureTreeItem* item) const override;
    bool isFavoritesItem(const FeatureTreeItem* item) const override;
    QModelIndex createIndex(FeatureTreeItem* item, int column) const override;
    QModelIndex favoritesIndex() const override;
    void setPolling(bool on) override;
    bool isPolling() const override;
    void setViewAllFavorites(bool viewAll) override;
    bool viewAllFavorites() const override;
    void setNodeAccessEnabled(bool enabled) override;
    QModelIndex indexFromItem(FeatureTreeItem* item, FeatureTreeItem* parent, int column) const override;
    QModelIndex indexFromName(const QString& name, FeatureTreeItem* parent, int column) const override;
    QModelIndex indexFromData(int role, const QVariant& value, FeatureTreeItem* parent, int column) const override;
    // Every row the model inserts while adding the node map is accepted.
    void addNodeMap(GenApi::INodeMap* nodeMap, const QString& rootName, const QString& roleName, bool utf8) override;
    void resetFavorites() override;
    void createTopLevelItems() override;
    bool removeFavorite(const QModelIndex& index) override;
    bool addFavorite(GenApi::INode* node, int position) override;
    // Without a feature tree model, a store of this proxy's own.
    FavoritesData* favoritesData() const override;
    bool moveFavorite(bool up, const QModelIndex& index) override;
    bool canMoveFavorite(bool up, const QModelIndex& index) const override;
    bool canAddToFavorites(const QModelIndex& index) const override;
    void refresh() override;
    void fetchChildren(FeatureTreeItem* item, bool isValueFeature) override;
    // The filter applies the level from now on; the caller filters again.
    void setVisibility(int level) override;
    int visibility() const override;
    void setMonitorMode(bool on) override;
    void setNodeCallbacksEnabled(bool enabled) override;
    bool nodeCallbacksEnabled() const override;
    // The item behind the source index, unchecked; proxy and model share their items.
    FeatureTreeItem* itemFromIndex(const QModelIndex& index) const override;
    void setHighlightText(SearchHighlighter* highlighter) override;
    FeatureTreeItem* searchItem() const override;
    void updateFlaggedItems() override;
    void clear() override;
    void onNodeUpdated(int row, FeatureTreeINodeItem* item) override;
    void onTimerPoll() override;
    QString roleNameOfNodeMap(GenApi::INodeMap* nodeMap) const override;
    void updateFavorites(GenApi::INodeMap* nodeMap, const QString& roleName) override;
    int favoriteIndexOf(const FeatureTreeItem* item) const override;
    int favoriteIndexOf(const QModelIndex& index) const override;

protected:
    using QSortFilterProxyModel::createIndex;

    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    FeatureTreeModel* featureModel() const;
    // The test of one source row alone; records it in the match sets when it matches.
    bool rowMatches(int row, const QModelIndex& parent, const QString& pattern) const;
    // The feature tree model's Search row, which shows from its level and is no match.
    bool isSearchRow(const QModelIndex& sourceIndex) const;
    // Level by level below the row, stopping at the first match.
    bool descendantMatches(int row, const QModelIndex& parent, const QString& pattern) const;

    bool acceptAllRows_ = false;
    int userLevel_ = 2;  // Guru
    // Caches of the filtering pass in progress, filled by the const row test.
    mutable QSet<QString> visibleMatches_;
    mutable QSet<QString> higherLevelMatches_;
    mutable std::unique_ptr<FavoritesData> ownFavorites_;
};
