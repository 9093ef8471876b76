/*
 * Shows a feature tree with a search field and a user-level selector, and passes every model
 * operation through the view's model, cast to IFeatureTreeModelExtension; each such step does
 * nothing when the cast fails. A search runs from the search edit's textChanged into
 * onFilterTextChanged. When a search starts, that slot saves which rows are expanded and the
 * current row. It then sets the proxy's fixed-string filter, updates the highlighter and writes
 * the match counts into the Search row. When the text is emptied again, it restores the saved
 * expansion and current row. A level change goes to the view and the model together and is
 * followed by a re-filter, and updateActions enables the favourite actions each time the current
 * row changes.
 */
#include "FeatureTreeWidget.h"

#include "DocumentationHelper.h"
#include "FavoritesData.h"
#include "FeatureFilter.h"
#include "FeatureTreeINodeItem.h"
#include "FeatureTreeItem.h"
#include "FeatureTreeProxyModel.h"
#include "FeatureTreeResources.h"
#include "FeatureTreeRoles.h"
#include "FeatureTreeView.h"
#include "IFeatureTreeModelExtension.h"
#include "SearchEdit.h"
#include "ViewerLogCategories.h"

#include <log4cpp/Category.hh>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace {

// The previous key press seen by any feature tree widget was Escape.
bool lastKeyWasEscape = false;

// Each name field ends at column 40. At depth 0 a name is padded to 40 characters; at depth 3 it
// gets six blanks and is padded to 34. leftJustified does not truncate, so a longer name pushes
// its tab further right.
constexpr int kNameColumnEnd = 40;
// expandToDepth(2) expands the rows at depths 0, 1 and 2, so the children of third-level rows
// become visible.
constexpr int kExpandDepth = 2;

// Looks up translations in the "FeatureTreeWidgetClass" context, not in the tr() context of the
// class, so the form's strings must be translated under that context.
QString formText(const char* text)
{
    return QCoreApplication::translate("FeatureTreeWidgetClass", text);
}

// Depth-first over the rows of `model` below `parent`; `visit` returns whether to go below
// the row.
template <class Visit>
void walkRows(const QAbstractItemModel& model, const QModelIndex& parent, Visit& visit)
{
    // rowCount is read again on every pass, so rows that appear while `visit` expands a row are
    // still visited.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        // Returning false skips the whole subtree below the row. saveExpansionState relies on this
        // to record only rows whose ancestors are all expanded.
        if (visit(index)) {
            walkRows(model, index, visit);
        }
    }
}

// Recurses into every child whether or not its row is expanded. It reads the view's model, so it
// writes only the rows the proxy lets through. For example, "Width" at depth 1 becomes two blanks,
// "Width" padded to 38 characters, a tab and the value from column 1.
void writeRows(const QAbstractItemModel& model, const QModelIndex& parent, int depth, QString& text)
{
    const int width = kNameColumnEnd - 2 * depth;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        text += QString(2 * depth, QLatin1Char(' '));
        text += index.data(Qt::DisplayRole).toString().leftJustified(width);
        text += QLatin1Char('\t');
        text += index.siblingAtColumn(1).data(Qt::DisplayRole).toString();
        text += QLatin1Char('\n');
        writeRows(model, index, depth + 1, text);
    }
}

}  // namespace

// The widgets must exist before the connects, so setupForm runs first. applyLevel sets the level
// without emitting visibilityChanged, and reapplyFilter then filters once with the still empty
// search text.
FeatureTreeWidget::FeatureTreeWidget(const QString& name, QWidget* parent, unsigned int level, bool nodeDebug,
                                     QAction* extraAction1, QAction* extraAction2)
    : TreeWidgetBase(parent), name_(name)
{
    initFeatureTreeResources();
    setupForm();

    // These view settings follow the ones setupForm made; single selection of whole rows is what
    // the favourite actions act on.
    treeView_->header()->resizeSection(0, 200);
    treeView_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    treeView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    treeView_->setSelectionMode(QAbstractItemView::SingleSelection);

    connect(treeView_, &FeatureTreeView::onCurrentChanged, this,
            qOverload<const QModelIndex&>(&FeatureTreeWidget::onCurrentChanged));
    connect(comboBox_, qOverload<int>(&QComboBox::activated), this, &FeatureTreeWidget::onVisibilityChanged);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &FeatureTreeWidget::contextualMenu);
    connect(filterEdit_, &QLineEdit::textChanged, this, &FeatureTreeWidget::onFilterTextChanged);

    // Dropping "Debug" leaves three entries, so the combo index still equals the level for
    // Beginner, Expert and Guru.
    if (!nodeDebug) {
        const int debugEntry = comboBox_->findText(formText("Debug"));
        if (debugEntry >= 0) {
            comboBox_->removeItem(debugEntry);
        }
    }
    applyLevel(static_cast<int>(level));
    reapplyFilter();

    createActions(extraAction1, extraAction2);
    resetButton_->setPopupMode(QToolButton::DelayedPopup);
    createShortcuts();
}

// Only logs the destruction; the child widgets and actions go with the QObject tree.
FeatureTreeWidget::~FeatureTreeWidget()
{
    viewerLogCategories().sequence->debug("FeatureTreeWidget::~FeatureTreeWidget()");
}

// Builds in code the layout that a designer form would produce. The object names matter because
// connectSlotsByName at the end binds slots by them.
void FeatureTreeWidget::setupForm()
{
    // An object name the caller already set is kept.
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("FeatureTreeWidgetClass"));
    }
    resize(400, 300);

    auto* vboxLayout = new QVBoxLayout(this);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(6);
    vboxLayout->setContentsMargins(9, 9, 9, 9);

    auto* searchLayout = new QHBoxLayout();
    searchLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    searchLayout->setSpacing(6);
    // The search row keeps the layout's default side margins and has no top or bottom margin.
    const QMargins defaults = searchLayout->contentsMargins();
    searchLayout->setContentsMargins(defaults.left(), 0, defaults.right(), 0);
    filterEdit_ = new SearchEdit(this);
    filterEdit_->setObjectName(QStringLiteral("filterEdit"));
    searchLayout->addWidget(filterEdit_);
    vboxLayout->addLayout(searchLayout);

    treeView_ = new FeatureTreeView(this);
    treeView_->setObjectName(QStringLiteral("treeView"));
    treeView_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    treeView_->setDragEnabled(true);
    treeView_->setUniformRowHeights(true);
    treeView_->setAllColumnsShowFocus(true);
    vboxLayout->addWidget(treeView_);

    auto* hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    hboxLayout->setSpacing(6);
    hboxLayout->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("label"));
    hboxLayout->addWidget(label_);
    comboBox_ = new QComboBox(this);
    comboBox_->setObjectName(QStringLiteral("comboBox"));
    comboBox_->setFocusPolicy(Qt::TabFocus);
    hboxLayout->addWidget(comboBox_);
    hboxLayout->addItem(new QSpacerItem(91, 22, QSizePolicy::Expanding, QSizePolicy::Minimum));
    checkBoxViewAllFavorites_ = new QCheckBox(this);
    checkBoxViewAllFavorites_->setObjectName(QStringLiteral("checkBoxViewAllFavorites"));
    checkBoxViewAllFavorites_->setChecked(true);
    hboxLayout->addWidget(checkBoxViewAllFavorites_);
    checkBoxPolling_ = new QCheckBox(this);
    checkBoxPolling_->setObjectName(QStringLiteral("checkBoxPolling"));
    checkBoxPolling_->setChecked(true);
    hboxLayout->addWidget(checkBoxPolling_);
    resetButton_ = new QToolButton(this);
    resetButton_->setObjectName(QStringLiteral("resetButton"));
    resetButton_->setIcon(QIcon(QStringLiteral(":/veldoqtwidgets/Resources/refresh.png")));
    resetButton_->setArrowType(Qt::NoArrow);
    hboxLayout->addWidget(resetButton_);
    vboxLayout->addLayout(hboxLayout);

    label_->setText(formText("User &Level:"));
    label_->setBuddy(comboBox_);
    // The entry order must match the level values, because onVisibilityChanged casts the combo
    // index straight to GenApi::EVisibility.
    comboBox_->addItems({formText("Beginner"), formText("Expert"), formText("Guru"), formText("Debug")});
    checkBoxViewAllFavorites_->setText(formText("Show Unavailable Favorites"));
    checkBoxViewAllFavorites_->setToolTip(QString());
    checkBoxPolling_->setText(formText("P&olling"));
    checkBoxPolling_->setToolTip(QString());
    resetButton_->setToolTip(formText("Refresh"));
    resetButton_->setStatusTip(formText("Refreshes the  feature tree"));
    resetButton_->setText(formText("..."));
    // The tool button's F5 shortcut clicks it, which runs on_resetButton_clicked and so refresh.
    resetButton_->setShortcut(QKeySequence(formText("F5")));

    // Binds on_resetButton_clicked, on_checkBoxPolling_clicked and
    // on_checkBoxViewAllFavorites_clicked to the children named resetButton, checkBoxPolling and
    // checkBoxViewAllFavorites. Renaming one of those children cuts its slot off without any
    // error.
    QMetaObject::connectSlotsByName(this);
}

// Each favourite action starts disabled, and only updateActions enables it. The shortcuts use
// WidgetWithChildrenShortcut, so they fire only while focus is inside this widget.
void FeatureTreeWidget::createActions(QAction* extraAction1, QAction* extraAction2)
{
    auto makeAction = [this](const char* name, const QKeySequence& key, const char* icon, const QString& iconText) {
        auto* action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setIcon(QIcon(QStringLiteral(":/veldoqtwidgets/Resources/") + QLatin1String(icon)));
        action->setIconText(iconText);
        action->setEnabled(false);
        addAction(action);
        return action;
    };
    addAction_ = makeAction("actionAddToFavourites", QKeySequence(Qt::CTRL + Qt::Key_D), "Favorite_plus.png",
                            tr("Add to Favorites"));
    connect(addAction_, &QAction::triggered, this, &FeatureTreeWidget::AddToFavourites_triggered);
    extraAction1_ = extraAction1;
    extraAction2_ = extraAction2;
    // The extra actions are added to the widget so their shortcuts work here. The widget does not
    // take them over; they stay the caller's.
    for (QAction* extra : {extraAction1_, extraAction2_}) {
        if (extra != nullptr) {
            addAction(extra);
        }
    }
    moveUpAction_ =
        makeAction("actionMoveFavouriteUp", QKeySequence(Qt::CTRL + Qt::Key_Up), "Move_Up.png", tr("Move Up"));
    connect(moveUpAction_, &QAction::triggered, this, &FeatureTreeWidget::FavouriteMoveUp_triggered);
    moveDownAction_ = makeAction("actionMoveFavouriteDown", QKeySequence(Qt::CTRL + Qt::Key_Down), "Move_Down.png",
                                 tr("Move Down"));
    connect(moveDownAction_, &QAction::triggered, this, &FeatureTreeWidget::FavouriteMoveDown_triggered);
    removeAction_ =
        makeAction("actionRemoveFavourite", QKeySequence(QKeySequence::Delete), "Favorite_minus.png", tr("Remove"));
    connect(removeAction_, &QAction::triggered, this, &FeatureTreeWidget::FavouriteRemove_triggered);
    treeView_->setSelectionBehavior(QAbstractItemView::SelectRows);

    // This action is not added to the widget, so its shortcut context has no effect here. Its
    // checked state starts as the check box's and follows it only through setPolling.
    pollingAction_ = new QAction(tr("Polling"), this);
    pollingAction_->setObjectName(QStringLiteral("actionTogglePolling"));
    pollingAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    pollingAction_->setCheckable(true);
    pollingAction_->setChecked(checkBoxPolling_->isChecked());
    connect(pollingAction_, &QAction::triggered, this, &FeatureTreeWidget::TogglePolling_triggered);
}

// The shortcuts use WindowShortcut context, so they fire anywhere in the window. F3 and Ctrl+F
// focus the search field, and the field's hint shows the Ctrl+F key in portable text.
void FeatureTreeWidget::createShortcuts()
{
    auto focusSearch = [this] { filterEdit_->setFocus(); };
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), filterEdit_);
    f3->setContext(Qt::WindowShortcut);
    connect(f3, &QShortcut::activated, this, focusSearch);
    auto* ctrlF = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_F), filterEdit_);
    ctrlF->setContext(Qt::WindowShortcut);
    connect(ctrlF, &QShortcut::activated, this, focusSearch);
    filterEdit_->setHintText(tr("Search (%1)").arg(ctrlF->key().toString(QKeySequence::PortableText)));

    // Ctrl+Alt+Shift+Minus collapses every row; Ctrl+Alt+Shift+Plus expands to kExpandDepth.
    auto* collapse = new QShortcut(QKeySequence(Qt::CTRL + Qt::ALT + Qt::SHIFT + Qt::Key_Minus), treeView_);
    collapse->setContext(Qt::WindowShortcut);
    connect(collapse, &QShortcut::activated, treeView_, &QTreeView::collapseAll);
    auto* expand = new QShortcut(QKeySequence(Qt::CTRL + Qt::ALT + Qt::SHIFT + Qt::Key_Plus), this);
    expand->setContext(Qt::WindowShortcut);
    connect(expand, &QShortcut::activated, this, &FeatureTreeWidget::expandTree);
}

QSize FeatureTreeWidget::sizeHint() const
{
    return {400, 500};
}

QTreeView* FeatureTreeWidget::treeView() const
{
    return treeView_;
}

FeatureTreeView* FeatureTreeWidget::featureTreeView() const
{
    return treeView_;
}

// dynamic_cast is used because the interface is not a QObject. The result is null when the view's
// model does not implement it.
IFeatureTreeModelExtension* FeatureTreeWidget::extension() const
{
    return dynamic_cast<IFeatureTreeModelExtension*>(treeView_->model());
}

FeatureTreeProxyModel* FeatureTreeWidget::proxy() const
{
    return qobject_cast<FeatureTreeProxyModel*>(treeView_->model());
}

// The view goes first, and its own setVisibility returns early when neither the level nor the
// model changed. The model's level is set on every call.
void FeatureTreeWidget::applyLevel(int level)
{
    treeView_->setVisibility(static_cast<GenApi::EVisibility>(level));
    if (IFeatureTreeModelExtension* model = extension()) {
        model->setVisibility(level);
    }
    comboBox_->setCurrentIndex(level >= 1 && level <= 3 ? level : 0);
}

void FeatureTreeWidget::setVisibility(int level)
{
    applyLevel(level);
    reapplyFilter();
}

// Runs only on a user pick. After the level is applied, the current search text is filtered again,
// so the Search row and filterMatchesChanged report counts for the new level. Indexes outside 0 to
// 3 are ignored.
void FeatureTreeWidget::onVisibilityChanged(int index)
{
    if (index < 0 || index > 3) {
        return;
    }
    treeView_->setVisibility(static_cast<GenApi::EVisibility>(index));
    if (IFeatureTreeModelExtension* model = extension()) {
        model->setVisibility(index);
    }
    comboBox_->setCurrentIndex(index);
    reapplyFilter();
    emit visibilityChanged(static_cast<GenApi::EVisibility>(index));
    onFilterTextChanged(filterText_);
    reapplyFilter();
}

// The filter is set empty and back to the search text, then invalidated. With a non-empty search
// the tree is expanded to kExpandDepth so that matches below collapsed rows show. The flagged
// items are updated afterwards for the filtered rows.
void FeatureTreeWidget::reapplyFilter()
{
    if (FeatureTreeProxyModel* filter = proxy()) {
        filter->setFilterFixedString(QString());
        filter->setFilterFixedString(filterText_);
        if (!filterText_.isEmpty()) {
            treeView_->expandToDepth(kExpandDepth);
        }
        filter->invalidate();
    }
    if (IFeatureTreeModelExtension* model = extension()) {
        model->updateFlaggedItems();
    }
}

void FeatureTreeWidget::setPolling(bool Polling)
{
    if (IFeatureTreeModelExtension* model = extension()) {
        model->setPolling(Polling);
    }
    checkBoxPolling_->setChecked(Polling);
    pollingAction_->setChecked(Polling);
}

bool FeatureTreeWidget::isPolling() const
{
    const IFeatureTreeModelExtension* model = extension();
    return model != nullptr && model->isPolling();
}

void FeatureTreeWidget::setViewAllFavorites(bool viewAllFavorites)
{
    if (IFeatureTreeModelExtension* model = extension()) {
        model->setViewAllFavorites(viewAllFavorites);
    }
    checkBoxViewAllFavorites_->setChecked(viewAllFavorites);
}

bool FeatureTreeWidget::viewAllFavorites() const
{
    const IFeatureTreeModelExtension* model = extension();
    return model != nullptr && model->viewAllFavorites();
}

void FeatureTreeWidget::setMonitorMode(bool bMonitorMode)
{
    if (IFeatureTreeModelExtension* model = extension()) {
        model->setMonitorMode(bMonitorMode);
    }
}

// The wait cursor covers the model's refresh only. Without a model the cursor is set and restored
// with nothing between.
void FeatureTreeWidget::refresh()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (IFeatureTreeModelExtension* model = extension()) {
        model->refresh();
    }
    QApplication::restoreOverrideCursor();
}

void FeatureTreeWidget::setNodeCallbacksEnabled(bool enabled)
{
    if (IFeatureTreeModelExtension* model = extension()) {
        model->setNodeCallbacksEnabled(enabled);
    }
}

void FeatureTreeWidget::disableNodeAccess()
{
    if (IFeatureTreeModelExtension* model = extension()) {
        model->setNodeAccessEnabled(false);
    }
}

// The filter file is applied to the map before the model sees it, even when there is no model.
// After adding, the proxy is invalidated so the new rows pass the filter, and the Favorites branch
// takes its expanded state from the favourites store.
void FeatureTreeWidget::addNodeMap(GenApi::INodeMap* pNodeMap, QString rootName, QString roleName, bool isUtf8)
{
    // A missing or broken filter file is logged by the filter and leaves the map as it is.
    applyFeatureFilter(pNodeMap);
    IFeatureTreeModelExtension* model = extension();
    if (model == nullptr) {
        return;
    }
    model->addNodeMap(pNodeMap, rootName, roleName, isUtf8);
    if (FeatureTreeProxyModel* filter = proxy()) {
        filter->invalidate();
    }
    model->updateFlaggedItems();
    treeView_->setExpanded(model->favoritesIndex(), model->favoritesData()->isExpanded());
}

// The copy needs the extension but reads rows through the view's model, so rows the filter hides
// are left out.
void FeatureTreeWidget::copyToClipboard()
{
    if (extension() == nullptr) {
        return;
    }
    QString text;
    writeRows(*treeView_->model(), QModelIndex(), 0, text);
    QApplication::clipboard()->setText(text);
}

void FeatureTreeWidget::clear()
{
    if (IFeatureTreeModelExtension* model = extension()) {
        model->clear();
    }
}

void FeatureTreeWidget::expandTree()
{
    treeView_->expandToDepth(kExpandDepth);
}

// Only the top-level rows are expanded; their children keep their own state.
void FeatureTreeWidget::expandTopLevel()
{
    const QAbstractItemModel* model = treeView_->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        treeView_->expand(model->index(row, 0));
    }
}

// Only node items carry a node; group rows and the Search row give null.
GenApi::INode* FeatureTreeWidget::currentNode() const
{
    const auto* item = dynamic_cast<const FeatureTreeINodeItem*>(currentItem());
    return item != nullptr ? item->node() : nullptr;
}

FeatureTreeItem* FeatureTreeWidget::currentItem() const
{
    const QModelIndex current = currentIndex();
    IFeatureTreeModelExtension* model = extension();
    return current.isValid() && model != nullptr ? model->itemFromIndex(current) : nullptr;
}

bool FeatureTreeWidget::isCurrentFavorite() const
{
    const IFeatureTreeModelExtension* model = extension();
    return model != nullptr && model->isFavorite(currentItem());
}

QModelIndex FeatureTreeWidget::currentIndex() const
{
    return treeView_->currentIndex();
}

// The point is mapped into viewport coordinates. Over an empty area the index is invalid, and the
// result is false.
bool FeatureTreeWidget::isCurrentIndexAt(const QPoint& globalPos) const
{
    const QModelIndex under = treeView_->indexAt(treeView_->viewport()->mapFromGlobal(globalPos));
    return under.isValid() && under == currentIndex();
}

// While the search field has focus, typing moves the current row, so no node is re-emitted; the
// description is still sent. A non-node row emits a null node. An invalid index, such as a row
// hidden by a level change, emits nothing but still updates the actions.
void FeatureTreeWidget::onCurrentChanged(const QModelIndex& current)
{
    IFeatureTreeModelExtension* model = extension();
    if (current.isValid() && model != nullptr) {
        if (FeatureTreeItem* item = model->itemFromIndex(current)) {
            const bool searching = filterEdit_->hasFocus();
            if (auto* nodeItem = dynamic_cast<FeatureTreeINodeItem*>(item)) {
                if (!searching) {
                    emit onCurrentChanged(nodeItem->node());
                }
            } else if (!searching) {
                emit onCurrentChanged(static_cast<GenApi::INode*>(nullptr));
            }
            if (item->hasDescription()) {
                emit onNewText(item->description());
            }
        }
    }
    updateActions(current);
}

// Without a model the actions keep their previous enabled states.
void FeatureTreeWidget::updateActions(const QModelIndex& current)
{
    const IFeatureTreeModelExtension* model = extension();
    if (model == nullptr) {
        return;
    }
    addAction_->setEnabled(model->canAddToFavorites(current));
    removeAction_->setEnabled(current.isValid() && model->isFavorite(model->itemFromIndex(current)));
    moveUpAction_->setEnabled(model->canMoveFavorite(true, current));
    moveDownAction_->setEnabled(model->canMoveFavorite(false, current));
}

// The menu acts on the current row, not on the row under `point`, and opens only when there is a
// current row. A favourite row gets move and remove; any other row gets add.
void FeatureTreeWidget::contextualMenu(const QPoint& point)
{
    if (!currentIndex().isValid()) {
        return;
    }
    QMenu menu(this);
    if (isCurrentFavorite()) {
        menu.addAction(moveUpAction_);
        menu.addAction(moveDownAction_);
        menu.addSeparator();
        menu.addAction(removeAction_);
    } else {
        menu.addAction(addAction_);
    }
    menu.addSeparator();
    for (QAction* extra : {extraAction1_, extraAction2_}) {
        if (extra != nullptr) {
            menu.addAction(extra);
        }
    }
    menu.exec(mapToGlobal(point));
}

// The check is repeated because the current row may have changed since the action was enabled. The
// proxy and the flags are refreshed so the new Favorites row shows and is flagged.
void FeatureTreeWidget::AddToFavourites_triggered()
{
    IFeatureTreeModelExtension* model = extension();
    const QModelIndex current = currentIndex();
    if (model == nullptr || !model->canAddToFavorites(current)) {
        return;
    }
    model->addFavorite(currentNode(), INT_MAX);
    if (FeatureTreeProxyModel* filter = proxy()) {
        filter->invalidate();
    }
    model->updateFlaggedItems();
}

// Uses the Name role of the current row; an invalid current row gives an empty name.
void FeatureTreeWidget::ViewHelp_triggered()
{
    const QString nodeName = currentIndex().data(FeatureTreeRole::Name).toString();
    DocumentationHelper::openFeatureDocumentation(helpCameraName_, nodeName);
}

// `true` asks the model to move up.
void FeatureTreeWidget::FavouriteMoveUp_triggered()
{
    IFeatureTreeModelExtension* model = extension();
    if (model != nullptr && currentIndex().isValid()) {
        model->moveFavorite(true, currentIndex());
    }
}

void FeatureTreeWidget::FavouriteMoveDown_triggered()
{
    IFeatureTreeModelExtension* model = extension();
    if (model != nullptr && currentIndex().isValid()) {
        model->moveFavorite(false, currentIndex());
    }
}

// A persistent index keeps pointing at the removed row while the current row moves away from it.
void FeatureTreeWidget::FavouriteRemove_triggered()
{
    IFeatureTreeModelExtension* model = extension();
    const QPersistentModelIndex removed = currentIndex();
    if (model == nullptr || !removed.isValid()) {
        return;
    }
    // The next favourite becomes current; after the last one, the row above it, not the
    // first row of the next branch.
    QModelIndex neighbour = treeView_->indexBelow(removed);
    if (!neighbour.isValid() || neighbour.parent() != removed.parent()) {
        neighbour = treeView_->indexAbove(removed);
    }
    // The selection is cleared and the current row moved before the removal, so the view never
    // keeps a current or selected index in a removed row.
    treeView_->selectionModel()->clearSelection();
    treeView_->setCurrentIndex(neighbour);
    model->removeFavorite(removed);
    reapplyFilter();
}

// Only reports the new state; the owner applies it through setPolling.
void FeatureTreeWidget::TogglePolling_triggered()
{
    emit pollingStateChanged(pollingAction_->isChecked());
}

void FeatureTreeWidget::on_resetButton_clicked()
{
    refresh();
}

// The check box's state is reported, not applied; setPolling applies it and syncs the action.
void FeatureTreeWidget::on_checkBoxPolling_clicked()
{
    emit pollingStateChanged(checkBoxPolling_->isChecked());
}

// The click is reported to the owner, then the rows are filtered again.
void FeatureTreeWidget::on_checkBoxViewAllFavorites_clicked()
{
    emit viewAllFavoritesStateChanged(checkBoxViewAllFavorites_->isChecked());
    reapplyFilter();
}

void FeatureTreeWidget::onFilterTextChanged(const QString& newText)
{
    // Kept for reapplyFilter and onVisibilityChanged, which filter again with it.
    filterText_ = newText;
    IFeatureTreeModelExtension* model = extension();
    // After clear() the tree has no Search row to write the results into.
    if (model != nullptr && model->searchItem() == nullptr) {
        model->createTopLevelItems();
    }
    // The wait cursor is shown only for the first search in this widget. processEvents lets the
    // cursor appear before the filtering starts, and it excludes user input so that no keystroke
    // re-enters this slot.
    const bool waitCursor = firstSearch_;
    if (waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    FeatureTreeProxyModel* filter = proxy();
    if (filter != nullptr) {
        // An empty proxy pattern means no search was active. Going from empty to text saves the
        // expansion and the current row first, because filtering changes the rows. Going from text
        // to empty restores them. For example, typing "Gain" into an empty field saves the state,
        // and deleting the last letter restores it.
        const bool wasIdle = filter->filterRegExp().pattern().isEmpty();
        if (!newText.isEmpty() && wasIdle) {
            saveExpansionState();
            // The row is saved by its Identity role, because proxy indexes change under filtering.
            savedCurrentRow_ = treeView_->selectionModel()->currentIndex().data(FeatureTreeRole::Identity);
            filter->setFilterFixedString(newText);
        } else {
            filter->setFilterFixedString(newText);
            if (!wasIdle && newText.isEmpty()) {
                restoreExpansionState();
                if (savedCurrentRow_.isValid() && model != nullptr) {
                    treeView_->setCurrentIndex(
                        model->indexFromData(FeatureTreeRole::Identity, savedCurrentRow_, nullptr, 0));
                }
                savedCurrentRow_ = QVariant();
            }
        }
    }
    // The highlighter is what marks the search text in the names.
    treeView_->highlighter().setText(newText);

    if (model != nullptr) {
        showSearchResults(newText);
    }

    if (waitCursor) {
        QApplication::restoreOverrideCursor();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Later searches run without the wait cursor.
    firstSearch_ = false;
    // The proxy is invalidated and the flags updated after the Search row changes. The filter
    // string is then set once more as the last step.
    if (filter != nullptr) {
        filter->invalidate();
    }
    if (model != nullptr) {
        model->updateFlaggedItems();
    }
    if (filter != nullptr) {
        filter->setFilterFixedString(newText);
    }
}

// Callers pass only with a model present. With empty text the counts are 0 and 0 and the Search
// row is emptied and hidden. Otherwise the tree is expanded and repainted before counting. With
// visible 5 and higherLevel 2, it emits (7, 2), the text reads "7 search results (2 of them
// visible at higher user level)" and the Search row is shown at Beginner. With higherLevel 0 the
// Search row is set Invisible.
void FeatureTreeWidget::showSearchResults(const QString& text)
{
    IFeatureTreeModelExtension* model = extension();
    FeatureTreeItem* search = model->searchItem();
    if (text.isEmpty()) {
        emit filterMatchesChanged(0, 0);
        if (search != nullptr) {
            search->setText(QString());
            search->setToolTip(QString());
            search->setVisibility(GenApi::Invisible);
        }
        model->updateFlaggedItems();
        return;
    }
    treeView_->expandToDepth(kExpandDepth);
    treeView_->viewport()->repaint();
    const FeatureTreeProxyModel* filter = proxy();
    const FeatureTreeProxyModel::MatchCounts counts =
        filter != nullptr ? filter->countMatches() : FeatureTreeProxyModel::MatchCounts();
    const int visible = counts.visible;
    const int hidden = counts.higherLevel;
    emit filterMatchesChanged(visible + hidden, hidden);
    const QString line = tr("<B>%1 search results (%2 of them visible at higher user level)</B>")
                             .arg(visible + hidden)
                             .arg(hidden);
    if (search != nullptr) {
        search->setText(QStringLiteral("<HTML>") + line);
        search->setToolTip(line);
        search->setVisibility(hidden >= 1 ? GenApi::Beginner : GenApi::Invisible);
    }
    model->updateFlaggedItems();
}

// Records the Identity of each expanded row and descends only into expanded rows, so rows inside
// collapsed branches are not recorded.
void FeatureTreeWidget::saveExpansionState()
{
    expandedRows_.clear();
    auto visit = [this](const QModelIndex& index) {
        if (!treeView_->isExpanded(index)) {
            return false;
        }
        expandedRows_.append(index.data(FeatureTreeRole::Identity).toULongLong());
        return true;
    };
    walkRows(*treeView_->model(), QModelIndex(), visit);
}

// Visits every row, expanding the recorded ones and collapsing all others. Each match is removed
// from the list, so one entry expands one row. Updates stay off during the walk so the view
// repaints once at the end.
void FeatureTreeWidget::restoreExpansionState()
{
    treeView_->setUpdatesEnabled(false);
    auto visit = [this](const QModelIndex& index) {
        const int found = expandedRows_.indexOf(index.data(FeatureTreeRole::Identity).toULongLong());
        if (found >= 0) {
            treeView_->expand(index);
            expandedRows_.removeAt(found);
        } else {
            treeView_->collapse(index);
        }
        return true;
    };
    walkRows(*treeView_->model(), QModelIndex(), visit);
    treeView_->setUpdatesEnabled(true);
}

// After the base class handles a font change, every descendant widget is sent its own FontChange
// event.
bool FeatureTreeWidget::event(QEvent* event)
{
    const bool result = TreeWidgetBase::event(event);
    if (event->type() == QEvent::FontChange) {
        for (QWidget* child : findChildren<QWidget*>()) {
            QEvent copy(QEvent::FontChange);
            QCoreApplication::sendEvent(child, &copy);
        }
    }
    return result;
}

// lastKeyWasEscape is shared by every feature tree widget. An Escape after another key arms it,
// and a second Escape clears the search field. That clear fires textChanged, which ends the search
// and restores the tree. Every key still goes to the base class.
void FeatureTreeWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        lastKeyWasEscape = false;
    } else if (lastKeyWasEscape) {
        filterEdit_->clear();
        lastKeyWasEscape = false;
    } else {
        lastKeyWasEscape = true;
    }
    TreeWidgetBase::keyPressEvent(event);
}
