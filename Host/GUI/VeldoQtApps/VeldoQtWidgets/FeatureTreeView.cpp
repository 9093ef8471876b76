/*
 * Builds its own FeatureTreeModel behind a FeatureTreeProxyModel and reaches the model only
 * through the proxy's IFeatureTreeModelExtension, so every index the view handles is a proxy
 * index. Rows of expanded branches are hidden or shown by ShowMe at the view's user level, and
 * shown rows get their persistent value editors in column 1 as branches expand, rows arrive or
 * single cells change. Favourites are kept in step with FavoritesData: their expanded state is
 * mirrored both ways, and after the favourites are rebuilt the selection and current row are found
 * again by ItemName. Selection is painted as invisible, and an empty tree shows a message.
 */
#include "FeatureTreeView.h"

#include "ExceptionReport.h"
#include "FavoritesData.h"
#include "FeatureTreeDelegate.h"
#include "FeatureTreeItem.h"
#include "FeatureTreeModel.h"
#include "FeatureTreeProxyModel.h"
#include "FeatureTreeRoles.h"
#include "ViewerLogCategories.h"

#include <GenApi/AccessMode.h>

#include <log4cpp/Category.hh>

#include <QItemSelectionModel>
#include <QPainter>
#include <QSignalBlocker>

#include <utility>
#include <vector>

namespace {

const QString favoritesGroup = QStringLiteral("Favorites");
// The hint row of an empty Favorites branch.
const QString hintName = QStringLiteral("Dummy");

// Messages go to the sequence log category at debug level.
void trace(const char* text)
{
    viewerLogCategories().sequence->debug("%s", text);
}

// NI and NA are the only access modes that count as unavailable here.
bool isAvailable(GenApi::EAccessMode access)
{
    return access == GenApi::WO || access == GenApi::RO || access == GenApi::RW;
}

}  // namespace

FeatureTreeView::FeatureTreeView(QWidget* parent) : QTreeView(parent)
{
    trace("FeatureTreeView::FeatureTreeView()");
    // The background stays as it is when the view loses the focus.
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Inactive, QPalette::Base, palette.brush(QPalette::Active, QPalette::Base));
    setPalette(palette);

    // Must come before anything that calls extension(), which casts model() and is null until the
    // proxy is set.
    setupModel();
    connect(this, &QTreeView::expanded, this, &FeatureTreeView::onSelfExpanded);
    connect(this, &QTreeView::collapsed, this, &FeatureTreeView::onSelfCollapsed);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);

    // FavoritesData is attached here and detached in the destructor, so it can expand or update
    // this view.
    if (IFeatureTreeModelExtension* model = extension()) {
        FavoritesData* favorites = model->favoritesData();
        favorites->initialize(favoritesGroup);
        favorites->attachView(this);
    }
}

FeatureTreeView::~FeatureTreeView()
{
    trace("FeatureTreeView::~FeatureTreeView()");
    if (IFeatureTreeModelExtension* model = extension()) {
        model->favoritesData()->detachView(this);
    }
}

void FeatureTreeView::setupModel()
{
    model_ = std::make_unique<FeatureTreeModel>();
    proxy_ = std::make_unique<FeatureTreeProxyModel>();
    proxy_->setSourceModel(model_.get());
    // The filter runs only when the widget changes the search text or invalidates it.
    proxy_->setDynamicSortFilter(false);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy_->setFilterKeyColumn(1);
    setModel(proxy_.get());
    // Both the proxy and the delegate are given pointers to view members, so the view must outlive
    // them; the delegate is parented to the view.
    extension()->setHighlightText(&highlighter_);
    setItemDelegate(new FeatureTreeDelegate(this, extension(), &userLevel_, &highlighter_));
}

IFeatureTreeModelExtension* FeatureTreeView::extension() const
{
    return dynamic_cast<IFeatureTreeModelExtension*>(model());
}

void FeatureTreeView::openEditor(const QModelIndex& index)
{
    IFeatureTreeModelExtension* model = extension();
    if (!model) {
        return;
    }
    warnOnException(
        "openEditor",
        [&] {
            // Runs inside warnOnException with a label and a message text, because reading the
            // item's access mode touches its node.
            FeatureTreeItem* item = model->itemFromIndex(index);
            // The row may have left the tree, or the filter, since the index was taken.
            if (!item || !model->indexFromItem(item, nullptr, 0).isValid()) {
                return;
            }
            // A row whose visibility is above the user level gets no editor; e.g. user level 1
            // against item visibility 2 returns here.
            if (!item->hasPersistentEditor() || userLevel_ < item->visibility()) {
                return;
            }
            // Read-only features get editors too: they show the value the editor's way.
            if (isAvailable(item->accessMode())) {
                openPersistentEditor(index);
            }
        },
        [] { return QStringLiteral("Failed to open the editor of a feature"); });
}

void FeatureTreeView::openChildEditors(const QModelIndex& parent)
{
    IFeatureTreeModelExtension* model = extension();
    if (!model) {
        return;
    }
    // Column 1 is the value cell; cells that already have an index widget are skipped, so editors
    // are not opened twice.
    const int rows = this->model()->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex value = this->model()->index(row, 1, parent);
        FeatureTreeItem* item = model->itemFromIndex(value);
        if (item && item->ShowMe(userLevel_) && !indexWidget(value) && item->hasPersistentEditor()) {
            openEditor(value);
        }
    }
}

void FeatureTreeView::showRow(const QModelIndex& index, bool shown)
{
    const int row = index.row();
    const QModelIndex parent = index.parent();
    // The view is changed only when the state differs.
    const bool hidden = isRowHidden(row, parent);
    if (shown && hidden) {
        setRowHidden(row, parent, false);
    } else if (!shown && !hidden) {
        const QModelIndex current = currentIndex();
        // Hiding a row does not move the current index, so listeners are told that no feature is
        // current.
        setRowHidden(row, parent, true);
        // Listeners drop the feature that vanished.
        if (current.isValid() && current.row() == row && current.parent() == parent) {
            emit onCurrentChanged(QModelIndex());
        }
    }
}

void FeatureTreeView::updateRows(const QModelIndex& parent)
{
    IFeatureTreeModelExtension* model = extension();
    // Recursion below stops at every collapsed branch, because this check runs first at each
    // level.
    if (!model || !isExpanded(parent)) {
        return;
    }
    const int rows = this->model()->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex value = this->model()->index(row, 1, parent);
        FeatureTreeItem* item = model->itemFromIndex(value);
        if (!item) {
            continue;
        }
        const bool shown = item->ShowMe(userLevel_);
        showRow(value, shown);
        if (shown && !indexWidget(value) && item->hasPersistentEditor()) {
            openEditor(value);
        }
        // Rows of expanded branches below follow as well.
        updateRows(value.siblingAtColumn(0));
    }
}

void FeatureTreeView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QTreeView::rowsInserted(parent, start, end);
    // Only expanded branches get editors; collapsed ones get theirs from onSelfExpanded.
    if (isExpanded(parent)) {
        openChildEditors(parent);
    }
}

void FeatureTreeView::onSelfExpanded(const QModelIndex& index)
{
    IFeatureTreeModelExtension* model = extension();
    if (!model) {
        return;
    }
    // Rows are hidden or shown before editors are opened, so hidden rows get none.
    updateRows(index);
    if (index == model->favoritesIndex()) {
        model->favoritesData()->setExpanded(true);
    }
    // Checked again because the branch may have collapsed in between.
    if (isExpanded(index)) {
        openChildEditors(index);
    }
}

void FeatureTreeView::onSelfCollapsed(const QModelIndex& index)
{
    IFeatureTreeModelExtension* model = extension();
    if (model && index == model->favoritesIndex()) {
        model->favoritesData()->setExpanded(false);
    }
}

void FeatureTreeView::onFavoriteDataExpanded(bool bExpand)
{
    IFeatureTreeModelExtension* model = extension();
    if (!model) {
        return;
    }
    const QModelIndex favorites = model->favoritesIndex();
    // Acting only on a difference keeps the expanded and collapsed signals, which write back to
    // FavoritesData, from looping.
    if (bExpand && !isExpanded(favorites)) {
        expand(favorites);
    } else if (!bExpand && isExpanded(favorites)) {
        collapse(favorites);
    }
}

void FeatureTreeView::onFavoriteDataUpdated()
{
    IFeatureTreeModelExtension* model = extension();
    if (!model) {
        return;
    }
    // Rows are found again by their names, which are unique in the tree; each selected cell
    // keeps its column.
    const QModelIndex current = currentIndex();
    const QString currentName = current.data(FeatureTreeRole::ItemName).toString();
    std::vector<std::pair<QString, int>> selected;
    for (const QModelIndex& index : selectedIndexes()) {
        selected.emplace_back(index.data(FeatureTreeRole::ItemName).toString(), index.column());
    }

    model->resetFavorites();

    // Removing the current row may have selected its parent in its stead: the selection
    // becomes what it was.
    QItemSelection selection;
    for (const auto& cell : selected) {
        // Cells whose row has no ItemName cannot be found again and are dropped.
        if (cell.first.isEmpty()) {
            continue;
        }
        const QModelIndex found = model->indexFromName(cell.first, nullptr, cell.second);
        if (found.isValid()) {
            selection.select(found, found);
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!currentName.isEmpty()) {
        // An invalid current index has column -1, which becomes 0. NoUpdate keeps the restored
        // selection as it is.
        const QModelIndex found = model->indexFromName(currentName, nullptr, qMax(current.column(), 0));
        if (found.isValid()) {
            selectionModel()->setCurrentIndex(found, QItemSelectionModel::NoUpdate);
        }
    }

    const QModelIndex favorites = model->favoritesIndex();
    updateRows(favorites);
    onFavoriteDataExpanded(model->favoritesData()->isExpanded());
}

void FeatureTreeView::setVisibility(GenApi::EVisibility level)
{
    // levelModel_ remembers which model the level was applied to, so the same level is applied
    // again when the view holds a different model.
    if (level == userLevel_ && levelModel_ && levelModel_ == model()) {
        return;
    }
    userLevel_ = level;
    levelModel_ = model();
    IFeatureTreeModelExtension* model = extension();
    if (!model) {
        return;
    }
    // The favourites are rebuilt first, then the model refreshes for the new level.
    onFavoriteDataUpdated();
    model->refresh();
}

void FeatureTreeView::updateEditor(const QModelIndex& index, bool wasHidden)
{
    FeatureTreeItem* item = extension()->itemFromIndex(index);
    const GenApi::EAccessMode access = item->accessMode();
    const bool hidden = isRowHidden(index.row(), index.parent());
    QWidget* widget = indexWidget(index);
    // With no editor yet, one is opened for a shown row with a persistent editor whose access mode
    // is above NA.
    if (!widget) {
        if (!hidden && item->hasPersistentEditor() && access > GenApi::NA) {
            openEditor(index);
        }
        return;
    }
    // A row that was hidden and stays hidden needs no change.
    if (wasHidden && hidden) {
        return;
    }
    if (item->hasPersistentEditor()) {
        // A persistent editor closes when its node becomes NI or NA, or its row is hidden; other
        // editors close on any visible change.
        if (access == GenApi::NI || access == GenApi::NA || hidden) {
            closePersistentEditor(index);
        }
    } else {
        closeEditor(widget, QAbstractItemDelegate::NoHint);
    }
}

void FeatureTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles)
{
    IFeatureTreeModelExtension* model = extension();
    // Only single-cell changes get this handling; ranges go straight to the base class.
    if (model && topLeft == bottomRight && topLeft.isValid()) {
        const QModelIndex& index = topLeft;
        FeatureTreeItem* item = model->itemFromIndex(index);
        if (index.column() == 0) {
            // Spanning follows the Spanned role of column 0 on every change of that cell.
            setFirstColumnSpanned(index.row(), index.parent(), index.data(FeatureTreeRole::Spanned).toBool());
        }
        if (index.column() == 1 && item) {
            const bool wasHidden = isRowHidden(index.row(), index.parent());
            showRow(index, item->ShowMe(userLevel_));
            warnOnException(
                "dataChanged", [&] { updateEditor(index, wasHidden); },
                [] { return QStringLiteral("Failed to access the node"); });
        }
        // The favourites hint row is the first row of its parent and spans both columns.
        if (index.column() != 1 && item && item->name() == hintName) {
            setFirstColumnSpanned(0, index.parent(), true);
        }
    }
    // Hidden rows and spans changed above are laid out before the base class repaints.
    executeDelayedItemsLayout();
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}

void FeatureTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    emit onCurrentChanged(current);
    QTreeView::currentChanged(current, previous);
}

QStyleOptionViewItem FeatureTreeView::viewOptions() const
{
    QStyleOptionViewItem options = QTreeView::viewOptions();
    // Highlight is transparent in every group, and highlighted text takes the normal text colour;
    // in the Active group its alpha is 128, so selected text is half-transparent while the view
    // has the focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        options.palette.setColor(group, QPalette::Highlight, QColor(0, 0, 0, 0));
        QColor text = options.palette.color(group, QPalette::Text);
        if (group == QPalette::Active) {
            text.setAlpha(128);
        }
        options.palette.setColor(group, QPalette::HighlightedText, text);
    }
    return options;
}

void FeatureTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QItemSelectionModel* selection = selectionModel();
    QItemSelection selected;
    if (selection) {
        for (int column = 0; column < model()->columnCount(index.parent()); ++column) {
            const QModelIndex cell = index.siblingAtColumn(column);
            if (selection->isSelected(cell)) {
                selected.select(cell, cell);
            }
        }
    }
    if (selected.isEmpty()) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // Drawn as unselected, without anyone hearing of it.
    const QSignalBlocker blocker(selection);
    selection->select(selected, QItemSelectionModel::Deselect);
    QTreeView::drawRow(painter, option, index);
    selection->select(selected, QItemSelectionModel::Select);
}

void FeatureTreeView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    // With the proxy as model, a root with no rows means nothing passed the search and level
    // filter.
    if (model() && model()->rowCount() == 0) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Active, QPalette::Text));
        painter.drawText(QRect(0, 0, width(), height()), Qt::AlignCenter, tr("No search results found."));
    }
}
