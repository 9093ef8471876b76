// The item model behind the feature tree: an invisible root whose children are the Search
// row, the Favorites row and one row per added node map. It answers Qt's model questions by
// asking its rows (FeatureTreeItem), writes edited values through them, hands node changes
// to the views as dataChanged, polls the node maps every 300 ms after the end of the last
// poll, and holds the switches for node access, node callbacks and monitor mode. The views,
// the delegate and the widget reach the rest of it through IFeatureTreeModelExtension.
//
// Everything runs on the GUI thread. Node rows report changes from any thread; the model
// keeps the set of its live node rows and drops a report whose row is gone by the time it
// arrives, so a change on another thread never reaches a destroyed row.
#pragma once

#include "IFeatureTreeModelExtension.h"
#include "SafePointer.h"

#include <QAbstractItemModel>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class FeatureTreeFavoritesItem;
class QMimeData;
class QTimer;

class FeatureTreeModel : public QAbstractItemModel, public IFeatureTreeModelExtension {
    Q_OBJECT

public:
    explicit FeatureTreeModel(QObject* parent = nullptr);
    // Stops polling, destroys every row and saves the favourites.
    ~FeatureTreeModel() override;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    // Counting a node row's children creates them the first time.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    // A failure is reported to the user once; further failures stay silent until the cell
    // that failed answers again.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Writes column 1's edited value unless it equals the shown one. The node's callback,
    // not this call, announces the change.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Dragged rows travel as Qt's item data and, in "application/x-fti", as the addresses of
    // their items. A drop takes only addresses of rows of this model: anything else in the
    // payload refuses the whole drop.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;

    // IFeatureTreeModelExtension
    bool isFavorite(const FeatureTreeItem* item) const override;
    bool isFavoritesItem(const FeatureTreeItem* item) const override;
    QModelIndex createIndex(FeatureTreeItem* item, int column) const override;
    QModelIndex favoritesIndex() const override;
    void setPolling(bool on) override;
    bool isPolling() const override { return polling_; }
    void setViewAllFavorites(bool viewAll) override;
    bool viewAllFavorites() const override;
    void setNodeAccessEnabled(bool enabled) override { nodeAccessEnabled_ = enabled; }
    QModelIndex indexFromItem(FeatureTreeItem* item, FeatureTreeItem* parent, int column) const override;
    QModelIndex indexFromName(const QString& name, FeatureTreeItem* parent, int column) const override;
    QModelIndex indexFromData(int role, const QVariant& value, FeatureTreeItem* parent, int column) const override;
    void addNodeMap(GenApi::INodeMap* nodeMap, const QString& rootName, const QString& roleName, bool utf8) override;
    void resetFavorites() override;
    void createTopLevelItems() override;
    bool removeFavorite(const QModelIndex& index) override;
    bool addFavorite(GenApi::INode* node, int position) override;
    FavoritesData* favoritesData() const override;
    bool moveFavorite(bool up, const QModelIndex& index) override;
    bool canMoveFavorite(bool up, const QModelIndex& index) const override;
    bool canAddToFavorites(const QModelIndex& index) const override;
    void refresh() override;
    void fetchChildren(FeatureTreeItem* item, bool isValueFeature) override;
    void setVisibility(int level) override { visibility_.store(level); }
    int visibility() const override { return visibility_.load(); }
    void setMonitorMode(bool on) override { monitorMode_ = on; }
    void setNodeCallbacksEnabled(bool enabled) override { nodeCallbacksEnabled_.store(enabled); }
    bool nodeCallbacksEnabled() const override { return nodeCallbacksEnabled_.load(); }
    FeatureTreeItem* itemFromIndex(const QModelIndex& index) const override;
    void setHighlightText(SearchHighlighter* highlighter) override { highlighter_ = highlighter; }
    FeatureTreeItem* searchItem() const override { return searchItem_; }
    void updateFlaggedItems() override;
    QString roleNameOfNodeMap(GenApi::INodeMap* nodeMap) const override;
    void updateFavorites(GenApi::INodeMap* nodeMap, const QString& roleName) override;
    int favoriteIndexOf(const FeatureTreeItem* item) const override;
    int favoriteIndexOf(const QModelIndex& index) const override;

    bool isNodeAccessEnabled() const { return nodeAccessEnabled_; }
    bool isMonitorMode() const { return monitorMode_; }

public slots:
    void clear() override;
    // The row argument is not trusted: the row is looked up here, on the GUI thread.
    void onNodeUpdated(int row, FeatureTreeINodeItem* nodeItem) override;
    void onTimerPoll() override;

protected:
    using QAbstractItemModel::createIndex;

    FeatureTreeItem* rootItem() const { return rootItem_.get(); }
    // Every node row of this model goes through here before it is shown: it gets the
    // search highlighter, its changes reach onNodeUpdated, and the model knows it is alive
    // until it is destroyed.
    void adoptNodeItem(FeatureTreeINodeItem* item);
    // Remembers a node map for polling, refreshing and roleNameOfNodeMap.
    void addNodeMapEntry(GenApi::INodeMap* nodeMap, const QString& roleName);
    // The UTF-8 flag of the last node map added, for the node rows made from now on.
    bool writesUtf8() const { return utf8_; }
    SearchHighlighter* highlighter() const { return highlighter_; }

private:
    struct NodeMapEntry {
        NodeMapEntry(GenApi::INodeMap* map, const QString& role) : roleName(role), nodeMap(map) {}
        QString roleName;
        CSafePointer<GenApi::INodeMap> nodeMap;
    };
    // A cell whose data failed and was reported.
    struct Cell {
        const void* item;
        int column;
        int role;
        bool operator==(const Cell& other) const
        {
            return item == other.item && column == other.column && role == other.role;
        }
    };

    // Shows a caught failure to the user, by the exception's type.
    static void reportFailure(const QString& message, const std::exception_ptr& failure) noexcept;
    // Shows a write the node or the camera refused, naming the feature (when known), with
    // the reason under the headline.
    static void reportRefusedWrite(const QString& feature, const std::exception_ptr& failure) noexcept;
    // After a refused write: the row's value read anew and its editor refreshed from it.
    void showValueAgain(FeatureTreeItem* item, const QModelIndex& index);
    // "Exposure Time (ExposureTime)": the row's text, and the node's name where it differs;
    // empty when neither can be had.
    static QString featureNameOf(const FeatureTreeItem* item) noexcept;

    FeatureTreeItem* itemOrRoot(const QModelIndex& index) const;
    // After rows moved inside a layout change: every persistent index follows its row.
    void updatePersistentRows();
    // The node rows below `item`, made from its category's features or, with node
    // debugging, from its links. None is thrown out of here.
    std::vector<std::unique_ptr<FeatureTreeINodeItem>> makeFeatureRows(FeatureTreeINodeItem& item,
                                                                      const QString& role);
    std::vector<std::unique_ptr<FeatureTreeINodeItem>> makeLinkRows(FeatureTreeINodeItem& item, const QString& role,
                                                                   bool isValueFeature);
    // The position a drop puts favourites at, in the favourites list.
    int dropPosition(int row, const QModelIndex& parent) const;
    // The rows a payload names, in its order, each once; nullopt when it names anything
    // that is not a row of this model.
    std::optional<std::vector<FeatureTreeItem*>> droppedItems(const QByteArray& payload) const;
    void createFavoritesItem();
    void createSearchItem();
    // Replaces the placeholder at `position` below the Favorites row by a row of the node.
    void replacePlaceholder(int position, GenApi::INode* node);
    void updateFavoritesToolTip();
    bool isInTree(const FeatureTreeItem* item) const;
    void forgetNodeItem(const void* item);
    // A row whose value could not be read is read again a little later (and again, as long
    // as it fails and is shown): a camera that refused an access for a while shows its value
    // once it answers, without a refresh by hand.
    void noteUnreadable(const FeatureTreeItem* item) const;
    void rereadUnreadableRows();
    // Emits dataChanged for column 0 of the row when its name column spans both columns.
    void announceIfSpanned(FeatureTreeItem* item, int row);
    int childCountOf(FeatureTreeItem* item) const;

    // Keys only: a row's address is compared, never followed, once the row may be gone.
    std::unordered_set<const void*> liveNodeItems_;
    std::unique_ptr<FeatureTreeItem> rootItem_;
    FeatureTreeFavoritesItem* favoritesItem_ = nullptr;
    FeatureTreeItem* searchItem_ = nullptr;
    std::vector<std::unique_ptr<NodeMapEntry>> nodeMaps_;
    mutable std::optional<Cell> reportedFailure_;
    // Read by node callbacks on the thread that changed a node.
    std::atomic<int> visibility_{1};
    const int pollInterval_ = 300;
    QTimer* pollTimer_;
    // Keys of live node rows, as liveNodeItems_, whose last value read failed.
    mutable std::unordered_set<const void*> unreadableRows_;
    QTimer* rereadTimer_;
    bool polling_ = false;
    bool nodeAccessEnabled_ = true;
    bool monitorMode_ = false;
    // Read by node callbacks on the thread that changed a node.
    std::atomic<bool> nodeCallbacksEnabled_{true};
    bool utf8_ = false;
    // True while a view counts rows: rows made then are that count's answer, which nobody
    // can have seen before, so they are not announced. Announcing them inside the count makes
    // a sort-filter proxy map the same parent twice over and lose the first mapping.
    mutable bool viewCounting_ = false;
    SearchHighlighter* highlighter_ = nullptr;
};
