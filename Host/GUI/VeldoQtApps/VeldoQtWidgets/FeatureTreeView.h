// The tree view of the feature tree. It builds its own model stack (the feature tree model,
// the filtering proxy and the delegate) and owns it: model and proxy go with the view, the
// model saving the favourites on its way. It keeps an editor open in the value column of
// every shown row whose item asks for one, hides the rows of expanded branches whose items
// the view's user level does not show, keeps the Favorites branch's expanded state in step
// with the favourites store and rebuilds the branch when the store changes, keeping the
// current and the selected rows. Rows are drawn without selection highlight, and a view
// without rows says "No search results found.". GUI thread only.
//
// The view reaches the model only through IFeatureTreeModelExtension, taken from its model.
#pragma once

#include "SearchHighlighter.h"

#include <GenApi/Types.h>

#include <QPointer>
#include <QTreeView>

#include <memory>

class FeatureTreeModel;
class FeatureTreeProxyModel;
class IFeatureTreeModelExtension;

class FeatureTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit FeatureTreeView(QWidget* parent = nullptr);
    // Saves the favourites and destroys the proxy and the model.
    ~FeatureTreeView() override;

    // The level the view hides rows and opens editors by (GenApi::EVisibility).
    int userLevel() const { return userLevel_; }
    // The search text whose matches the names show; the widget sets it.
    SearchHighlighter& highlighter() { return highlighter_; }

signals:
    // Also with an invalid index when the current row is hidden by a level change.
    void onCurrentChanged(const QModelIndex& current);

public slots:
    // Hides and shows rows for the level and rebuilds the Favorites branch; nothing when
    // neither the level nor the model changed since the last call.
    void setVisibility(GenApi::EVisibility level);
    void onSelfExpanded(const QModelIndex& index);
    void onSelfCollapsed(const QModelIndex& index);
    // The favourites changed: rebuilds their branch, keeping current and selected rows.
    void onFavoriteDataUpdated();
    void onFavoriteDataExpanded(bool bExpand);

protected:
    // Creates model, proxy and delegate; called once, by the constructor.
    virtual void setupModel();

    void paintEvent(QPaintEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QStyleOptionViewItem viewOptions() const override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Null when the view's model is no feature tree model or proxy.
    IFeatureTreeModelExtension* extension() const;
    // Opens the persistent editor of a value cell when its item asks for one, the level
    // shows it and its feature is available.
    void openEditor(const QModelIndex& index);
    void openChildEditors(const QModelIndex& parent);
    // Hides and shows the rows below an expanded row for the level, opening editors of rows
    // shown again.
    void updateRows(const QModelIndex& parent);
    // Hides or shows one row; a hidden current row is announced as an invalid current index.
    void showRow(const QModelIndex& index, bool shown);
    // The persistent editor of a value cell follows its row's level and access.
    void updateEditor(const QModelIndex& index, bool wasHidden);

    int userLevel_ = GenApi::Expert;
    SearchHighlighter highlighter_;
    // The level was last applied to this model.
    QPointer<QAbstractItemModel> levelModel_;
    // Destroyed in reverse order: the proxy before its source.
    std::unique_ptr<FeatureTreeModel> model_;
    std::unique_ptr<FeatureTreeProxyModel> proxy_;
};
