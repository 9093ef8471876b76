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
// The counts come from a pass of their own over the whole model, not from the filtering:
// Qt filters lazily, branch by branch as a view maps them and in the order of its own hash
// tables, so what one filtering pass has seen differs from run to run.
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

    struct MatchCounts {
        int visible = 0;      // matches the current level shows
        int higherLevel = 0;  // matches only a higher level (up to Guru) would show
    };
    // The matches of the current search text and level, in one pass over every row of the
    // model (counting a row's children makes the model create them, as the filter does). A
    // feature that stands in its category and under Favorites counts once; the tree's own
    // rows, the Search row and the favourites hint, never count.
    MatchCounts countMatches() const;
    int visibleMatchCount() const { return countMatches().visible; }
    int higherLevelMatchCount() const { return countMatches().higherLevel; }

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
    // What the test of one source row alone finds: whether the row passes by itself, and
    // whether it is a search result the current level shows or only a higher one would.
    enum class Result { None, Visible, HigherLevel };
    struct Verdict {
        bool passes = false;
        Result result = Result::None;
    };

    FeatureTreeModel* featureModel() const;
    Verdict judge(const QModelIndex& sourceIndex, const QString& pattern) const;
    bool rowMatches(int row, const QModelIndex& parent, const QString& pattern) const;
    // The feature tree model's Search row, which shows from its level and is no match.
    bool isSearchRow(const QModelIndex& sourceIndex) const;
    // Level by level below the row, stopping at the first match.
    bool descendantMatches(int row, const QModelIndex& parent, const QString& pattern) const;
    void collectResults(const QModelIndex& parent, const QString& pattern, QSet<QString>& visible,
                        QSet<QString>& higherLevel) const;

    bool acceptAllRows_ = false;
    int userLevel_ = 2;  // Guru
    mutable std::unique_ptr<FavoritesData> ownFavorites_;
};
