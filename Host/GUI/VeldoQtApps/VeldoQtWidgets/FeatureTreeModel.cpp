#include "FeatureTreeModel.h"

#include "ExceptionReport.h"
#include "FavoritesData.h"
#include "FeatureTreeFavoritesItem.h"
#include "FeatureTreeINodeItem.h"
#include "FeatureTreeItem.h"
#include "FeatureTreeRoles.h"
#include "errorhandling.h"

#include <GenICam/GCException.h>

#include <QTimer>

#include <exception>

namespace {

constexpr int columnTotal = 2;
// As the viewer retries a camera it lost.
constexpr int rereadIntervalMs = 1000;

// What the user's reports of this model are logged under: the rows are the camera's
// features, so the name is the one the viewer's Message Log gives the camera's other rows.
QString reportSource() { return QObject::tr("Camera"); }

}  // namespace

void FeatureTreeModel::reportFailure(const QString& message, const std::exception_ptr& failure) noexcept
{
    try {
        const QString source = reportSource();
        try {
            std::rethrow_exception(failure);
        } catch (const GenICam::GenericException& exception) {
            showGenICamExceptionMessage(source, exception, message, nullptr);
        } catch (const std::exception& exception) {
            showStdExceptionMessage(source, exception, message, nullptr);
        } catch (...) {
            showUnexpectedExceptionMessage(source, message, nullptr);
        }
    } catch (...) {
        // Out of memory while the source was made: nothing left to tell the user with.
    }
}

QString FeatureTreeModel::featureNameOf(const FeatureTreeItem* item) noexcept
{
    try {
        const QString shown = item->text();
        const QString name = item->data(0, FeatureTreeRole::Name).toString();
        if (name.isEmpty() || name == shown) {
            return shown.isEmpty() ? name : shown;
        }
        return shown.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(shown, name);
    } catch (...) {
        return QString();
    }
}

void FeatureTreeModel::reportRefusedWrite(const QString& feature, const std::exception_ptr& failure) noexcept
{
    try {
        const QString source = reportSource();
        // The reason (a limit, the camera's answer) is what the user needs to choose another
        // value: it goes under the box's headline, after a blank line, and not behind Show
        // Details. A refused value is an error like a refused feature file, not a critical
        // one: the camera and the program go on.
        const QString headline =
            feature.isEmpty() ? tr("Failed to set a feature value.") : tr("Failed to set the value of %1.").arg(feature);
        const auto report = [&](const char* reason) {
            const QString message = headline + QStringLiteral("\n\n") + QString::fromLatin1(reason);
            showErrorMessage(QObject::tr("Error"), source, message, QString());
        };
        try {
            std::rethrow_exception(failure);
        } catch (const GenICam::GenericException& exception) {
            report(exception.GetDescription());
        } catch (const std::exception& exception) {
            report(exception.what());
        } catch (...) {
            showUnexpectedExceptionMessage(source, headline, nullptr);
        }
    } catch (...) {
        // Out of memory while the message was made: nothing left to tell the user with.
    }
}

FeatureTreeModel::FeatureTreeModel(QObject* parent)
    : QAbstractItemModel(parent),
      rootItem_(std::make_unique<FeatureTreeItem>(QString(), this, false, QStringLiteral("MasterRoot"), QString(),
                                                  nullptr, false)),
      pollTimer_(new QTimer(this)),
      rereadTimer_(new QTimer(this))
{
    // Node rows report changes from other threads through queued connections.
    qRegisterMetaType<FeatureTreeINodeItem*>();
    pollTimer_->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a poll comes a full interval after the last.
    pollTimer_->setTimerType(Qt::PreciseTimer);
    connect(pollTimer_, &QTimer::timeout, this, &FeatureTreeModel::onTimerPoll);
    rereadTimer_->setSingleShot(true);
    rereadTimer_->setInterval(rereadIntervalMs);
    connect(rereadTimer_, &QTimer::timeout, this, &FeatureTreeModel::rereadUnreadableRows);
}

FeatureTreeModel::~FeatureTreeModel()
{
    if (polling_) {
        pollTimer_->stop();
    }
    rootItem_.reset();
    FavoritesData& favorites = FavoritesData::instance();
    favorites.save(favorites.group());
    nodeMaps_.clear();
}

FeatureTreeItem* FeatureTreeModel::itemOrRoot(const QModelIndex& index) const
{
    return index.isValid() ? itemFromIndex(index) : rootItem_.get();
}

QModelIndex FeatureTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Qt's contract: no index outside the columns, and children only below column 0.
    if (row < 0 || column < 0 || column >= columnTotal || parent.column() > 0) {
        return {};
    }
    FeatureTreeItem* child = itemOrRoot(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex FeatureTreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return {};
    }
    FeatureTreeItem* parentItem = itemFromIndex(index)->parentItem();
    if (!parentItem || parentItem == rootItem_.get()) {
        return {};
    }
    return createIndex(parentItem->row(), 0, parentItem);
}

int FeatureTreeModel::childCountOf(FeatureTreeItem* item) const
{
    int count = 0;
    bool counted = false;
    warnOnException(
        "rowCount",
        [&] {
            count = item->childCount();
            counted = true;
        },
        [] { return QStringLiteral("Failed to create the rows of a feature"); });
    // The rows that exist, when making the others failed.
    return counted ? count : item->FeatureTreeItem::childCount();
}

int FeatureTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0) {
        return 0;
    }
    const bool outer = viewCounting_;
    viewCounting_ = true;
    const int count = childCountOf(itemOrRoot(parent));
    viewCounting_ = outer;
    return count;
}

int FeatureTreeModel::columnCount(const QModelIndex&) const
{
    return columnTotal;
}

bool FeatureTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid()) {
        return true;
    }
    if (parent.column() > 0) {
        return false;
    }
    FeatureTreeItem* item = itemFromIndex(parent);
    if (item == rootItem_.get()) {
        return true;
    }
    // Rows already made count even where the row would not make them now (its node is gone,
    // or the user level changed): a view must never find rows below a row without children.
    if (item->FeatureTreeItem::childCount() > 0) {
        return true;
    }
    bool has = false;
    warnOnException(
        "hasChildren", [&] { has = item->hasChildren(); },
        [] { return QStringLiteral("Failed to find out whether a feature has rows below it"); });
    return has;
}

QVariant FeatureTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    FeatureTreeItem* item = itemFromIndex(index);
    const Cell cell{item, index.column(), role};
    std::exception_ptr failure;
    try {
        QVariant answer = item->data(index.column(), role);
        if (reportedFailure_ == cell) {
            reportedFailure_.reset();
        }
        if (index.column() == 1 && item->valueUnreadable()) {
            noteUnreadable(item);
        }
        return answer;
    } catch (...) {
        failure = std::current_exception();
    }
    // A view asks every painted cell for several roles, most of which keep succeeding
    // while one fails: only the failing cell's own recovery ends the run of failures.
    if (!reportedFailure_) {
        reportedFailure_ = cell;
        reportFailure(tr("Failed to get a feature value"), failure);
    }
    return {};
}

bool FeatureTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != 1 || role != Qt::EditRole || !value.isValid() || !nodeAccessEnabled_) {
        return false;
    }
    FeatureTreeItem* item = itemFromIndex(index);
    try {
        if (item->data(1, Qt::EditRole) != value) {
            item->setData(1, value, Qt::EditRole);
        }
        return true;
    } catch (...) {
        if (nodeAccessEnabled_) {
            reportRefusedWrite(featureNameOf(item), std::current_exception());
            showValueAgain(item, index);
        }
    }
    return false;
}

void FeatureTreeModel::showValueAgain(FeatureTreeItem* item, const QModelIndex& index)
{
    // The editor still shows the value it handed over; nothing else tells it that the node
    // kept another. The value is read anew: a camera that refused a write may hold another
    // value than the one read last.
    if (auto* nodeItem = dynamic_cast<FeatureTreeINodeItem*>(item)) {
        warnOnException(
            "setData",
            [&] {
                if (GenApi::INode* node = nodeItem->node()) {
                    node->InvalidateNode();
                }
            },
            [] { return QStringLiteral("Failed to read a refused feature's value again"); });
    }
    emit dataChanged(index, index, {});
    // An editor reads its node itself: the row learns here whether the value can be read.
    data(index, Qt::DisplayRole);
}

void FeatureTreeModel::noteUnreadable(const FeatureTreeItem* item) const
{
    // Keyed as adoptNodeItem keys the row.
    const void* key = dynamic_cast<const FeatureTreeINodeItem*>(item);
    if (!key || liveNodeItems_.count(key) == 0) {
        return;
    }
    unreadableRows_.insert(key);
    if (!rereadTimer_->isActive()) {
        rereadTimer_->start();
    }
}

void FeatureTreeModel::rereadUnreadableRows()
{
    std::unordered_set<const void*> rows;
    rows.swap(unreadableRows_);
    if (!nodeAccessEnabled_) {
        return;
    }
    // Announced as changed, each row is read when the view shows it next; a row that still
    // fails (and is shown) comes back into the set then.
    for (const void* key : rows) {
        if (liveNodeItems_.count(key) != 0) {
            onNodeUpdated(-1, static_cast<FeatureTreeINodeItem*>(const_cast<void*>(key)));
        }
    }
}

Qt::ItemFlags FeatureTreeModel::flags(const QModelIndex& index) const
{
    // Qt's contract gives the root no flags but drop acceptance, which this tree has not.
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::NoItemFlags;
    warnOnException(
        "flags", [&] { flags = itemFromIndex(index)->flags(index.column()); },
        [] { return QStringLiteral("Failed to get a feature's flags"); });
    return flags;
}

QVariant FeatureTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case 0:
        return tr("Feature");
    case 1:
        return tr("Value");
    default:
        return {};
    }
}

bool FeatureTreeModel::isFavorite(const FeatureTreeItem* item) const
{
    return item && isFavoritesItem(item->parentItem());
}

bool FeatureTreeModel::isFavoritesItem(const FeatureTreeItem* item) const
{
    return item && item == favoritesItem_;
}

QModelIndex FeatureTreeModel::createIndex(FeatureTreeItem* item, int column) const
{
    return item ? createIndex(item->row(), column, item) : QModelIndex();
}

QModelIndex FeatureTreeModel::favoritesIndex() const
{
    return createIndex(favoritesItem_, 0);
}

void FeatureTreeModel::setPolling(bool on)
{
    if (on == polling_) {
        return;
    }
    polling_ = on;
    // Switching off lets a pending tick poll once more; it then does not start the timer.
    if (on) {
        pollTimer_->start(pollInterval_);
    }
}

void FeatureTreeModel::setViewAllFavorites(bool viewAll)
{
    FavoritesData::instance().setViewAll(viewAll);
}

bool FeatureTreeModel::viewAllFavorites() const
{
    return FavoritesData::instance().viewAll();
}

QModelIndex FeatureTreeModel::indexFromItem(FeatureTreeItem* item, FeatureTreeItem* parent, int column) const
{
    const FeatureTreeItem* below = parent ? parent : rootItem_.get();
    return item && below->contains(item) ? createIndex(item, column) : QModelIndex();
}

QModelIndex FeatureTreeModel::indexFromName(const QString& name, FeatureTreeItem* parent, int column) const
{
    FeatureTreeItem* below = parent ? parent : rootItem_.get();
    return createIndex(below->findByName(name), column);
}

QModelIndex FeatureTreeModel::indexFromData(int role, const QVariant& value, FeatureTreeItem* parent,
                                            int column) const
{
    FeatureTreeItem* below = parent ? parent : rootItem_.get();
    return createIndex(below->findByData(role, value), column);
}

FavoritesData* FeatureTreeModel::favoritesData() const
{
    return &FavoritesData::instance();
}

void FeatureTreeModel::refresh()
{
    for (size_t i = 0; i < nodeMaps_.size(); ++i) {
        if (GenApi::INodeMap* nodeMap = nodeMaps_[i]->nodeMap.get()) {
            warnOnException(
                "refresh", [&] { nodeMap->InvalidateNodes(); },
                [] { return QStringLiteral("Failed to refresh the feature values."); });
        }
    }
}

FeatureTreeItem* FeatureTreeModel::itemFromIndex(const QModelIndex& index) const
{
    return static_cast<FeatureTreeItem*>(index.internalPointer());
}

void FeatureTreeModel::announceIfSpanned(FeatureTreeItem* item, int row)
{
    const QModelIndex name = createIndex(row, 0, item);
    if (data(name, FeatureTreeRole::Spanned).toBool()) {
        emit dataChanged(name, name, {});
    }
}

void FeatureTreeModel::updateFlaggedItems()
{
    // Counting the rows of the first two levels creates those not made yet.
    FeatureTreeItem* root = rootItem_.get();
    for (int i = 0; i < root->childCount(); ++i) {
        FeatureTreeItem* top = root->child(i);
        announceIfSpanned(top, i);
        for (int j = 0; j < childCountOf(top); ++j) {
            FeatureTreeItem* second = top->child(j);
            announceIfSpanned(second, j);
            for (int k = 0; k < childCountOf(second); ++k) {
                announceIfSpanned(second->child(k), k);
            }
        }
    }
}

QString FeatureTreeModel::roleNameOfNodeMap(GenApi::INodeMap* nodeMap) const
{
    if (!nodeMap) {
        return QString();
    }
    for (const auto& entry : nodeMaps_) {
        if (entry->nodeMap.get() == nodeMap) {
            return entry->roleName;
        }
    }
    return QString();
}

int FeatureTreeModel::favoriteIndexOf(const QModelIndex& index) const
{
    return index.isValid() ? favoriteIndexOf(itemFromIndex(index)) : -1;
}

void FeatureTreeModel::clear()
{
    FeatureTreeItem* root = rootItem_.get();
    const int count = root->childCount();
    if (count > 0) {
        beginRemoveRows(QModelIndex(), 0, count - 1);
        favoritesItem_ = nullptr;
        searchItem_ = nullptr;
        root->deleteChildren();
        endRemoveRows();
    }
    favoritesItem_ = nullptr;
    searchItem_ = nullptr;
    reportedFailure_.reset();
    unreadableRows_.clear();
}

bool FeatureTreeModel::isInTree(const FeatureTreeItem* item) const
{
    // A row taken out of the tree has no parent; one still being built has not been
    // added to its parent yet.
    for (const FeatureTreeItem* current = item; current != rootItem_.get(); current = current->parentItem()) {
        if (!current) {
            return false;
        }
    }
    return true;
}

void FeatureTreeModel::onNodeUpdated(int, FeatureTreeINodeItem* nodeItem)
{
    // The report may have waited in the queue while the row was destroyed: only its
    // address is looked at until the set says it is alive.
    if (!nodeAccessEnabled_ || liveNodeItems_.count(nodeItem) == 0 || !isInTree(nodeItem)) {
        return;
    }
    const int row = nodeItem->row();
    if (row < 0) {
        return;
    }
    const QModelIndex name = createIndex(row, 0, nodeItem);
    emit dataChanged(name, name, {});
    const QModelIndex value = createIndex(row, 1, nodeItem);
    emit dataChanged(value, value, {});
}

void FeatureTreeModel::onTimerPoll()
{
    // With node access off the timer is not started again: polling ends here.
    if (!nodeAccessEnabled_) {
        return;
    }
    for (size_t i = 0; i < nodeMaps_.size(); ++i) {
        GenApi::INodeMap* nodeMap = nodeMaps_[i]->nodeMap.get();
        if (!nodeMap) {
            continue;
        }
        warnOnException(
            "onTimerPoll",
            [&] {
                if (monitorMode_) {
                    nodeMap->InvalidateNodes();
                } else {
                    nodeMap->Poll(pollInterval_);
                }
            },
            [] { return QStringLiteral("Failed to run feature polling."); });
    }
    // Started after the poll, so polls never overlap and a slow one stretches the period.
    if (polling_) {
        pollTimer_->start(pollInterval_);
    }
}

void FeatureTreeModel::adoptNodeItem(FeatureTreeINodeItem* item)
{
    if (!item) {
        return;
    }
    item->setHighlighter(highlighter_);
    const void* key = item;
    if (!liveNodeItems_.insert(key).second) {
        return;
    }
    connect(item, &FeatureTreeINodeItem::nodeUpdated, this, &FeatureTreeModel::onNodeUpdated);
    connect(item, &QObject::destroyed, this, [this, key] { forgetNodeItem(key); });
}

void FeatureTreeModel::forgetNodeItem(const void* item)
{
    liveNodeItems_.erase(item);
    unreadableRows_.erase(item);
    if (reportedFailure_ && reportedFailure_->item == item) {
        reportedFailure_.reset();
    }
}

void FeatureTreeModel::updatePersistentRows()
{
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        FeatureTreeItem* item = itemFromIndex(index);
        after.append(createIndex(item->row(), index.column(), item));
    }
    changePersistentIndexList(before, after);
}

void FeatureTreeModel::addNodeMapEntry(GenApi::INodeMap* nodeMap, const QString& roleName)
{
    nodeMaps_.push_back(std::make_unique<NodeMapEntry>(nodeMap, roleName));
}
