/*
 * Filters the feature tree for search and forwards most other calls to the FeatureTreeModel it
 * wraps. A source row passes the filter when it matches the pattern, or when any ancestor or any
 * descendant matches. That lets a matching feature keep its category path, and lets a matching row
 * keep everything below it. judge makes the per-row decision, and countMatches reuses it to
 * classify results for the search summary. userLevel_ is stored by setVisibility and read by
 * judge, and acceptAllRows_ switches filtering off while addNodeMap runs. The forwarding methods
 * map proxy indexes to source indexes on the way in and source indexes to proxy indexes on the way
 * out.
 */
#include "FeatureTreeProxyModel.h"

#include "FavoritesData.h"
#include "FeatureTreeItem.h"
#include "FeatureTreeModel.h"
#include "FeatureTreeRoles.h"

namespace {

// At this user level judge skips the ShownAtGuru check, so rows hidden at every lower level can
// still be found.
constexpr int kDebugLevel = 3;
// Highest row visibility that still counts as a result at a higher level; a match at a visibility
// above it is not counted at all.
constexpr int kGuruLevel = 2;
// The node-map root category: shown for what is below it, never for itself.
const QString& rootName()
{
    static const QString name = QStringLiteral("Root");
    return name;
}
// The internal name of the Search row, shown from the level the widget gives it.
const QString& searchRowName()
{
    static const QString name = QStringLiteral("Search");
    return name;
}

}  // namespace

FeatureTreeProxyModel::FeatureTreeProxyModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    // judge reads this sensitivity back with filterCaseSensitivity(), so "gain" finds "Gain"
    // unless the setting is changed later.
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

FeatureTreeProxyModel::~FeatureTreeProxyModel() = default;

FeatureTreeModel* FeatureTreeProxyModel::featureModel() const
{
    return qobject_cast<FeatureTreeModel*>(sourceModel());
}

// A row is kept when it matches, when an ancestor matches (ancestors are tested from the nearest
// upwards) or when some row below it matches; only a true from judge counts as a match here.
bool FeatureTreeProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (acceptAllRows_) {
        return true;
    }
    // With an empty pattern, indexOf finds "" at position 0, so every non-category row that passes
    // the level checks matches.
    const QString pattern = filterRegExp().pattern();
    if (rowMatches(sourceRow, sourceParent, pattern)) {
        return true;
    }
    for (QModelIndex ancestor = sourceParent; ancestor.isValid(); ancestor = ancestor.parent()) {
        if (rowMatches(ancestor.row(), ancestor.parent(), pattern)) {
            return true;
        }
    }
    // Checked last because it walks the subtree below the row, which costs the most.
    return descendantMatches(sourceRow, sourceParent, pattern);
}

bool FeatureTreeProxyModel::rowMatches(int row, const QModelIndex& parent, const QString& pattern) const
{
    const QAbstractItemModel* source = sourceModel();
    return source && judge(source->index(row, 0, parent), pattern).passes;
}

// Works on source indexes. passes decides filtering, and result decides how countMatches counts
// the row; a default Verdict is returned for every early refusal.
FeatureTreeProxyModel::Verdict FeatureTreeProxyModel::judge(const QModelIndex& index, const QString& pattern) const
{
    if (!index.isValid()) {
        return {};
    }
    // Prefixed rows (the linked or feature rows made below a node) are hidden while a search runs,
    // but are shown when no pattern is set.
    if (!pattern.isEmpty() && index.data(FeatureTreeRole::Prefixed).toBool()) {
        return {};
    }
    const QString name = index.data(FeatureTreeRole::Name).toString();
    if (name == rootName()) {
        return {};
    }
    // Below the debug level, a row without ShownAtGuru is refused before its text is looked at.
    if (userLevel_ != kDebugLevel && !index.data(FeatureTreeRole::ShownAtGuru).toBool()) {
        return {};
    }
    const int visibility = index.data(FeatureTreeRole::Visibility).toInt();
    // Example: at user level 1, a row of visibility 2 is not visible now, while a row of
    // visibility 0 or 1 is.
    const bool visibleNow = userLevel_ >= visibility;
    // The Search row shows the summary of the search whenever the level reaches it. Its text
    // is that summary ("... search results found ..."), so it is never a result itself.
    if (name == searchRowName() && isSearchRow(index)) {
        return {visibleNow, Result::None};
    }
    const Qt::CaseSensitivity sensitivity = filterCaseSensitivity();
    // A category is never a match by its own text; it is kept only through its ancestors or
    // descendants in filterAcceptsRow.
    const bool match = !index.data(FeatureTreeRole::IsCategory).toBool() &&
                       (index.data(Qt::DisplayRole).toString().indexOf(pattern, 0, sensitivity) >= 0 ||
                        name.indexOf(pattern, 0, sensitivity) >= 0);
    if (!match) {
        return {};
    }
    // The tree's own mark-up rows (the favourites hint) may show for their text, but they
    // are no feature the user searched for.
    const bool ownRow = index.data(FeatureTreeRole::RichText).toBool();
    if (visibleNow) {
        return {true, ownRow ? Result::None : Result::Visible};
    }
    // Example: at level 1, a matching feature of visibility 2 fails the filter but counts as
    // HigherLevel; at visibility 3 it is not counted.
    return {false, !ownRow && visibility <= kGuruLevel ? Result::HigherLevel : Result::None};
}

// The counts are of distinct row names. A feature row shown under two categories has the same
// role*feature name in both places, so it counts once.
FeatureTreeProxyModel::MatchCounts FeatureTreeProxyModel::countMatches() const
{
    QSet<QString> visible;
    QSet<QString> higherLevel;
    if (sourceModel()) {
        collectResults(QModelIndex(), filterRegExp().pattern(), visible, higherLevel);
    }
    return {static_cast<int>(visible.size()), static_cast<int>(higherLevel.size())};
}

// Visits every source row depth first, whatever judge says about the parent, so matches below
// non-matching rows are counted too.
void FeatureTreeProxyModel::collectResults(const QModelIndex& parent, const QString& pattern, QSet<QString>& visible,
                                           QSet<QString>& higherLevel) const
{
    const QAbstractItemModel* source = sourceModel();
    const int rows = source->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = source->index(row, 0, parent);
        switch (judge(index, pattern).result) {
        case Result::Visible:
            visible.insert(index.data(FeatureTreeRole::Name).toString());
            break;
        case Result::HigherLevel:
            higherLevel.insert(index.data(FeatureTreeRole::Name).toString());
            break;
        case Result::None:
            break;
        }
        // Recurses even into rows that did not match; rowCount decides how far down this goes.
        collectResults(index, pattern, visible, higherLevel);
    }
}

bool FeatureTreeProxyModel::isSearchRow(const QModelIndex& sourceIndex) const
{
    const FeatureTreeModel* model = featureModel();
    const FeatureTreeItem* item = model ? model->itemFromIndex(sourceIndex) : nullptr;
    return item && item->name() == searchRowName();
}

// Looks at all direct children first and only then recurses, so a match one level down is found
// without walking any deeper subtree.
bool FeatureTreeProxyModel::descendantMatches(int row, const QModelIndex& parent, const QString& pattern) const
{
    const QAbstractItemModel* source = sourceModel();
    const QModelIndex index = source ? source->index(row, 0, parent) : QModelIndex();
    if (!index.isValid()) {
        return false;
    }
    const int children = source->rowCount(index);
    for (int child = 0; child < children; ++child) {
        if (rowMatches(child, index, pattern)) {
            return true;
        }
    }
    for (int child = 0; child < children; ++child) {
        if (descendantMatches(child, index, pattern)) {
            return true;
        }
    }
    return false;
}

bool FeatureTreeProxyModel::isFavorite(const FeatureTreeItem* item) const
{
    const FeatureTreeModel* model = featureModel();
    return model && model->isFavorite(item);
}

bool FeatureTreeProxyModel::isFavoritesItem(const FeatureTreeItem* item) const
{
    const FeatureTreeModel* model = featureModel();
    return model && model->isFavoritesItem(item);
}

QModelIndex FeatureTreeProxyModel::createIndex(FeatureTreeItem* item, int column) const
{
    const FeatureTreeModel* model = featureModel();
    return model ? mapFromSource(model->createIndex(item, column)) : QModelIndex();
}

QModelIndex FeatureTreeProxyModel::favoritesIndex() const
{
    const FeatureTreeModel* model = featureModel();
    return model ? mapFromSource(model->favoritesIndex()) : QModelIndex();
}

void FeatureTreeProxyModel::setPolling(bool on)
{
    if (FeatureTreeModel* model = featureModel()) {
        model->setPolling(on);
    }
}

bool FeatureTreeProxyModel::isPolling() const
{
    const FeatureTreeModel* model = featureModel();
    return model && model->isPolling();
}

void FeatureTreeProxyModel::setViewAllFavorites(bool viewAll)
{
    if (FeatureTreeModel* model = featureModel()) {
        model->setViewAllFavorites(viewAll);
    }
}

bool FeatureTreeProxyModel::viewAllFavorites() const
{
    const FeatureTreeModel* model = featureModel();
    return model && model->viewAllFavorites();
}

void FeatureTreeProxyModel::setNodeAccessEnabled(bool enabled)
{
    if (FeatureTreeModel* model = featureModel()) {
        model->setNodeAccessEnabled(enabled);
    }
}

QModelIndex FeatureTreeProxyModel::indexFromItem(FeatureTreeItem* item, FeatureTreeItem* parent, int column) const
{
    const FeatureTreeModel* model = featureModel();
    return model ? mapFromSource(model->indexFromItem(item, parent, column)) : QModelIndex();
}

QModelIndex FeatureTreeProxyModel::indexFromName(const QString& name, FeatureTreeItem* parent, int column) const
{
    const FeatureTreeModel* model = featureModel();
    return model ? mapFromSource(model->indexFromName(name, parent, column)) : QModelIndex();
}

QModelIndex FeatureTreeProxyModel::indexFromData(int role, const QVariant& value, FeatureTreeItem* parent,
                                                 int column) const
{
    const FeatureTreeModel* model = featureModel();
    return model ? mapFromSource(model->indexFromData(role, value, parent, column)) : QModelIndex();
}

void FeatureTreeProxyModel::addNodeMap(GenApi::INodeMap* nodeMap, const QString& rootName, const QString& roleName,
                                       bool utf8)
{
    FeatureTreeModel* model = featureModel();
    if (!model) {
        return;
    }
    // Cleared however the model leaves the call.
    struct AcceptAll {
        // Sets the flag for the whole call and clears it in the destructor, so it is reset even
        // when the model's call throws. While it is set, filterAcceptsRow accepts every row
        // without calling judge.
        explicit AcceptAll(bool& flag) : flag_(flag) { flag_ = true; }
        ~AcceptAll() { flag_ = false; }
        AcceptAll(const AcceptAll&) = delete;
        AcceptAll& operator=(const AcceptAll&) = delete;
        bool& flag_;
    } acceptAll(acceptAllRows_);
    model->addNodeMap(nodeMap, rootName, roleName, utf8);
}

void FeatureTreeProxyModel::resetFavorites()
{
    if (FeatureTreeModel* model = featureModel()) {
        model->resetFavorites();
    }
}

void FeatureTreeProxyModel::createTopLevelItems()
{
    if (FeatureTreeModel* model = featureModel()) {
        model->createTopLevelItems();
    }
}

bool FeatureTreeProxyModel::removeFavorite(const QModelIndex& index)
{
    FeatureTreeModel* model = featureModel();
    return model && model->removeFavorite(mapToSource(index));
}

bool FeatureTreeProxyModel::addFavorite(GenApi::INode* node, int position)
{
    FeatureTreeModel* model = featureModel();
    return model && model->addFavorite(node, position);
}

// Without a source model, this proxy creates a store of its own on first use and returns it from
// then on; that store is not the model's.
FavoritesData* FeatureTreeProxyModel::favoritesData() const
{
    if (const FeatureTreeModel* model = featureModel()) {
        return model->favoritesData();
    }
    if (!ownFavorites_) {
        ownFavorites_ = std::make_unique<FavoritesData>();
    }
    return ownFavorites_.get();
}

bool FeatureTreeProxyModel::moveFavorite(bool up, const QModelIndex& index)
{
    FeatureTreeModel* model = featureModel();
    return model && model->moveFavorite(up, mapToSource(index));
}

bool FeatureTreeProxyModel::canMoveFavorite(bool up, const QModelIndex& index) const
{
    const FeatureTreeModel* model = featureModel();
    return model && model->canMoveFavorite(up, mapToSource(index));
}

bool FeatureTreeProxyModel::canAddToFavorites(const QModelIndex& index) const
{
    const FeatureTreeModel* model = featureModel();
    return model && model->canAddToFavorites(mapToSource(index));
}

void FeatureTreeProxyModel::refresh()
{
    if (FeatureTreeModel* model = featureModel()) {
        model->refresh();
    }
}

void FeatureTreeProxyModel::fetchChildren(FeatureTreeItem* item, bool isValueFeature)
{
    if (FeatureTreeModel* model = featureModel()) {
        model->fetchChildren(item, isValueFeature);
    }
}

// Stored before forwarding, because judge compares row visibility against userLevel_ rather than
// asking the model.
void FeatureTreeProxyModel::setVisibility(int level)
{
    userLevel_ = level;
    if (FeatureTreeModel* model = featureModel()) {
        model->setVisibility(level);
    }
}

int FeatureTreeProxyModel::visibility() const
{
    const FeatureTreeModel* model = featureModel();
    return model ? model->visibility() : 0;
}

void FeatureTreeProxyModel::setMonitorMode(bool on)
{
    if (FeatureTreeModel* model = featureModel()) {
        model->setMonitorMode(on);
    }
}

void FeatureTreeProxyModel::setNodeCallbacksEnabled(bool enabled)
{
    if (FeatureTreeModel* model = featureModel()) {
        model->setNodeCallbacksEnabled(enabled);
    }
}

bool FeatureTreeProxyModel::nodeCallbacksEnabled() const
{
    const FeatureTreeModel* model = featureModel();
    return model && model->nodeCallbacksEnabled();
}

FeatureTreeItem* FeatureTreeProxyModel::itemFromIndex(const QModelIndex& index) const
{
    if (!featureModel()) {
        return nullptr;
    }
    // Relies on the source model's indexes carrying their FeatureTreeItem as the internal pointer;
    // an invalid proxy index maps to an invalid source index, whose pointer is null.
    return static_cast<FeatureTreeItem*>(mapToSource(index).internalPointer());
}

void FeatureTreeProxyModel::setHighlightText(SearchHighlighter* highlighter)
{
    if (FeatureTreeModel* model = featureModel()) {
        model->setHighlightText(highlighter);
    }
}

FeatureTreeItem* FeatureTreeProxyModel::searchItem() const
{
    const FeatureTreeModel* model = featureModel();
    return model ? model->searchItem() : nullptr;
}

void FeatureTreeProxyModel::updateFlaggedItems()
{
    if (FeatureTreeModel* model = featureModel()) {
        model->updateFlaggedItems();
    }
}

void FeatureTreeProxyModel::clear()
{
    if (FeatureTreeModel* model = featureModel()) {
        model->clear();
    }
}

void FeatureTreeProxyModel::onNodeUpdated(int row, FeatureTreeINodeItem* item)
{
    if (FeatureTreeModel* model = featureModel()) {
        model->onNodeUpdated(row, item);
    }
}

void FeatureTreeProxyModel::onTimerPoll()
{
    if (FeatureTreeModel* model = featureModel()) {
        model->onTimerPoll();
    }
}

QString FeatureTreeProxyModel::roleNameOfNodeMap(GenApi::INodeMap* nodeMap) const
{
    const FeatureTreeModel* model = featureModel();
    return model ? model->roleNameOfNodeMap(nodeMap) : QString();
}

void FeatureTreeProxyModel::updateFavorites(GenApi::INodeMap* nodeMap, const QString& roleName)
{
    if (FeatureTreeModel* model = featureModel()) {
        model->updateFavorites(nodeMap, roleName);
    }
}

int FeatureTreeProxyModel::favoriteIndexOf(const FeatureTreeItem* item) const
{
    const FeatureTreeModel* model = featureModel();
    return model ? model->favoriteIndexOf(item) : -1;
}

// The index belongs to this proxy and is mapped to the source before the favourite store is
// searched.
int FeatureTreeProxyModel::favoriteIndexOf(const QModelIndex& index) const
{
    const FeatureTreeModel* model = featureModel();
    return model ? model->favoriteIndexOf(mapToSource(index)) : -1;
}
